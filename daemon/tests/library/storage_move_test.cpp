// The storage move's task on a real library: an empty library, a missing
// installed build, a legacy game, a session gone before the switch, a failing
// journal write, the waiting updates started at the end, and the session
// forwarder.

#include "library/storage_move.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <fstream>
#include <sstream>

#include "daemon/tests/library/release_fixtures.h"
#include "library/journal.h"
#include "library/library.h"
#include "library/record_file.h"
#include "library/sessions.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::write_file;
namespace asio = boost::asio;

// These tests run the storage move directly on an io_context and compare the management problem it
// leaves with what lies on disk and in the journal. The fixture writes a journal and opens a
// library on it, move() then runs the task until no work is left, and the test looks at the target
// folder, the recorded location and the old files. A build's folder name is the 64 characters of
// its sha256, which is why store_download takes just one digit to repeat: the same digit gives the
// test both the record and the path.
Installation store_download(char digit) {
    Download d;
    d.game_id = "game-1";
    d.version_id = "sv_1";
    d.label = "1.0";
    d.platform = "windows-x64";
    d.file_name = "game.zip";
    d.size_bytes = 10;
    d.sha256 = std::string(64, digit);
    return Installation{d};
}

// Counts the look-ups of the signed-in session; nobody is signed in.
class CountedSessions : public SessionSource {
public:
    // The only trace of the move's last step here: a look-up of the session means the task went on
    // to the waiting updates.
    int asked = 0;
    asio::awaitable<std::optional<Session>> current_session() override {
        ++asked;
        co_return std::nullopt;
    }
    asio::awaitable<bool> still_current(const Session&) override { co_return false; }
    asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view, std::optional<std::string_view>,
                                                             Session&) override {
        co_return std::unexpected(Problem::release_unavailable);
    }
};

// A test puts the files in place and calls open() before move(). A second move in the same test
// works on the same library, so it starts from the state the first one left.
class MoveTask : public ::testing::Test {
protected:
    // The journal has to be on disk before the library is opened, which reads it from there. The
    // moving flag is set by hand because the tests start the task themselves, without the request
    // that leads to it; move() then checks that the task clears it.
    void open(const Journal& journal) {
        write_file(data_.path() / "library" / "journal.json", journal_bytes(journal).value());
        library_ = Library::open_library(data_.path(), nullptr, io_.get_executor()).value();
        library_->with_state([](LibraryState& s) { s.moving_storage = true; });
    }
    // A complete game whose installed build lies in `root` (or nowhere).
    static Record complete_game(const std::string& game, char digit) {
        Record record;
        record.game_id = game;
        record.title = "Title";
        record.status = Status::complete;
        record.receipt = store_download(digit);
        // store_download names game-1 in each receipt. The id is corrected before the receipt is
        // copied to installed, so both name the record's own game.
        std::get<Download>(record.receipt->form).game_id = game;
        record.installed = record.receipt;
        return record;
    }
    // The folder is named by the record key, not by the game id.
    fs::path content(const std::string& game) const { return data_.path() / "games" / record_key(game) / "content"; }

    // Runs the task to its end; its outcome is the management problem.
    std::optional<Problem> move(const fs::path& target, bool session_stands = true) {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        // The task gets two views of the session: a watch that tells when it has ended, and a
        // question whether it still stands, which session_stands answers.
        manage::MoveSession session{ended_.subscribe(),
                                    [session_stands]() -> asio::awaitable<bool> { co_return session_stands; }};
        asio::co_spawn(io_, manage::move_storage_task(library_, std::move(session), stop, target), asio::detached);
        // A run that ended for lack of work leaves the context stopped, and without the restart a
        // second move in one test would not run at all.
        io_.restart();
        io_.run();
        return library_->with_state([](LibraryState& s) {
            // Checked after each outcome, success or failure: a flag left set would show a move
            // that is no longer running.
            EXPECT_FALSE(s.moving_storage);
            return s.management_problem;
        });
    }
    std::optional<fs::path> location() {
        // Empty until a move has switched the library, so the tests use it to tell whether the
        // switch took place.
        return library_->with_state([](LibraryState& s) { return s.journal.location; });
    }

