// The management actions on a real library: what each changes, what it
// refuses, and that a failed save puts the old values back unpublished.

#include "library/manage.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fstream>
#include <sstream>

#include "library/game_contents.h"
#include "library/library.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes exactly as
// stored, which the comparisons of the journal before and after an action depend on.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own folder with a journal written before the library opens, so the library
// starts from known records. Actions run on io_ in the test's own thread, and state is read back
// through with_state, snapshot() or the journal file itself.
class Manage : public ::testing::Test {
protected:
    void SetUp() override {
        Journal journal;
        for (std::string game : {"game-1", "game-2"}) {
            Record record;
            record.game_id = game;
            record.title = "Title";
            record.players["player-a"] = Personal{};
            journal.records[record_key(game)] = record;
        }
        // Both records were given player-a in the loop. This swaps the players of game-2, so
        // game-1 belongs to player-a alone and game-2 to player-b alone, which the refusals for a
        // game outside the player's part rely on.
        journal.records[record_key("game-2")].players.clear();
        journal.records[record_key("game-2")].players["player-b"] = Personal{};
        fs::create_directories(data_.path() / "library");
        // The temporary stream is closed at the end of this statement, so the whole journal is on
        // disk before open_library runs.
        std::ofstream(journal_path()) << journal_bytes(journal).value();
        library_ = Library::open_library(data_.path(), nullptr, io_.get_executor()).value();
        // The lookup reads player_ each time it is called, so a test signs the player out in
        // mid-test with player_.reset().
        library_->set_session_lookup([this]() -> asio::awaitable<std::optional<std::string>> { co_return player_; });
    }
    fs::path journal_path() const { return data_.path() / "library" / "journal.json"; }

    // Drives one action to its end and returns its answer, where std::nullopt means that it
    // succeeded.
    std::optional<Problem> run(Management action) {
        std::optional<Problem> result;
        asio::co_spawn(io_, manage::handle_management(library_, std::move(action)),
                       [&](std::exception_ptr e, std::optional<Problem> p) {
                           // Rethrown from the completion handler, the exception passes out of
                           // io_.run() and fails the test instead of being lost.
                           if (e) std::rethrow_exception(e);
                           result = p;
                       });
        // A finished run() leaves the context stopped, and without restart() the second action of
        // a test would never be executed.
        io_.restart();
        io_.run();
        return result;
    }
    std::uint64_t revision() const { return library_->snapshot().revision; }
    // Returns a copy, so a record taken before an action can be compared with the one after it. A
    // game without a record makes at() throw.
    Record record(std::string_view game) {
        return library_->with_state([&](LibraryState& s) { return s.journal.records.at(record_key(game)); });
    }
    Preferences preferences() {
        return library_->with_state([](LibraryState& s) { return s.journal.preferences; });
    }

    // Members are destroyed in reverse order, so the fixture lets go of the library before the
    // io_context whose executor it was given, and of that before the folder.
    testing::TempDir data_;
    asio::io_context io_;
    std::shared_ptr<Library> library_;
    std::optional<std::string> player_ = "player-a";
};

management::Preferences preferences_with(std::uint16_t start, std::uint64_t rate) {
    Preferences p;
    p.schedule_start = start;
    p.bytes_per_second = rate;
    return {p};
}

