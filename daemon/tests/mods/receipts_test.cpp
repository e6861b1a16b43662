/*
 * Exercises the readers of the mod installation's records against real files in a temporary
 * folder, comparing results and exact refusal texts. The fixture supplies the release and runtime
 * that records are matched against; a test writes a record below mods() and then calls its reader.
 * Steps within a test share that folder and run in order, so a later step can depend on the files
 * an earlier one left. The session test also checks which files are deleted and which survive a
 * refusal.
 */
#include "mods/receipts.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::mods {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;

// Creates missing parent folders first. Opening the stream truncates an existing file, so the case
// loops can reuse one path, and the temporary stream closes at the end of the statement, before
// the reader runs.
void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Takes the expected digest from the system's sha256sum tool rather than from the code under test.
// The tool prints 64 hex digits and then the file name, which substr cuts off.
std::string sha256sum(const fs::path& path) {
    return shell_output("sha256sum " + shell_quote(path.string())).substr(0, 64);
}

// GoogleTest builds a new fixture for each test, so no files carry over between tests. The current
// release lists "new" and the previous one "old", so the path returned shows which file list was
// chosen.
class ModRecords : public ::testing::Test {
protected:
    ModRecords() {
        release.version = "1.0.10-vantor.2";
        release.files = {Entry{"new", "d", "s", 1}};
        release.previous = {{"1.0.10-vantor.1", {Entry{"old", "d", "s", 1}}}};
        runtime.sha256 = std::string(64, 'a');
        runtime.files = {{"a", std::string(64, 'b')}, {"b", std::string(64, 'c')}};
    }
    fs::path mods() const { return data.path() / "mods" / "quillrock"; }
    fs::path handoff() const { return mods() / kInstanceGameFolder / "patch-games.json"; }
    TempDir data;
    Release release;
    Runtime runtime;
};

TEST_F(ModRecords, InstallRecord) {
    // A missing record is a success holding an empty optional, not an error, even though the
    // folder does not exist yet.
    auto none = read_install_record(mods(), release);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    // Version vantor.1 is not the current one but is found in release.previous, so the record is
    // accepted with that version's files.
    write(mods() / "install.json", R"({"version":"1.0.10-vantor.1","phase":"installed"})");
    auto old = read_install_record(mods(), release);
    ASSERT_TRUE(old && *old);
    EXPECT_EQ((*old)->receipt.phase, InstallPhase::installed);
    EXPECT_EQ((*old)->files.front().path, "old");
    write(mods() / "install.json", R"(["1.0.10-vantor.2",{"removing":null}])");
    EXPECT_EQ((*read_install_record(mods(), release))->files.front().path, "new");
    // A member this version does not know is skipped.
    write(mods() / "install.json", R"({"by":{"app":"later"},"version":"1.0.10-vantor.2","phase":"installed"})");
    EXPECT_EQ((*read_install_record(mods(), release))->receipt, (Receipt{"1.0.10-vantor.2", InstallPhase::installed}));

    // An unknown version gets its own message, while a bad phase, a repeated member and a null
    // phase count as damage. The 4097 spaces are refused for their size, before their content
    // matters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"version":"9","phase":"installed"})",
         "This Quillrock installation belongs to an unknown release; its files were kept."},
        {R"({"version":"1.0.10-vantor.2","phase":"done"})",
         "The Quillrock installation record is damaged; your files were kept."},
        {R"({"version":"1.0.10-vantor.2","phase":"installed","phase":"installed"})",
         "The Quillrock installation record is damaged; your files were kept."},
        {R"({"version":"1.0.10-vantor.2","phase":null})",
         "The Quillrock installation record is damaged; your files were kept."},
        {std::string(4097, ' '), "Could not read the mod record: File exceeds the supported size"},
    };
    for (const auto& [text, message] : cases) {
        write(mods() / "install.json", text);
        EXPECT_EQ(read_install_record(mods(), release), std::unexpected(message)) << text;
    }
    // A fifo answers at once, and a folder is no record.
    fs::remove(mods() / "install.json");
    // Opening a fifo for reading normally blocks until a writer appears, so a reader without a
    // guard against that would hang here instead of returning an error.
    ASSERT_EQ(::mkfifo((mods() / "install.json").c_str(), 0600), 0);
    EXPECT_EQ(read_install_record(mods(), release), std::unexpected("Could not read the mod record: Invalid argument"));
    fs::remove(mods() / "install.json");
    fs::create_directory(mods() / "install.json");
    EXPECT_EQ(read_install_record(mods(), release), std::unexpected("Could not read the mod record: Is a directory"));
    fs::remove(mods() / "install.json");
    // Exactly the limit is read (and here found damaged, not too large).
    std::string padded = R"({"version":"1.0.10-vantor.2","phase":"installed"})";
    // Pads the object with spaces, which JSON permits after a value, to exactly 4096 bytes. The
    // read succeeds, and with the 4097-byte case above this fixes the limit from both sides.
    padded.resize(4096, ' ');
    write(mods() / "install.json", padded);
    EXPECT_TRUE(read_install_record(mods(), release));
}

