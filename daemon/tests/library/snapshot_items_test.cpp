// The snapshot's items drawn from the state, and what lies in a contents
// folder by its names.

#include <gtest/gtest.h>

#include <fstream>

#include "acquisition/contents.h"
#include "daemon/tests/library/release_fixtures.h"
#include "library/policy.h"
#include "library/snapshot.h"
#include "library/state.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Each call builds a fresh value from the same fixture tree, so two calls compare equal. The
// update test relies on that when it expects no update between two receipts.
Installation a_receipt() { return Installation{from_tree<Receipt>(receipt()).value()}; }
Installation a_download() { return Installation{from_tree<Download>(download()).value()}; }

// Walks the records from the start on each call, so changes made to the state between two calls
// are seen. The minute counts from midnight; the default of 600 is 10:00.
std::vector<Item> items_of(const LibraryState& state, std::uint16_t minute = 600) {
    std::vector<Item> items;
    RecordCursor cursor = state.journal.records.begin();
    while (auto item = next_snapshot_item(state, state.player, minute, cursor)) items.push_back(*item);
    return items;
}

// One record shared by two players whose personal values all differ, so an item drawn for the
// wrong player is noticed. Player-a is signed in. Run-time data for this game has to be stored
// under the same record_key to reach its item.
LibraryState one_game(Status status) {
    LibraryState state;
    Record record;
    record.game_id = "game-1";
    record.title = "T";
    record.status = status;
    record.players["player-a"] = Personal{.last_played = 1, .play_seconds = 2, .favorite = true, .collections = {"a"}};
    record.players["player-b"] = Personal{.last_played = 3, .play_seconds = 4, .favorite = false, .collections = {}};
    state.journal.records[record_key("game-1")] = record;
    state.player = "player-a";
    return state;
}

TEST(SnapshotItems, OnlyTheSignedInPlayersGamesEachWithHisOwnPart) {
    LibraryState state = one_game(Status::not_installed);
    // With nobody signed in, or a player who has no part in the record, the game is left out
    // altogether rather than shown with blank personal fields.
    state.player.reset();
    EXPECT_TRUE(items_of(state).empty());
    state.player = "player-c";
    EXPECT_TRUE(items_of(state).empty());
    state.player = "player-b";
    ASSERT_EQ(items_of(state).size(), 1u);
    EXPECT_EQ(items_of(state)[0].last_played, 3);
    state.player = "player-a";
    const Item item = items_of(state).at(0);
    EXPECT_EQ(item.play_seconds, 2u);
    EXPECT_TRUE(item.favorite);
    EXPECT_EQ(item.collections, std::vector<std::string>{"a"});
}

TEST(SnapshotItems, TheInstalledBuildIsKeptForAReceiptOrAProgramOnly) {
    LibraryState state = one_game(Status::complete);
    auto& record = state.journal.records.begin()->second;
    // The complete status alone does not give a build; it is taken from the installed release,
    // which is still empty here.
    EXPECT_EQ(items_of(state).at(0).installed_build, std::nullopt);
    record.installed = a_receipt();
    EXPECT_EQ(items_of(state).at(0).installed_build, (InstalledBuild{"build_1", "rel_1", "windows"}));
    record.installed = Installation{from_tree<ProgramRelease>(program_release()).value()};
    EXPECT_EQ(items_of(state).at(0).installed_build, (InstalledBuild{"build_2", "rel_2", "windows"}));
    // A store download names a version, not a build.
    record.installed = a_download();
    EXPECT_EQ(items_of(state).at(0).installed_build, std::nullopt);
}

