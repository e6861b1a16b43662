// The library moved by the real daemon over its socket, signed in on the
// platform stand-in: installed fixture games (a store download, a program
// release and a receipt with real digests) go to a new "Vantor Library-"
// folder; refused targets, a link swapped in mid-move and a sign-out
// mid-copy leave the old library as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/tests/library/release_fixtures.h"
#include "json/value.h"
#include "library/journal.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::names_in;
using testing::PlatformStandIn;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The expected digest comes from the system's sha256sum rather than from the library's own code.
// `cut` keeps the 64 hex digits and drops the file name printed after them. The path is put in
// single quotes, so it must not hold one itself.
std::string sha256_of(const std::string& bytes, const fs::path& scratch) {
    write_file(scratch, bytes);
    return testing::shell_output("sha256sum '" + scratch.string() + "' | cut -c1-64");
}

// Ties a journal record to its files on disk: `key` is both the record's key and its folder name
// under games/. The checks walk the same list in the old and the new root.
struct Game {
    std::string key;
    std::vector<std::string> files;  // under its content folder
};

// SetUp writes the whole library to disk while the daemon is built but not yet running, so the
// daemon finds a finished journal when a test starts it. A test asks with move_to, waits with
// finished and compares both places through games_. Tests that act during the copy set the pause
// variable before the start and wait with new_folder_in.
class StorageMove : public ::testing::Test {
protected:
    // Environment variables belong to the whole test process, so a pause set by one test would
    // carry over into the next. It is cleared on both sides of a test.
    void SetUp() override {
        ::unsetenv("VANTOR_TEST_MOVE_PAUSE_MS");
        // Only built here. Tests still have links, files or variables to prepare before the start.
        daemon_.emplace(standin_, home_.path() / "data");
        data_ = daemon_->data();
        // The target lies beside the data folder, not in it: a folder inside the data folder is
        // one of the refused targets.
        target_ = home_.path() / "target";
        fs::create_directory(target_);
        write_fixture();
    }
    void TearDown() override {
        daemon_.reset();
        ::unsetenv("VANTOR_TEST_MOVE_PAUSE_MS");
    }