// Both parts must match: the version of the built-in manifest and the phase installed. The version
// is taken from the manifest itself, so this test need not change with it.
TEST_F(ModRecords, ReviewedReleaseInstalled) {
    ASSERT_NE(reviewed_release_manifest(), nullptr);
    const std::string reviewed = reviewed_release_manifest()->version;
    EXPECT_TRUE(is_reviewed_release_installed(Receipt{reviewed, InstallPhase::installed}));
    EXPECT_FALSE(is_reviewed_release_installed(Receipt{reviewed, InstallPhase::installing}));
    EXPECT_FALSE(is_reviewed_release_installed(Receipt{reviewed, InstallPhase::removing}));
    EXPECT_FALSE(is_reviewed_release_installed(Receipt{"1.0.10-vantor.1", InstallPhase::installed}));
    EXPECT_FALSE(is_reviewed_release_installed(std::nullopt));
}

TEST_F(ModRecords, InstallPathChecks) {
    EXPECT_EQ(check_install_path("relative/path"), std::unexpected("The installation path must be absolute."));
    EXPECT_EQ(check_install_path(mods() / ".." / "x"), std::unexpected("Unsafe installation path."));
    fs::create_directories(data.path() / "real");
    // The link is a parent folder, not the last path component, and no record exists behind it.
    // The reader must still report the link rather than answer that nothing is installed.
    fs::create_directory_symlink(data.path() / "real", data.path() / "mods");
    EXPECT_EQ(read_install_record(mods(), release), std::unexpected("The installation path contains a link."));
}

TEST_F(ModRecords, RuntimeReceipt) {
    const fs::path dir = mods() / "runtimes" / "java";
    // Unlike the install record, a missing runtime record is an error that asks for a new
    // installation.
    EXPECT_EQ(read_runtime_receipt(dir, runtime),
              std::unexpected("Minecraft's launcher needs setup. Install Quillrock again."));
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    write(dir / "vantor-runtime.json",
          R"({"archive_sha256":")" + a + R"(","files":[{"path":"a","sha256":")" + b + R"("},["b",")" + c + R"("]]})");
    EXPECT_EQ(read_runtime_receipt(dir, runtime), (RuntimeReceipt{a, runtime.files}));
    // Members this version does not know are skipped, in the record and in its files.
    write(dir / "vantor-runtime.json", R"({"archive_sha256":")" + a + R"(","files":[{"path":"a","mode":1,"sha256":")" +
                                           b + R"("},["b",")" + c + R"("]],"written":{"by":"later"}})");
    EXPECT_EQ(read_runtime_receipt(dir, runtime), (RuntimeReceipt{a, runtime.files}));
    const std::string unrecognized = "Minecraft's runtime version is not recognized.";
    // The first three records parse but do not match the runtime: files in another order, an
    // uppercase digest, an empty list. The last two, with a repeated member and without files,
    // cannot be read at all and get the damage message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"archive_sha256":")" + a + R"(","files":[["b",")" + c + R"("],["a",")" + b + R"("]]})", unrecognized},
        {R"({"archive_sha256":")" + std::string(64, 'A') + R"(","files":[["a",")" + b + R"("],["b",")" + c + R"("]]})",
         unrecognized},
        {R"({"archive_sha256":")" + a + R"(","files":[]})", unrecognized},
        {R"({"archive_sha256":")" + a + R"(","files":[{"path":"a","path":"a","sha256":"x"}]})",
         "Minecraft's runtime record is damaged; files were kept."},
        {R"({"archive_sha256":")" + a + R"("})", "Minecraft's runtime record is damaged; files were kept."},
    };
    for (const auto& [text, message] : cases) {
        write(dir / "vantor-runtime.json", text);
        EXPECT_EQ(read_runtime_receipt(dir, runtime), std::unexpected(message)) << text;
    }
    // Here the record agrees with the runtime in both digest and file list, yet it is refused,
    // because an empty list is not accepted as proof of a runtime.
    Runtime empty = runtime;
    empty.files.clear();
    write(dir / "vantor-runtime.json", R"({"archive_sha256":")" + a + R"(","files":[]})");
    EXPECT_EQ(read_runtime_receipt(dir, empty), std::unexpected(unrecognized));
}