TEST(SnapshotItems, FieldsByStatusProblemAndReleases) {
    struct Case {
        std::string name;
        Status status;
        std::optional<Problem> problem;
        std::uint64_t received;  // counted during the download
        std::uint64_t expected_received;
        bool shows_space;
        bool shows_crash;
        bool shows_programs;
        bool repair = false;
    };
    // The fixture receipt's 1000-byte archive plus its 24-byte pack, 1024 in total.
    const std::uint64_t receipt_size = 1000 + 24;
    // The received count depends on status and repair. A complete game shows 1024 although 7 were
    // counted, and a download shows its 7. A paused install with 1024 counted shows 1024, but a
    // repair with 1024 counted shows 1023 while paused, verifying or failed, so it does not look
    // finished. Space, crash and programs each appear with their own problem: not_enough_space,
    // launch_failed and choose_program.
    const std::vector<Case> cases = {
        {"complete shows the whole receipt", Status::complete, std::nullopt, 7, receipt_size, false, false, false},
        {"downloading shows what came", Status::downloading, std::nullopt, 7, 7, false, false, false},
        {"not enough space shows it", Status::paused, Problem::not_enough_space, 0, 0, true, false, false},
        {"cancelled hides the space", Status::paused, Problem::cancelled, 0, 0, false, false, false},
        {"launch failed shows the crash", Status::complete, Problem::launch_failed, 0, receipt_size, false, true,
         false},
        {"choose program shows the programs", Status::complete, Problem::choose_program, 0, receipt_size, false, false,
         true},
        {"an install paused with its whole archive shows it whole", Status::paused, std::nullopt, receipt_size,
         receipt_size, false, false, false},
        {"a repair paused with its whole archive shows one byte short", Status::paused, std::nullopt, receipt_size,
         receipt_size - 1, false, false, false, true},
        {"a repair unpacking its whole archive shows one byte short", Status::verifying, std::nullopt, receipt_size,
         receipt_size - 1, false, false, false, true},
        {"a repair failed with its whole archive shows one byte short", Status::failed, Problem::integrity_failed,
         receipt_size, receipt_size - 1, false, false, false, true},
        {"a repair downloading shows what came", Status::downloading, std::nullopt, 7, 7, false, false, false, true},
    };
    for (const Case& c : cases) {
        LibraryState state = one_game(c.status);
        Record& record = state.journal.records.begin()->second;
        record.problem = c.problem;
        record.repair = c.repair;
        record.receipt = a_receipt();
        // Space, crash and programs are filled in for every case, so a field missing from the item
        // was hidden because of the status or problem and not for want of data.
        record.space = Space{.needed_bytes = 1, .available_bytes = 2, .disk = "d"};
        RunTime& run = state.run[record_key("game-1")];
        run.received = c.received;
        run.crash = Crash{};
        run.programs = {"a.exe", "b.exe"};
        const Item item = items_of(state).at(0);
        EXPECT_EQ(item.received, c.expected_received) << c.name;
        EXPECT_EQ(item.total, receipt_size) << c.name;
        EXPECT_EQ(item.space.has_value(), c.shows_space) << c.name;
        EXPECT_EQ(item.crash.has_value(), c.shows_crash) << c.name;
        EXPECT_EQ(!item.programs.empty(), c.shows_programs) << c.name;
    }
}

TEST(SnapshotItems, UpdateAvailableByKindAndEveryField) {
    Record record;
    EXPECT_FALSE(update_available(record));
    // Something available with nothing installed already counts as an update.
    record.available = a_receipt();
    EXPECT_TRUE(update_available(record));
    record.installed = a_receipt();
    EXPECT_FALSE(update_available(record));
    // Changes one deeply nested field and leaves the build and release ids alone, which shows that
    // the comparison goes beyond the ids.
    std::get<Receipt>(record.available->form).runtime.export_stamp.engine_sha += "0";
    EXPECT_TRUE(update_available(record));
    record.available.reset();
    EXPECT_FALSE(update_available(record));
    // Another kind is an update even for the same game.
    record.installed = a_download();
    record.available = a_receipt();
    EXPECT_TRUE(update_available(record));
    EXPECT_EQ(release_size(a_download()), 2048u);
}