    testing::TempDir data_;
    testing::TempDir target_;
    asio::io_context io_;
    runtime::Watch<bool> ended_{false};
    // Declared last and so destroyed first, while the io_context whose executor it was given still
    // exists.
    std::shared_ptr<Library> library_;
};

TEST_F(MoveTask, AnEmptyLibraryStillGetsItsNewFolder) {
    open(Journal{});
    EXPECT_EQ(move(target_.path()), std::nullopt);
    auto made = names_in(target_.path());
    ASSERT_EQ(made.size(), 1u);
    // The library goes into a new folder made inside the chosen one, not straight into it, so the
    // recorded location is one level deeper than the target.
    EXPECT_EQ(location(), target_.path() / made[0]);
    // The journal itself stays in the data directory and records the new folder there.
    EXPECT_NE(read_file(data_.path() / "library" / "journal.json").find(made[0]), std::string::npos);
    EXPECT_EQ(library_->snapshot().storage.location, (target_.path() / made[0]).string());
}

TEST_F(MoveTask, AMissingInstalledBuildFailsTheWholeMove) {
    Journal journal;
    journal.records[record_key("game-1")] = complete_game("game-1", 'b');
    journal.records[record_key("game-2")] = complete_game("game-2", 'c');
    // Only game-1 has the unpacked folder its record calls installed.
    write_file(content("game-1") / (std::string(64, 'b') + ".game") / "a.txt", "a");
    open(journal);
    // Game-2 has a .download entry under its digest but no .game folder, and that does not count
    // as an installed build.
    write_file(content("game-2") / (std::string(64, 'c') + ".download"), "not unpacked");
    EXPECT_EQ(move(target_.path()), Problem::integrity_failed);
    // Game-1 could have been moved, but the move is all or nothing: the target is left empty, no
    // location is recorded and the old build stays where it was.
    EXPECT_TRUE(names_in(target_.path()).empty());
    EXPECT_EQ(location(), std::nullopt);
    EXPECT_EQ(read_file(content("game-1") / (std::string(64, 'b') + ".game") / "a.txt"), "a");
}

TEST_F(MoveTask, ALegacyGamesFilesComeFromTheSharedFolderWhichKeepsThem) {
    // A receipt whose pack and archive lie, with their real digests, only
    // in the shared folder.
    const std::string pack = "pack bytes", archive = "archive bytes";
    write_file(data_.path() / "scratch", pack);
    // The tool prints the digest followed by the file name, and cut keeps the 64 digits. The same
    // scratch file is written again for the archive, so the pack's digest has to be taken first.
    const std::string pack_hex =
        testing::shell_output("sha256sum '" + (data_.path() / "scratch").string() + "' | cut -c1-64");
    write_file(data_.path() / "scratch", archive);
    const std::string archive_hex =
        testing::shell_output("sha256sum '" + (data_.path() / "scratch").string() + "' | cut -c1-64");
    Installation release = fixtures::from_tree<Installation>(fixtures::receipt("game-1")).value();
    // A reference into release: all changes through it must come before release is copied into the
    // record below, or the copy would keep the fixture's values.
    Receipt& receipt = std::get<Receipt>(release.form);
    receipt.client_sha256 = pack_hex;
    receipt.client_size = pack.size();
    // The receipt writes the archive's digest with the prefix sha256:, while the file in the
    // shared folder is named by the bare digits.
    receipt.runtime.template_.products[0].archive_sha256 = "sha256:" + archive_hex;
    receipt.runtime.template_.products[0].archive_size_bytes = archive.size();
    Record record;
    record.game_id = "game-1";
    record.title = "Title";
    record.status = Status::complete;
    record.legacy = true;
    record.receipt = release;
    record.installed = record.receipt;
    Journal journal;
    journal.records[record_key("game-1")] = record;
    const fs::path shared = data_.path() / "content";
    write_file(shared / (pack_hex + ".pck"), pack);
    write_file(shared / (archive_hex + ".archive"), archive);
    open(journal);
    // Makes sure that opening the library left the game complete, so that what follows tests the
    // move of a complete game.
    ASSERT_EQ(library_->with_state([](LibraryState& s) { return s.journal.records.begin()->second.status; }),
              Status::complete);

    EXPECT_EQ(move(target_.path()), std::nullopt);
    // The files end up in the game's own content folder under the new location, no longer in a
    // folder shared between games.
    const fs::path moved = *location() / "games" / record_key("game-1") / "content";
    EXPECT_EQ(read_file(moved / (pack_hex + ".pck")), pack);
    EXPECT_EQ(read_file(moved / (archive_hex + ".archive")), archive);
    EXPECT_EQ(read_file(shared / (pack_hex + ".pck")), pack);
    EXPECT_EQ(read_file(shared / (archive_hex + ".archive")), archive);
}