TEST_F(ModRecords, FinishPreviousSession) {
    fs::create_directories(mods());
    EXPECT_TRUE(finish_previous_session(mods(), false));
    EXPECT_EQ(
        finish_previous_session(mods(), true),
        std::unexpected("Close this Quillrock instance and its Minecraft launcher before changing the installation."));

    // A hand-off file without a session record is kept.
    write(handoff(), R"({"tf2":"x"})");
    EXPECT_EQ(finish_previous_session(mods(), false),
              std::unexpected("An unrecognized game-path handoff was preserved."));
    EXPECT_TRUE(fs::exists(handoff()));

    // The daemon's own hand-off file goes, then the record.
    write(mods() / "session.json", R"({"handoff_sha256":")" + sha256sum(handoff()) + R"("})");
    EXPECT_TRUE(finish_previous_session(mods(), false));
    EXPECT_FALSE(fs::exists(handoff()));
    EXPECT_FALSE(fs::exists(mods() / "session.json"));

    // A member this version does not know is skipped.
    write(handoff(), R"({"tf2":"x"})");
    write(mods() / "session.json", R"({"pid":7,"handoff_sha256":")" + sha256sum(handoff()) + R"("})");
    EXPECT_TRUE(finish_previous_session(mods(), false));
    EXPECT_FALSE(fs::exists(handoff()));

    // A record without its hand-off file is simply removed.
    write(mods() / "session.json", R"({"handoff_sha256":")" + std::string(64, 'a') + R"("})");
    EXPECT_TRUE(finish_previous_session(mods(), false));
    EXPECT_FALSE(fs::exists(mods() / "session.json"));

    // Changed by hand, or a damaged record: both files stay.
    write(handoff(), R"({"tf2":"x"})");
    // The digest is taken before the second write, so the record describes "x" while the file
    // holds "y".
    const std::string digest = sha256sum(handoff());
    write(handoff(), R"({"tf2":"y"})");
    write(mods() / "session.json", R"({"handoff_sha256":")" + digest + R"("})");
    EXPECT_EQ(finish_previous_session(mods(), false),
              std::unexpected("The game-path handoff was changed outside Vantor; it was kept."));
    write(mods() / "session.json", R"({"handoff_sha256":null})");
    EXPECT_EQ(finish_previous_session(mods(), false),
              std::unexpected("The play-session record is damaged. Its game paths were preserved."));
    write(mods() / "session.json", std::string(4097, ' '));
    EXPECT_EQ(finish_previous_session(mods(), false),
              std::unexpected("Could not read the play session: File exceeds the supported size"));
    // The hand-off file is not rewritten between the three refusals, so its presence here covers
    // them together. The session record is rewritten before each call, so its check speaks for the
    // last one.
    EXPECT_TRUE(fs::exists(handoff()));
    EXPECT_TRUE(fs::exists(mods() / "session.json"));
}

}  // namespace
}  // namespace vantor::mods