// The window is first 60 to 120, that is 01:00 to 02:00, so minute 600 lies outside it and 90
// inside. The steps build on one another: trigger, launch phase and status carry over from one
// check to the next.
TEST(SnapshotItems, WaitingFollowsTheWindowAndPlay) {
    LibraryState state = one_game(Status::queued);
    Record& record = state.journal.records.begin()->second;
    state.journal.preferences.schedule_start = 60;
    state.journal.preferences.schedule_end = 120;
    state.journal.preferences.pause_while_playing = true;
    // This reference is still used after "other" is inserted into the same container, so that
    // container must not move its elements on insertion.
    RunTime& run = state.run[record_key("game-1")];
    run.bytes_per_second = 500;
    // A new install is never held by the schedule.
    EXPECT_EQ(items_of(state, 600).at(0).waiting, std::nullopt);
    EXPECT_EQ(items_of(state, 600).at(0).bytes_per_second, 500u);
    // An installed release turns the queued work into an update, and an automatic one waits for
    // the window.
    record.installed = a_receipt();
    run.trigger = UpdateTrigger::automatic;
    EXPECT_EQ(items_of(state, 600).at(0).waiting, WaitReason::schedule);
    // The stored rate is still 500, but an item that is waiting reports 0.
    EXPECT_EQ(items_of(state, 600).at(0).bytes_per_second, 0u);
    EXPECT_EQ(items_of(state, 90).at(0).waiting, std::nullopt);
    // An update started by hand ignores the window, though not play: another running game holds it
    // below.
    run.trigger = UpdateTrigger::manual;
    EXPECT_EQ(items_of(state, 600).at(0).waiting, std::nullopt);
    state.run["other"].launch = LaunchPhase::running;
    EXPECT_EQ(items_of(state, 600).at(0).waiting, WaitReason::playing);
    run.launch = LaunchPhase::updating;  // an update right before play
    EXPECT_EQ(items_of(state, 600).at(0).waiting, std::nullopt);
    run.launch = LaunchPhase::idle;
    // The other game is still running here, yet a paused item gives no wait reason, because it is
    // not queued to go on.
    record.status = Status::paused;
    EXPECT_EQ(items_of(state, 600).at(0).waiting, std::nullopt);
    // Across midnight.
    state.journal.preferences.schedule_start = 1380;
    state.journal.preferences.schedule_end = 60;
    record.status = Status::downloading;
    // The running game has to go first, or play would hold the item and hide what the window does.
    state.run.erase("other");
    run.trigger = UpdateTrigger::automatic;
    EXPECT_EQ(items_of(state, 1400).at(0).waiting, std::nullopt);
    EXPECT_EQ(items_of(state, 30).at(0).waiting, std::nullopt);
    EXPECT_EQ(items_of(state, 60).at(0).waiting, WaitReason::schedule);
}

// ---- Contents folders ----