TEST_F(Manage, PreferencesInTheirBoundsAreSavedWithoutASession) {
    player_.reset();
    const auto before = revision();
    EXPECT_EQ(run(preferences_with(1439, 1'073'741'824)), std::nullopt);
    EXPECT_EQ(preferences().schedule_start, 1439);
    EXPECT_GT(revision(), before);
    EXPECT_NE(read_file(journal_path()).find(R"("bytesPerSecond":1073741824)"), std::string::npos);
    EXPECT_EQ(library_->snapshot().preferences.schedule_start, 1439);

    // Each refused pair puts one field a single step over the largest value accepted above, 1439
    // and 1'073'741'824, and leaves the other at 0.
    for (auto refused : {preferences_with(1440, 0), preferences_with(0, 1'073'741'825)}) {
        // Taken anew for each refusal, because a refused action must not publish a revision.
        const auto held = revision();
        EXPECT_EQ(run(refused), Problem::invalid_release);
        EXPECT_EQ(preferences().schedule_start, 1439);
        EXPECT_EQ(revision(), held);
    }
}

TEST_F(Manage, OrganizeChecksTrimsSortsAndKeepsEachNameOnce) {
    auto organize = [](std::vector<std::string> names, std::string game = "game-1") {
        return management::Organize{.game_id = std::move(game), .favorite = true, .collections = std::move(names)};
    };
    // Trimming gives RPG, Action, RPG, Action, which sort and collapse to Action, RPG. The
    // no-break space before the last name is trimmed like a plain one.
    EXPECT_EQ(run(organize({" RPG", "Action", "RPG  ", "\u00a0Action"})), std::nullopt);
    EXPECT_EQ(record("game-1").players.at("player-a").collections, (std::vector<std::string>{"Action", "RPG"}));
    EXPECT_TRUE(record("game-1").players.at("player-a").favorite);
    EXPECT_TRUE(library_->snapshot().items.empty());  // nobody followed: the account is not wired here

    // The limit applies to the list as sent, before repeats are dropped: 24 copies of "x" pass and
    // 25 are refused, though either list would collapse to one name.
    std::vector<std::string> many(24, "x");
    EXPECT_EQ(run(organize(many)), std::nullopt);
    many.push_back("x");
    EXPECT_EQ(run(organize(many)), Problem::invalid_release);
    // The longest name accepted has 64 characters. The same name with a space in front has 65 and
    // is refused, although trimming would bring it back to 64.
    EXPECT_EQ(run(organize({std::string(64, 'n')})), std::nullopt);
    // Counted before trimming.
    EXPECT_EQ(run(organize({" " + std::string(64, 'n')})), Problem::invalid_release);
    // A name that trims to nothing refuses the whole action; it is not silently dropped.
    EXPECT_EQ(run(organize({"  "})), Problem::invalid_release);
    // The tab stands inside the name, where trimming does not reach it.
    EXPECT_EQ(run(organize({"tab\there"})), Problem::invalid_release);
    // A game in the library but not in this player's part of it, or none.
    EXPECT_EQ(run(organize({}, "game-2")), Problem::invalid_release);
    EXPECT_EQ(run(organize({}, "game-9")), Problem::invalid_release);
    player_.reset();
    EXPECT_EQ(run(organize({})), Problem::sign_in_required);
}

TEST_F(Manage, UpdateModeAndProgram) {
    const std::string journal = read_file(journal_path());
    const auto before = revision();
    // SetUp sets no update mode, so this case depends on automatic being the default of a Record.
    EXPECT_EQ(run(management::SetUpdateMode{.game_id = "game-1", .mode = UpdateMode::automatic}), std::nullopt);
    EXPECT_EQ(read_file(journal_path()), journal);  // the mode it had: nothing written
    EXPECT_EQ(revision(), before);
    EXPECT_EQ(run(management::SetUpdateMode{.game_id = "game-1", .mode = UpdateMode::on_play}), std::nullopt);
    EXPECT_EQ(record("game-1").update_mode, UpdateMode::on_play);
    // The record of game-2 exists but lists only player-b, so player-a may not change it.
    EXPECT_EQ(run(management::SetUpdateMode{.game_id = "game-2", .mode = UpdateMode::on_play}),
              Problem::invalid_release);

    // The programs on offer live in the run state, not in the journal record, so the test puts
    // them there directly. Only a program from that list can be chosen.
    library_->with_state([](LibraryState& s) {
        s.run[record_key("game-1")].programs = {"a/game.exe", "b/tool.exe"};
        s.journal.records.at(record_key("game-1")).problem = Problem::choose_program;
    });
    EXPECT_EQ(run(management::ChooseProgram{.game_id = "game-1", .program = "c/other.exe"}), Problem::invalid_release);
    EXPECT_EQ(run(management::ChooseProgram{.game_id = "game-1", .program = "b/tool.exe"}), std::nullopt);
    EXPECT_EQ(record("game-1").program, "b/tool.exe");
    // A successful choice settles the problem that asked for one, choose_program.
    EXPECT_EQ(record("game-1").problem, std::nullopt);
    library_->with_state([](LibraryState& s) {
        s.run[record_key("game-1")].programs = {"a/game.exe"};
        s.journal.records.at(record_key("game-1")).problem = Problem::integrity_failed;
    });
    EXPECT_EQ(run(management::ChooseProgram{.game_id = "game-1", .program = "a/game.exe"}), std::nullopt);
    EXPECT_EQ(record("game-1").problem, Problem::integrity_failed);  // another problem stays
    EXPECT_TRUE(library_->with_state([](LibraryState& s) { return s.run[record_key("game-1")].programs.empty(); }));
}

TEST_F(Manage, AFailedSaveRestoresTheOldValuesAndPublishesNothing) {
    // From here on saves fail without touching the disk, so each action below has to undo the
    // change it made in memory.
    library_->set_journal_writer([](const fs::path&, std::string_view) -> std::expected<void, Problem> {
        return std::unexpected(Problem::storage_unavailable);
    });
    const std::string journal = read_file(journal_path());
    const auto before = revision();
    const Preferences old = preferences();
    EXPECT_EQ(run(preferences_with(60, 5)), Problem::storage_unavailable);
    EXPECT_EQ(preferences(), old);
    // The whole record is kept, so the comparisons below would also catch a field that the action
    // was not meant to change.
    const Record game = record("game-1");
    EXPECT_EQ(run(management::Organize{.game_id = "game-1", .favorite = true, .collections = {"x"}}),
              Problem::storage_unavailable);
    EXPECT_EQ(record("game-1"), game);
    EXPECT_EQ(run(management::SetUpdateMode{.game_id = "game-1", .mode = UpdateMode::on_play}),
              Problem::storage_unavailable);
    EXPECT_EQ(record("game-1"), game);
    library_->with_state([](LibraryState& s) { s.run[record_key("game-1")].programs = {"a/game.exe"}; });
    EXPECT_EQ(run(management::ChooseProgram{.game_id = "game-1", .program = "a/game.exe"}),
              Problem::storage_unavailable);
    EXPECT_EQ(record("game-1"), game);
    // A successful choice empties this list, so after a failed save it must still be there for the
    // player to choose again.
    EXPECT_EQ(library_->with_state([](LibraryState& s) { return s.run[record_key("game-1")].programs; }),
              std::vector<std::string>{"a/game.exe"});
    // One check covers all four failed actions, since a publish by any of them would have raised
    // the revision.
    EXPECT_EQ(revision(), before);
    EXPECT_EQ(read_file(journal_path()), journal);
}

TEST_F(Manage, RefusedWhileMovingOrClosingAndWithoutASession) {
    library_->with_state([](LibraryState& s) { s.moving_storage = true; });
    EXPECT_EQ(run(management::RefreshStorage{}), Problem::busy);
    EXPECT_EQ(run(preferences_with(1, 1)), Problem::busy);
    library_->with_state([](LibraryState& s) {
        // Cleared together with setting closing, so the cancelled below can only come from closing
        // and not from the move.
        s.moving_storage = false;
        s.closing = true;
    });
    EXPECT_EQ(run(management::RefreshStorage{}), Problem::cancelled);
    library_->with_state([](LibraryState& s) { s.closing = false; });
    // Without the account's sessions nobody is signed in.
    EXPECT_EQ(run(management::CheckUpdates{}), Problem::sign_in_required);
    // A move needs the account's session itself, which this library has not.
    EXPECT_EQ(run(management::MoveLibrary{.directory = "/elsewhere"}), Problem::sign_in_required);
    // The check was already refused while player_ was still player-a: the session lookup alone is
    // not enough for it.
    player_.reset();
    EXPECT_EQ(run(management::CheckUpdates{}), Problem::sign_in_required);
}

TEST_F(Manage, StorageRecountAndCacheClearing) {
    // A leftover management problem is cleared by a recount that succeeds.
    library_->with_state([](LibraryState& s) { s.management_problem = Problem::library_full; });
    EXPECT_EQ(run(management::RefreshStorage{}), std::nullopt);
    EXPECT_EQ(library_->snapshot().management_problem, std::nullopt);

    // An ofstream creates no folders, so the content folder and that of game-1 must both exist by
    // now.
    const fs::path legacy = data_.path() / "content" / (std::string(64, 'f') + ".download");
    std::ofstream(legacy) << std::string(100, 'x');
    const fs::path stale = game_content_dir(data_.path(), record_key("game-1")) / (std::string(64, 'e') + ".pck");
    std::ofstream(stale) << std::string(50, 'x');
    const fs::path notes = game_content_dir(data_.path(), record_key("game-1")) / "notes.txt";
    std::ofstream(notes) << "kept";
    EXPECT_EQ(run(management::RefreshStorage{}), std::nullopt);
    // The 100 bytes of the .download file and the 50 of the .pck file; notes.txt is not counted.
    EXPECT_EQ(library_->snapshot().storage.reclaimable_bytes, 150u);

    // A task under way keeps its files from being cleared.
    library_->with_state([](LibraryState& s) { s.tasks[record_key("game-1")] = TaskEntry{nullptr, nullptr}; });
    // Both pointers in the task entry are null: its mere presence makes the clearing answer busy.
    EXPECT_EQ(run(management::ClearCache{}), Problem::busy);
    EXPECT_TRUE(fs::exists(stale));
    library_->with_state([](LibraryState& s) { s.tasks.clear(); });

    player_.reset();  // no session needed
    EXPECT_EQ(run(management::ClearCache{}), std::nullopt);
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_EQ(library_->snapshot().storage.reclaimable_bytes, 0u);
    // This is 0 although notes.txt is still in the game's folder, so such a file does not count as
    // used either.
    EXPECT_EQ(library_->snapshot().storage.used_bytes, 0u);
}

// Byte order puts "B" (0x42) before "a" (0x61). The ideographic space before the last "b" is
// trimmed, which makes that name a repeat of the first.
TEST(Collections, NormalizedInByteOrderOnce) {
    EXPECT_EQ(manage::normalize_collections({"b", " a ", "a", "B", "\u3000b"}),
              (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_TRUE(manage::normalize_collections({}).empty());
}

}  // namespace
}  // namespace vantor::library