// Before the switch nothing of the old library changes, whatever ends it.
TEST_F(MoveTask, WhatEndsAMoveBeforeTheSwitchLeavesTheOldLibrary) {
    Journal journal;
    journal.records[record_key("game-1")] = complete_game("game-1", 'b');
    write_file(content("game-1") / (std::string(64, 'b') + ".game") / "a.txt", "a");
    open(journal);
    // Taken after opening, so the comparison at the end covers the moves alone.
    const std::string before = read_file(data_.path() / "library" / "journal.json");

    EXPECT_EQ(move(target_.path(), false), Problem::sign_in_required);
    EXPECT_TRUE(names_in(target_.path()).empty());

    // The new location counts only once the journal is written. With a failing write, the location
    // in memory must stay empty too, and the files already copied must be gone from the target.
    library_->set_journal_writer([](const fs::path&, std::string_view) -> std::expected<void, Problem> {
        return std::unexpected(Problem::storage_unavailable);
    });
    EXPECT_EQ(move(target_.path()), Problem::storage_unavailable);
    EXPECT_TRUE(names_in(target_.path()).empty());
    EXPECT_EQ(location(), std::nullopt);

    // The session already ended when the move began.
    library_->set_journal_writer(
        [](const fs::path& path, std::string_view bytes) { return write_file_atomically(path, bytes); });
    // Published before move() subscribes, so the task has to look at the present value and can't
    // wait for a change. The working writer is put back first, so that cancelled can only come
    // from the session. The watch stays true, which makes this the last case.
    ended_.publish(true);
    EXPECT_EQ(move(target_.path()), Problem::cancelled);
    EXPECT_TRUE(names_in(target_.path()).empty());

    EXPECT_EQ(read_file(data_.path() / "library" / "journal.json"), before);
    EXPECT_EQ(read_file(content("game-1") / (std::string(64, 'b') + ".game") / "a.txt"), "a");
}

// A move ends by starting the signed-in player's waiting automatic updates,
// unless it was stopped; nobody signed in is no failure.
TEST_F(MoveTask, WaitingUpdatesAreLookedForUnlessTheMoveWasStopped) {
    open(Journal{});
    auto sessions = std::make_shared<CountedSessions>();
    library_->set_sessions(sessions);
    EXPECT_EQ(move(target_.path()), std::nullopt);
    // The session was asked for once and nobody was signed in, yet the move above still ended
    // without a problem.
    EXPECT_EQ(sessions->asked, 1);

    testing::TempDir elsewhere;
    ended_.publish(true);
    EXPECT_EQ(move(elsewhere.path()), Problem::cancelled);
    // Still 1 from the first move: the stopped one did not reach the updates.
    EXPECT_EQ(sessions->asked, 1);
}

}  // namespace
}  // namespace vantor::library
