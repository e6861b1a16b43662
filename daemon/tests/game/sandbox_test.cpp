/*
 * Runs write_sandbox_file against real temporary folders and checks both its result and what is
 * left on disk. The key and mode are judged before anything is created; then the level decides
 * whether a missing sandbox.json is created (trusted, enforced) or left missing (reviewed). A
 * success holds either the written path or nothing, and written_path unwraps that while failing
 * the test on an error. Expected JSON is spelled out byte for byte, and the last test compares the
 * output with Python's json module instead. Each test works in a TempDir of its own, so they share
 * only the constants.
 */
#include "game/sandbox.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/records.h"
#include "library/release_records.h"
#include "tests/support/files.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::game::sandbox {
namespace {

namespace fs = std::filesystem;
using library::Problem;
using library::RuntimeSandbox;
using testing::names_in;
using testing::read_file;
using testing::TempDir;

// A well-formed key: 64 lowercase hex digits. It is also the folder name below "games", so the
// paths in the tests are built from it.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The result as the written path, or none.
std::optional<fs::path> written_path(const std::expected<std::optional<fs::path>, Problem>& result) {
    EXPECT_TRUE(result.has_value());
    return result ? *result : std::nullopt;
}

// Uses lstat, so a link reports its own mode and not that of its target. A path that can't be
// looked up gives 0, which fails against both 0600 and 0700. The mask 07777 keeps the setuid,
// setgid and sticky bits, so a stray one shows up too.
unsigned mode_of(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

TEST(SandboxFile, RefusesKeysAndModesWithoutTouchingTheDisk) {
    TempDir dir;
    std::string upper = kKey;
    upper[10] = 'A';
    // One rule is broken at a time: an uppercase digit, 63 characters, 65 characters, the right
    // length with a non-hex last character, and no characters.
    for (const std::string& key : {upper, kKey.substr(1), kKey + "0", std::string(63, 'a') + "g", std::string()}) {
        EXPECT_EQ(write_sandbox_file(dir.path(), key, "game-1", "hosted", RuntimeSandbox::trusted, false),
                  std::unexpected(Problem::invalid_release))
            << key;
    }
    // The mode must match exactly: a different case or a trailing space is refused, not
    // normalised.
    for (std::string_view mode : {"Hosted", "STANDALONE", "hosted ", "", "web"}) {
        EXPECT_EQ(write_sandbox_file(dir.path(), kKey, "game-1", mode, RuntimeSandbox::enforced, false),
                  std::unexpected(Problem::invalid_release))
            << mode;
    }
    // Even "games" must be missing, so the arguments have to be checked before the first folder is
    // made.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(SandboxFile, AReviewedBuildOnlyRefreshesAFileThatIsThere) {
    TempDir dir;
    // With no file to refresh, the call succeeds and returns no path. This is not an error, and
    // written_path would fail the test if it were one.
    EXPECT_EQ(written_path(write_sandbox_file(dir.path(), kKey, "game-1", "hosted", RuntimeSandbox::reviewed, false)),
              std::nullopt);
    EXPECT_TRUE(names_in(dir.path()).empty());

    const fs::path folder = dir.path() / "games" / kKey;
    testing::write_file(folder / "sandbox.json", "{}");
    EXPECT_EQ(
        written_path(write_sandbox_file(dir.path(), kKey, "game-1", "standalone", RuntimeSandbox::reviewed, false)),
        folder / "sandbox.json");
    // The old "{}" is gone entirely. Only a refreshed reviewed build carries execution_policy;
    // "standalone" leaves out multiplayer, and a false last argument leaves out microphone.
    EXPECT_EQ(read_file(folder / "sandbox.json"),
              R"({"capabilities":{"network":{"public":true}},"compat_flags":{},"execution_policy":"desktop_client",)"
              R"("game_id":"game-1","user_root":")" +
                  (folder / "user-data").string() + R"(","version":1})");
    EXPECT_TRUE(fs::is_directory(folder / "user-data"));

    // Any other failure to look the file up is the storage problem.
    TempDir blocked;
    // A plain file where a folder belongs makes the lookup fail with ENOTDIR, not ENOENT, so it
    // must not pass for "no file yet".
    testing::write_file(blocked.path() / "games", "not a folder");
    EXPECT_EQ(write_sandbox_file(blocked.path(), kKey, "game-1", "hosted", RuntimeSandbox::reviewed, false),
              std::unexpected(Problem::storage_unavailable));
}

TEST(SandboxFile, TrustedAndEnforcedBuildsGetTheirFoldersAndFile) {
    for (auto level : {RuntimeSandbox::trusted, RuntimeSandbox::enforced}) {
        TempDir dir;
        // This folder does not exist yet, so the call has to create the data folder as well as
        // those below it.
        const fs::path data = dir.path() / "data";
        const fs::path folder = data / "games" / kKey;
        EXPECT_EQ(written_path(write_sandbox_file(data, kKey, "game-1", "hosted", level, true)),
                  folder / "sandbox.json");
        EXPECT_EQ(read_file(folder / "sandbox.json"),
                  R"({"capabilities":{"microphone":{},"multiplayer":{},"network":{"public":true}},"compat_flags":{},)"
                  R"("game_id":"game-1","user_root":")" +
                      (folder / "user-data").string() + R"(","version":1})");
        // The exact listing also proves that no temporary file is left beside the result.
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"sandbox.json", "user-data"}));
        EXPECT_EQ(mode_of(folder / "sandbox.json"), 0600u);
        for (const auto& made : {data / "games", folder, folder / "user-data"}) EXPECT_EQ(mode_of(made), 0700u);
    }
}