    // Three complete games and their folders: a store download and a
    // program release installed in HEX.game, a receipt's pack and archive.
    void write_fixture() {
        using namespace library;
        Journal journal;
        // Returns a pointer to the record stored in the journal, not to the local copy, so the
        // caller can go on editing it. It is kept from the last of the three calls, so no later
        // insert touches the map while it is in use.
        auto add = [&](const std::string& game, const std::string& release_text) {
            Record record;
            record.game_id = game;
            record.title = "Title of " + game;
            record.status = Status::complete;
            Installation release = fixtures::from_tree<Installation>(release_text).value();
            record.receipt = release;
            record.installed = release;
            record.players["usr_local_player"] = Personal{};
            journal.records[record_key(game)] = record;
            return &journal.records[record_key(game)];
        };
        add("game-download", fixtures::download("game-download"));
        add("game-program", fixtures::program_release("game-program"));
        Record* acquired = add("game-acquired", fixtures::receipt("game-acquired"));
        // The receipt's parts with their real digests.
        const std::string pack = "the game pack of game-acquired";
        const std::string archive(100'000, 'r');
        auto& receipt = std::get<Receipt>(acquired->receipt->form);
        // The digest is also the file's name: the pack is stored as client_sha256 + ".pck". Name,
        // size and bytes have to change together.
        receipt.client_sha256 = sha256_of(pack, home_.path() / "scratch");
        receipt.client_size = pack.size();
        // This digest carries a "sha256:" prefix, unlike the client's bare one. The file name
        // further down is taken from position 7, just past the prefix.
        receipt.runtime.template_.products[0].archive_sha256 = "sha256:" + sha256_of(archive, home_.path() / "scratch");
        receipt.runtime.template_.products[0].archive_size_bytes = archive.size();
        // `add` copied the release into both fields before the digests were set, so `installed` is
        // assigned again. Without this it would keep the fixture's digests and differ from the
        // receipt.
        acquired->installed = acquired->receipt;
        write_file(data_ / "library" / "journal.json", journal_bytes(journal).value());

        // Runs of 64 equal hex digits take the place of a digest in the two .game folder names.
        // The download holds three files, two of them in subfolders, so a whole tree has to move.
        const std::string b(64, 'b'), c(64, 'c');
        games_ = {
            {record_key("game-download"), {b + ".game/bin/game.exe", b + ".game/data/level.pak", b + ".game/readme"}},
            {record_key("game-program"), {c + ".game/app/game.exe"}},
            {record_key("game-acquired"),
             {receipt.client_sha256 + ".pck",
              receipt.runtime.template_.products[0].archive_sha256.substr(7) + ".archive"}},
        };
        // Every listed file first gets placeholder bytes. The two receipt parts are then written
        // again with the content their digests were made from, so this loop has to come first.
        for (const auto& game : games_) {
            for (const auto& file : game.files) write_file(content(data_, game.key) / file, "bytes of " + file);
        }
        // games_[2] is game-acquired, with the pack as files[0] and the archive as files[1], in
        // the order listed above.
        write_file(content(data_, record_key("game-acquired")) / games_[2].files[0], pack);
        write_file(content(data_, record_key("game-acquired")) / games_[2].files[1], archive);
        // Not a content name: cleaning leaves it.
        write_file(content(data_, record_key("game-download")) / "notes.txt", "mine");
    }
    // Old and new library share this layout: pass data_ for the old place and the moved folder for
    // the new one.
    static fs::path content(const fs::path& root, const std::string& key) { return root / "games" / key / "content"; }

    void start_daemon() { ASSERT_TRUE(daemon_->start()) << "the daemon never answered"; }
    void stop_daemon() { daemon_->stop(); }
    // The daemon, signed in with the stand-in's test account.
    void start_signed_in() {
        // Seeded before the start, so that the daemon finds the session when it comes up.
        daemon_->seed_session();
        ASSERT_TRUE(daemon_->start_signed_in()) << "never signed in";
    }
    json::Value request(const std::string& command) { return daemon_->request(command); }
    // Escapes quotes and backslashes, which is enough for a path without control characters: a"b
    // becomes "a\"b".
    static std::string json_string(const std::string& text) {
        std::string out = "\"";
        for (char ch : text) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        return out + "\"";
    }
    // Asks for the move; the action itself is accepted at once.
    void move_to(const std::string& directory) {
        auto answer = request(R"({"library_manage":{"action":{"kind":"move_library","directory":)" +
                              json_string(directory) + "}}}");
        // The kind is looked at first, so an answer that is no object fails the assertion instead
        // of being searched. A bad target passes here too; its refusal shows up in finished.
        const json::Value* state = answer.kind() == json::Kind::object ? answer.find("state") : nullptr;
        ASSERT_TRUE(state && state->as_string() == "library") << directory;
    }
    struct Outcome {
        std::string problem;  // empty for none
        std::string location;
    };
    // The library once the move has ended.
    Outcome finished(std::chrono::milliseconds limit = 30s) {
        // A steady clock, so that a change of the system time cannot shorten or stretch the wait.
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // Asks for a new snapshot every 20 ms. This has to follow an answered move_to, because
            // a false movingStorage is read as ended and not as not yet begun.
            auto answer = request(R"("library_watch")");
            const json::Value& library = *answer.find("library");
            if (!library.find("movingStorage")->as_bool()) {
                const json::Value* problem = library.find("managementProblem");
                return {problem->is_null() ? "" : problem->as_string(),
                        library.find("storage")->find("location")->as_string()};
            }
            std::this_thread::sleep_for(20ms);
        }
        // Running out of time is recorded as a failure without stopping the test; the caller gets
        // an empty Outcome.
        ADD_FAILURE() << "the move never ended";
        return {};
    }
    // Waits for the move's new folder in `dir`.
    fs::path new_folder_in(const fs::path& dir) {
        // Up to 1,000 looks 5 ms apart, about five seconds. The interval is short because callers
        // must act while the copy is still held up by the pause.
        for (int i = 0; i < 1000; ++i) {
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.path().filename().string().starts_with("Vantor Library-")) return entry.path();
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "no new folder in " << dir;
        return {};
    }
    // Every game's files where they were, and no move left a trace.
    void expect_old_library_intact() {
        // Checks that the files are there, not what they contain.
        for (const auto& game : games_) {
            for (const auto& file : game.files)
                EXPECT_TRUE(fs::is_regular_file(content(data_, game.key) / file)) << file;
        }
        // A null location stands for the library in the data folder; a finished move writes the
        // new root's path there instead.
        EXPECT_EQ(read_file(data_ / "library" / "journal.json").find(R"("location":null)") != std::string::npos, true);
    }