void put(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    // Opening truncates, so a second call for the same path replaces the file with one of the new
    // size. The temporary stream closes at the end of the statement, so the bytes are written out
    // before the next check.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

TEST(Contents, NamesKeysAndTheBuildsThatArePresent) {
    const std::string h(64, 'b');
    // A content name is a 64-character lowercase key followed by a known ending. One character
    // fewer, capitals or an unknown ending such as ".zip" make it a foreign file.
    EXPECT_TRUE(acquisition::is_content_file_name(h + ".download.part"));
    EXPECT_TRUE(acquisition::is_content_file_name(h + ".runtime"));
    EXPECT_FALSE(acquisition::is_content_file_name(h + ".zip"));
    EXPECT_FALSE(acquisition::is_content_file_name(std::string(64, 'B') + ".pck"));
    EXPECT_FALSE(acquisition::is_content_file_name(std::string(63, 'b') + ".pck"));
    // The ".game" ending has to match in full, while ".unpack-" is a prefix whose tail may be
    // empty. The dash is required.
    EXPECT_TRUE(acquisition::is_install_folder_name(h + ".game"));
    EXPECT_TRUE(acquisition::is_install_folder_name(h + ".unpack-1"));
    EXPECT_TRUE(acquisition::is_install_folder_name(h + ".unpack-"));
    EXPECT_FALSE(acquisition::is_install_folder_name(h + ".unpack"));
    EXPECT_FALSE(acquisition::is_install_folder_name(h + ".gamex"));

    testing::TempDir root;
    auto volumes = std::make_shared<Volumes>();
    // Both bad keys are refused before anything is created on disk, which the check for the
    // "games" folder confirms.
    for (std::string bad : {std::string(64, 'A'), std::string(63, 'a')}) {
        EXPECT_EQ(open_game_content(root.path(), bad, volumes).error(), Problem::invalid_release);
    }
    EXPECT_FALSE(fs::exists(root.path() / "games"));
    auto contents = open_game_content(root.path(), std::string(64, 'a'), volumes).value();

    // A store download is there when its install folder is a real folder.
    EXPECT_FALSE(acquisition::has_downloaded_build(contents, a_download()));
    put(contents.path / "elsewhere" / "f", 1);
    // The link leads to a real folder with a file in it, and is still refused: the install folder
    // itself has to be a directory, not a link to one. Removing the link afterwards leaves its
    // target in place.
    fs::create_directory_symlink(contents.path / "elsewhere", acquisition::install_dir_path(contents, h));
    EXPECT_FALSE(acquisition::has_downloaded_build(contents, a_download()));
    fs::remove(acquisition::install_dir_path(contents, h));
    put(acquisition::install_dir_path(contents, h), 1);  // a plain file
    EXPECT_FALSE(acquisition::has_downloaded_build(contents, a_download()));
    fs::remove(acquisition::install_dir_path(contents, h));
    // The path has to be free for this, hence the removal of the plain file just before. An empty
    // folder is enough for the download to count as present.
    fs::create_directory(acquisition::install_dir_path(contents, h));
    EXPECT_TRUE(acquisition::has_downloaded_build(contents, a_download()));

    // A receipt's pack one byte short is not there.
    put(acquisition::content_path(contents, std::string(64, 'a'), "pck"), 23);
    put(acquisition::content_path(contents, std::string(64, '4'), "archive"), 1000);
    EXPECT_FALSE(acquisition::has_downloaded_build(contents, a_receipt()));
    put(acquisition::content_path(contents, std::string(64, 'a'), "pck"), 24);
    EXPECT_TRUE(acquisition::has_downloaded_build(contents, a_receipt()));
}

TEST(Contents, CleaningKeepsWhatIsListedAndStopsOnAPlantedFolder) {
    testing::TempDir root;
    auto contents = open_game_content(root.path(), std::string(64, 'a'), std::make_shared<Volumes>()).value();
    const std::string other(64, '9');
    put(contents.path / "notes.txt", 3);
    put(contents.path / "some-folder" / "f", 3);
    put(acquisition::content_path(contents, other, "download"), 10);
    put(acquisition::content_path(contents, std::string(64, 'a'), "pck"), 24);
    put(contents.path / (other + ".unpack-7") / "half", 5);
    // An empty slot among the kept releases is allowed and keeps nothing.
    const std::optional<Installation> kept[] = {a_receipt(), std::nullopt};
    auto bytes = acquisition::reclaimable_bytes(contents, kept).value();
    // The total of 39 covers the stray download, the pack and the file inside the unpack folder.
    // The notes and some-folder do not have content names and are not counted. Taking off the kept
    // pack's 24 leaves 15 to reclaim.
    EXPECT_EQ(bytes.used, 10u + 24 + 5);
    EXPECT_EQ(bytes.reclaimable, 15u);

    // A kept name that is a folder stops the walk before anything goes.
    fs::create_directory(acquisition::content_path(contents, std::string(64, '4'), "archive"));
    EXPECT_EQ(acquisition::clean_content_dir(contents, kept).error(), Problem::storage_unavailable);
    EXPECT_TRUE(fs::exists(acquisition::content_path(contents, other, "download")));
    // The folder is empty, so a plain remove is enough, and the same cleaning call then goes
    // through.
    fs::remove(acquisition::content_path(contents, std::string(64, '4'), "archive"));

    EXPECT_TRUE(acquisition::clean_content_dir(contents, kept));
    EXPECT_FALSE(fs::exists(acquisition::content_path(contents, other, "download")));
    EXPECT_FALSE(fs::exists(contents.path / (other + ".unpack-7")));
    EXPECT_TRUE(fs::exists(acquisition::content_path(contents, std::string(64, 'a'), "pck")));
    EXPECT_TRUE(fs::exists(contents.path / "notes.txt"));
    EXPECT_TRUE(fs::exists(contents.path / "some-folder"));
    EXPECT_EQ(acquisition::reclaimable_bytes(contents, kept)->reclaimable, 0u);

    // With nothing kept the pack goes as well, but a file whose name is not a content name still
    // stays.
    EXPECT_TRUE(acquisition::clean_content_dir(contents, {}));
    EXPECT_FALSE(fs::exists(acquisition::content_path(contents, std::string(64, 'a'), "pck")));
    EXPECT_TRUE(fs::exists(contents.path / "notes.txt"));
}

}  // namespace
}  // namespace vantor::library