TEST(SandboxFile, ASecondWriteReplacesTheFileWhole) {
    TempDir dir;
    const fs::path folder = dir.path() / "games" / kKey;
    // The first file is over 5000 bytes and the second far shorter, so overwriting in place
    // without truncating would leave a tail of the first behind.
    ASSERT_TRUE(write_sandbox_file(dir.path(), kKey, std::string(5000, 'g'), "hosted", RuntimeSandbox::enforced, true));
    ASSERT_TRUE(write_sandbox_file(dir.path(), kKey, "g", "standalone", RuntimeSandbox::trusted, false));
    EXPECT_EQ(read_file(folder / "sandbox.json"),
              R"({"capabilities":{"network":{"public":true}},"compat_flags":{},"game_id":"g","user_root":")" +
                  (folder / "user-data").string() + R"(","version":1})");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"sandbox.json", "user-data"}));
}

TEST(SandboxFile, RefusesALinkPlantedOnTheWay) {
    // Each level below the data folder takes its turn as the link, since checking only the last
    // one would still let a write be led away higher up.
    const std::vector<std::string> planted = {"games", "games/" + kKey, "games/" + kKey + "/user-data"};
    for (const auto& link : planted) {
        TempDir dir;
        const fs::path data = dir.path() / "data";
        const fs::path elsewhere = dir.path() / "elsewhere";
        fs::create_directories(elsewhere);
        // The parents are real folders, so the link is the only thing that can cause the refusal.
        fs::create_directories((data / link).parent_path());
        fs::create_directory_symlink(elsewhere, data / link);
        EXPECT_EQ(write_sandbox_file(data, kKey, "game-1", "hosted", RuntimeSandbox::trusted, false),
                  std::unexpected(Problem::storage_unavailable))
            << link;
        EXPECT_TRUE(names_in(elsewhere).empty()) << link;
    }
}

// Python builds the same object from the same parts and writes it as
// json.dumps(sort_keys=True, separators=(',', ':'), ensure_ascii=False).
constexpr std::string_view kPythonSandbox = R"(
import json, sys
with open(sys.argv[1], 'rb') as f:
    lines = [l for l in f.read().split(b'\n') if l]
for line in lines:
    game_id, user_root, mode, microphone, refresh = bytes.fromhex(line.decode()).decode('utf-8').split('\0')
    capabilities = {'network': {'public': True}}
    if mode == 'hosted':
        capabilities['multiplayer'] = {}
    if microphone == '1':
        capabilities['microphone'] = {}
    obj = {'version': 1, 'user_root': user_root, 'game_id': game_id, 'compat_flags': {},
           'capabilities': capabilities}
    if refresh == '1':
        obj['execution_policy'] = 'desktop_client'
    out = json.dumps(obj, sort_keys=True, separators=(',', ':'), ensure_ascii=False)
    sys.stdout.write(out.encode('utf-8').hex() + '\n')
)";

TEST(SandboxFile, TheBytesArePythonsSortedCompactJson) {
    struct Case {
        std::string game_id;
        std::string folder;  // of the data folder
        std::string mode;
        bool microphone;
        RuntimeSandbox level;
    };
    // Together these cover non-ASCII text, which stays as raw UTF-8, and the characters JSON must
    // escape: quotes, backslashes and control characters. The slash, \x7f and U+2028 are there
    // because Python writes them unescaped, which other JSON writers may not do.
    const std::vector<Case> cases = {
        {"game-1", "data", "hosted", false, RuntimeSandbox::enforced},
        {"jeu-\u00e9t\u00e9-\u6e38\u620f-\U0001f3ae", "d\u00e4t\u00e4", "standalone", true, RuntimeSandbox::trusted},
        {"q\"b\\s/t\tn\nc\x01\x1f\x7f\u2028", "with \"quotes\" \\ and\ttab", "hosted", true, RuntimeSandbox::reviewed},
    };
    TempDir dir;
    std::vector<std::string> inputs;
    std::vector<std::string> ours;
    for (const auto& c : cases) {
        const fs::path data = dir.path() / c.folder;
        const fs::path folder = data / "games" / kKey;
        // A reviewed build needs a file to refresh.
        if (c.level == RuntimeSandbox::reviewed) testing::write_file(folder / "sandbox.json", "{}");
        auto written = write_sandbox_file(data, kKey, c.game_id, c.mode, c.level, c.microphone);
        // Both layers need checking before the double dereference below: the call may fail, or
        // succeed without a path.
        ASSERT_TRUE(written && *written) << c.game_id;
        ours.push_back(read_file(**written));
        // Five fields joined by NUL, in the order the script unpacks them. NUL works as a
        // separator because the ids and paths here hold quotes, tabs and newlines but no NUL. The
        // first case ends in "hosted", "0", "0".
        inputs.push_back(c.game_id + '\0' + (folder / "user-data").string() + '\0' + c.mode + '\0' +
                         (c.microphone ? "1" : "0") + '\0' + (c.level == RuntimeSandbox::reviewed ? "1" : "0"));
    }
    const auto python = testing::run_peer("/usr/bin/python3", kPythonSandbox, inputs, "sandbox.py");
    // Stops here if the script gave fewer lines, since the loop indexes both lists by case.
    ASSERT_EQ(python.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ours[i], python[i]) << cases[i].game_id;
}

}  // namespace
}  // namespace vantor::game::sandbox