    // Members are destroyed in reverse order, so home_ and standin_ must stay declared before
    // daemon_, which uses both.
    TempDir home_;
    PlatformStandIn standin_;
    std::optional<testing::LiveDaemon> daemon_;
    fs::path data_;
    fs::path target_;
    std::vector<Game> games_;
};

TEST_F(StorageMove, InstalledGamesMoveToANewFolderAndTheOldOnesAreEmptied) {
    start_signed_in();
    move_to(target_.string());
    Outcome outcome = finished();
    EXPECT_EQ(outcome.problem, "");
    const auto moved = names_in(target_);
    ASSERT_EQ(moved.size(), 1u);
    const std::string name = moved[0];
    // The 15 characters of "Vantor Library-" and six more, which must be letters or digits.
    ASSERT_EQ(name.size(), 21u);
    EXPECT_EQ(name.substr(0, 15), "Vantor Library-");
    // isalnum is undefined for negative values, and a plain char may be negative, hence the cast.
    for (char ch : name.substr(15)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << name;
    const fs::path root = target_ / name;
    EXPECT_EQ(outcome.location, root.string());
    EXPECT_NE(read_file(data_ / "library" / "journal.json").find(R"("location":")" + root.string() + "\""),
              std::string::npos);

    for (const auto& game : games_) {
        for (const auto& file : game.files) {
            // The same bytes in the new place; none left in the old.
            EXPECT_TRUE(fs::is_regular_file(content(root, game.key) / file)) << file;
            EXPECT_FALSE(fs::exists(content(data_, game.key) / file)) << file;
        }
    }
    EXPECT_EQ(read_file(content(root, games_[0].key) / games_[0].files[0]), "bytes of " + games_[0].files[0]);
    EXPECT_EQ(names_in(content(data_, games_[0].key)), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(names_in(content(data_, games_[1].key)).empty());
    EXPECT_TRUE(names_in(content(data_, games_[2].key)).empty());
    // The games stay complete.
    auto library = request(R"("library_watch")");
    for (const auto& item : library.find("library")->find("items")->as_array()) {
        EXPECT_EQ(item.find("status")->as_string(), "complete");
    }

    // The folder that holds the new root, or the root itself: nothing to do.
    for (const fs::path& again : {target_, root}) {
        // Neither path may create a second folder or report a problem: the target still lists the
        // one name, and games/ its three entries.
        move_to(again.string());
        EXPECT_EQ(finished().problem, "");
        EXPECT_EQ(names_in(target_), std::vector<std::string>{name});
        EXPECT_TRUE(names_in(root / "games").size() == 3);
    }
}

TEST_F(StorageMove, TargetsThatAreNoUsableFolderAreRefused) {
    write_file(home_.path() / "a-file", "x");
    fs::create_directories(data_ / "inside");
    // The link's own path is outside the data folder and its destination inside, so the refusal
    // shows that the resolved place is what counts.
    fs::create_directory_symlink(data_ / "inside", home_.path() / "link-to-inside");
    start_signed_in();
    // In order: a relative path, an empty one, a file, a missing folder, a folder in the data
    // folder, the library's own games folder, and the link into it.
    for (const std::string& bad : {std::string("relative/target"), std::string(""), (home_.path() / "a-file").string(),
                                   (home_.path() / "missing").string(), (data_ / "inside").string(),
                                   (data_ / "games").string(), (home_.path() / "link-to-inside").string()}) {
        SCOPED_TRACE(bad);
        move_to(bad);
        EXPECT_EQ(finished().problem, "storage_unavailable");
    }
    EXPECT_TRUE(names_in(data_ / "inside").empty());
    EXPECT_TRUE(names_in(target_).empty());
    expect_old_library_intact();
}

// Links in the chosen path are followed once; a link swapped in for the
// target while the copy runs cannot redirect it.
TEST_F(StorageMove, ALinkSwappedInForTheTargetMidMoveIsRefused) {
    ::setenv("VANTOR_TEST_MOVE_PAUSE_MS", "700", 1);
    const fs::path elsewhere = home_.path() / "elsewhere";
    fs::create_directory(elsewhere);
    // The move is asked for through this link, which leads to the real target and is a permitted
    // choice by itself.
    fs::create_directory_symlink(target_, home_.path() / "chosen");
    start_signed_in();
    move_to((home_.path() / "chosen").string());
    // Once the new folder shows, the daemon has resolved the path and begun, and the pause leaves
    // time for the swap.
    new_folder_in(target_);
    // The rename keeps the directory and the half-made folder in it, but its old path now leads to
    // `elsewhere`. A copy that opened the target by name again would land there.
    fs::rename(target_, home_.path() / "target-real");
    fs::create_directory_symlink(elsewhere, target_);
    EXPECT_EQ(finished().problem, "storage_unavailable");
    // The new folder must be gone from the renamed directory as well, which cleaning up through
    // the old path could not reach.
    EXPECT_TRUE(names_in(home_.path() / "target-real").empty());
    EXPECT_TRUE(names_in(elsewhere).empty());
    expect_old_library_intact();
}

TEST_F(StorageMove, SigningOutMidCopyCancelsTheMove) {
    ::setenv("VANTOR_TEST_MOVE_PAUSE_MS", "700", 1);
    start_signed_in();
    move_to(target_.string());
    new_folder_in(target_);
    // Sent after the new folder appears, so the sign-out falls into the copy and not before it.
    auto answer = request(R"("auth_logout")");
    EXPECT_NE(answer.kind(), json::Kind::null);
    EXPECT_EQ(finished().problem, "cancelled");
    EXPECT_TRUE(names_in(target_).empty());
    expect_old_library_intact();
}

// The daemon's shutdown stops a move before its switch: the daemon ends in
// good time and the new folder is gone.
TEST_F(StorageMove, AShutdownMidCopyStopsTheMove) {
    ::setenv("VANTOR_TEST_MOVE_PAUSE_MS", "700", 1);
    start_signed_in();
    move_to(target_.string());
    new_folder_in(target_);
    // The limit of five seconds covers the whole stop, including what is left of the pause. The
    // checks after it do not poll, so they rely on the daemon having ended by then.
    const auto asked = std::chrono::steady_clock::now();
    stop_daemon();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_TRUE(names_in(target_).empty());
    expect_old_library_intact();
}

TEST_F(StorageMove, NobodySignedInCannotMove) {
    start_daemon();
    // Here the refusal comes in the answer itself, not in a later snapshot. move_to asserts that
    // the action was accepted, so the command is written out.
    auto answer =
        request(R"({"library_manage":{"action":{"kind":"move_library","directory":")" + target_.string() + R"("}}})");
    EXPECT_EQ(answer.find("problem")->as_string(), "sign_in_required");
    EXPECT_TRUE(names_in(target_).empty());
}

}  // namespace
}  // namespace vantor
