// The library as the daemon opens it: fixture journals on a real data
// directory, checked, repaired, written back or refused untouched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "acquisition/contents.h"
#include "auth/records.h"
#include "daemon/tests/library/release_fixtures.h"
#include "library/game_contents.h"
#include "library/journal.h"
#include "library/library.h"
#include "library/manage.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Opens in binary so that comparisons with the expected text are byte for byte. A file that cannot
// be opened yields an empty string rather than an error, so a missing file and an empty one look
// the same to the caller.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folders first, so tests can name deep paths without preparing them, and
// replaces whatever the file held. The stream is a temporary: it is flushed and closed at the end
// of its statement, so the bytes can be read back as soon as the call returns.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Parses the receipt fixture for the given game into the type that records hold. A fixture that
// does not parse makes value() throw, which fails the test instead of carrying on with half a
// record.
Installation the_receipt(std::string_view game = "game-1") {
    return Installation{from_tree<Receipt>(receipt(game)).value()};
}

// The smallest record the tests start from: one player, "player-a", with default personal details,
// and neither a receipt nor an installed release. The caller files it under record_key(game)
// itself; a record filed under another key is one of the refused cases below.
Record record_of(std::string_view game, Status status = Status::not_installed) {
    Record record;
    record.game_id = game;
    record.title = "Title " + std::string(game);
    record.status = status;
    record.players["player-a"] = Personal{};
    return record;
}

// The receipt fixture's build: its pack (24 bytes) and runtime archive
// (1,000 bytes) at their exact lengths.
void put_build(const fs::path& content) {
    // The two names are the ones the receipt fixture refers to, so any record made with
    // the_receipt() finds its build here. Together the files hold 24 + 1,000 = 1,024 bytes, the
    // unit the storage totals below are counted in.
    write_file(content / (hex('a', 64) + ".pck"), std::string(24, 'p'));
    write_file(content / (hex('4', 64) + ".archive"), std::string(1000, 'r'));
}

// Gives each test its own data directory and event loop. Opening is a plain call, but coroutines
// spawned on io_ make no progress until the test runs or polls it, so a test decides exactly when
// background work happens. The journal has to be put in place before open() is called, since that
// is when it is read.
class LibraryOpen : public ::testing::Test {
protected:
    fs::path journal_path() const { return data_.path() / "library" / "journal.json"; }
    void put_journal(std::string_view text) { write_file(journal_path(), text); }
    // Serialises with the library's own writer. That writer does not check everything the reader
    // does: it produces bytes for 65 records or a wrong key, which is how the refused journals
    // below are built. If it refuses the journal itself, value() throws.
    void put_journal(const Journal& journal) { put_journal(journal_bytes(journal).value()); }
    std::expected<std::shared_ptr<Library>, InstallationError> open() {
        return Library::open_library(data_.path(), nullptr, io_.get_executor());
    }
    // Reduces a start to one comparable string: "opened", or the text of the error. The library
    // handle is dropped on return, so several journals can be tried on the same data directory one
    // after another.
    std::string refusal() {
        auto library = open();
        return library ? "opened" : library.error().text();
    }

    // Declared before io_, and so destroyed after it: coroutines still suspended in the loop, and
    // the library they hold, go before the data directory object does.
    testing::TempDir data_;
    boost::asio::io_context io_;
};

TEST_F(LibraryOpen, WithoutAJournalItStartsEmptyAndWritesOne) {
    auto library = open();
    ASSERT_TRUE(library);
    // Compared as exact text, so the order of the members, the default preferences and the
    // explicit null location are all part of what is checked. A new journal member or a changed
    // default has to be reflected here.
    EXPECT_EQ(read_file(journal_path()),
              R"({"version":7,"records":{},"preferences":{"notifications":false,"bytesPerSecond":0,)"
              R"("pauseWhilePlaying":true,"scheduleStart":0,"scheduleEnd":0,"pauseUpdates":false},"location":null})");
    const Snapshot& snapshot = (*library)->snapshot();
    EXPECT_EQ(snapshot.revision, 1u);  // the storage figures
    // The target is the platform of the games, not of the host: the test itself runs on a POSIX
    // system and still expects Windows.
    EXPECT_EQ(snapshot.target, Platform::windows_amd64);
    EXPECT_TRUE(snapshot.preferences.pause_while_playing);
    EXPECT_EQ(snapshot.storage.location, data_.path().string());
    EXPECT_GT(snapshot.storage.available_bytes, 0u);
    EXPECT_EQ(snapshot.management_problem, std::nullopt);
    // The shared content folder is made at the start even when no record refers to it; records
    // marked legacy look for their build there.
    EXPECT_TRUE(fs::is_directory(data_.path() / "content"));
}

TEST_F(LibraryOpen, RefusedJournalsStopTheStartAndStayAsTheyWere) {
    // Builds both sides of the record limit from one journal: 65 entries, then 64 after one is
    // erased. Which entry goes does not matter, as they differ only in their names.
    Journal many;
    for (int i = 0; i < 65; ++i) {
        std::string game = "game-" + std::to_string(i);
        many.records[record_key(game)] = record_of(game);
    }
    const std::string sixty_five = journal_bytes(many).value();
    many.records.erase(many.records.begin());
    const std::string sixty_four = journal_bytes(many).value();

    Journal wrong_key;
    // The record is valid by itself; only the key it is filed under belongs to another game. It
    // shows that the reader derives the key again from the record and compares the two.
    wrong_key.records[record_key("game-2")] = record_of("game-1");
    Journal long_label;
    // The key is made with the same private release id as the record, so the filing is right and
    // the length of the label is what remains to be refused.
    Record labelled = record_of("game-1");
    labelled.private_release_id = "rel_1";
    labelled.private_version_label = std::string(257, 'x');
    long_label.records[record_key("game-1", "rel_1")] = labelled;
    Journal bad_player;
    Record odd = record_of("game-1");
    // Added beside the valid "player-a" that record_of() put in, so one bad id among good ones is
    // enough to refuse the journal.
    odd.players["player a"] = Personal{};
    bad_player.records[record_key("game-1")] = odd;
    Journal public_private;
    // The key, id and label agree with each other here. The receipt is the ordinary public
    // fixture, which does not fit a record that names a private release.
    Record private_one = record_of("game-1", Status::complete);
    private_one.receipt = the_receipt();
    private_one.private_release_id = "rel_1";
    private_one.private_version_label = "Playtest";
    public_private.records[record_key("game-1", "rel_1")] = private_one;
    Journal complete_without_receipt;
    complete_without_receipt.records[record_key("game-1")] = record_of("game-1", Status::complete);
    Journal bad_title;
    bad_title.records[record_key("game-1")] = record_of("game-1");
    // A single space rather than an empty title: a title must hold something visible, not merely
    // have a length. This case ends as InvalidRelease, where the structural faults around it end
    // as StorageUnavailable.
    bad_title.records.begin()->second.title = " ";

    // Makes a journal with one number changed by editing the text of an empty one, so values the
    // typed Journal might not carry can still be tried. For example, "scheduleStart":0 becomes
    // "scheduleStart":1440.
    auto preferences = [](std::string_view name, std::string_view value) {
        std::string text = journal_bytes(Journal{}).value();
        // Searches for the member together with its default of 0, so it works for preferences that
        // start at zero. For another name find() gives npos and replace() throws, so a misspelt
        // name cannot pass unnoticed as an unchanged journal.
        std::string key = "\"" + std::string(name) + "\":0";
        text.replace(text.find(key), key.size(), "\"" + std::string(name) + "\":" + std::string(value));
        return text;
    };
    const std::string kStorage = "desktop installation: StorageUnavailable";
    const std::string kInvalid = "desktop installation: InvalidRelease";
    struct Case {
        std::string name;
        std::string journal;
        std::string outcome;
    };
    // Limits are tried on both sides where the accepted side matters: 64 records open and 65 do
    // not, 1439 opens and 1440 does not, 1073741824 opens and one more does not. The expected text
    // also pins which of the two problems is reported.
    const std::vector<Case> cases = {
        {"version 0", R"({"version":0,"records":{}})", kStorage},
        {"version 8", R"({"version":8,"records":{}})", kStorage},
        {"no version", R"({"records":{}})", kStorage},
        {"not json", "{", kStorage},
        {"65 records", sixty_five, kStorage},
        {"64 records", sixty_four, "opened"},
        {"scheduleStart 1440", preferences("scheduleStart", "1440"), kInvalid},
        {"scheduleStart 1439", preferences("scheduleStart", "1439"), "opened"},
        {"scheduleEnd 1440", preferences("scheduleEnd", "1440"), kInvalid},
        {"bytesPerSecond 2^30 + 1", preferences("bytesPerSecond", "1073741825"), kInvalid},
        {"bytesPerSecond 2^30", preferences("bytesPerSecond", "1073741824"), "opened"},
        {"a wrong key", journal_bytes(wrong_key).value(), kStorage},
        {"a label of 257 bytes", journal_bytes(long_label).value(), kStorage},
        {"a player id with a space", journal_bytes(bad_player).value(), kStorage},
        {"a public receipt on a private record", journal_bytes(public_private).value(), kStorage},
        {"complete without receipt", journal_bytes(complete_without_receipt).value(), kStorage},
        {"a blank title", journal_bytes(bad_title).value(), kInvalid},
    };
    for (const Case& c : cases) {
        // A journal that opens leaves contents folders for its games, as the 64-record case does.
        // They are removed so that no case starts with the folders of the one before.
        fs::remove_all(data_.path() / "games");
        put_journal(c.journal);
        EXPECT_EQ(refusal(), c.outcome) << c.name;
        // The file is compared for refused journals only, because a start that succeeds may write
        // the journal back. A refused one must keep its exact bytes, so that nothing in it is
        // lost.
        if (c.outcome != "opened") {
            EXPECT_EQ(read_file(journal_path()), c.journal) << c.name;
        }
    }
}

TEST_F(LibraryOpen, LinksInPlaceOfTheJournalOrItsFolderAreRefused) {
    const std::string text = journal_bytes(Journal{}).value();
    // The link's target is a perfectly valid journal. The refusal therefore comes from the link
    // itself and not from what is read through it.
    write_file(data_.path() / "elsewhere" / "journal.json", text);
    fs::create_directories(data_.path() / "library");
    fs::create_symlink(data_.path() / "elsewhere" / "journal.json", journal_path());
    EXPECT_EQ(refusal(), "desktop installation: StorageUnavailable");
    EXPECT_TRUE(fs::is_symlink(journal_path()));

    // remove_all() deletes the link and not the file it points to, so the target is still there
    // for the next step, where the folder is the link instead of the file.
    fs::remove_all(data_.path() / "library");
    fs::create_directory_symlink(data_.path() / "elsewhere", data_.path() / "library");
    EXPECT_EQ(refusal(), "desktop installation: StorageUnavailable");
    // Nothing may be written through the linked folder either: the journal outside keeps its text.
    EXPECT_EQ(read_file(data_.path() / "elsewhere" / "journal.json"), text);

    // Removes just the link. The next call then creates "library" as a real folder, with another
    // folder where the journal file belongs.
    fs::remove(data_.path() / "library");
    fs::create_directories(journal_path());  // a folder named journal.json
    EXPECT_EQ(refusal(), "desktop installation: StorageUnavailable");
}

TEST_F(LibraryOpen, InterruptedWorkAndMissingBuildsComeUpPaused) {
    Journal journal;
    // Six records cover the ways a start can find a game: complete with its build, complete
    // without it, complete in the legacy store, cut off while downloading, cut off while
    // verifying, and failed. Their status afterwards depends on the record and on what lies on the
    // disk.
    Record present = record_of("game-1", Status::complete);
    present.receipt = present.installed = the_receipt("game-1");
    Record gone = record_of("game-2", Status::complete);
    gone.receipt = gone.installed = the_receipt("game-2");
    Record legacy = record_of("game-3", Status::complete);
    legacy.receipt = legacy.installed = the_receipt("game-3");
    legacy.legacy = true;
    Record downloading = record_of("game-4", Status::downloading);
    downloading.receipt = the_receipt("game-4");
    // Set beforehand to show that pausing interrupted work keeps the problem it already had
    // instead of clearing or replacing it.
    downloading.problem = Problem::busy;
    Record verifying = record_of("game-5", Status::verifying);
    Record failed = record_of("game-6", Status::failed);
    for (Record* r : {&present, &gone, &legacy, &downloading, &verifying, &failed}) {
        journal.records[record_key(r->game_id)] = *r;
    }
    put_journal(journal);
    // game-2 gets no files on purpose. Its record claims the same kind of build as game-1, so the
    // absence of the files is the one difference between them.
    put_build(game_content_dir(data_.path(), record_key("game-1")));
    put_build(data_.path() / "content");  // the legacy store holds game-3's build

    auto library = open();
    ASSERT_TRUE(library);
    // Reads through with_state() and returns a pair by value. The reference to the record is used
    // inside the callback alone, so nothing that points into the library's state leaves it.
    auto status = [&](std::string_view game) {
        return (*library)->with_state([&](LibraryState& s) {
            const Record& r = s.journal.records.at(record_key(game));
            return std::pair{r.status, r.problem};
        });
    };
    EXPECT_EQ(status("game-1"), std::pair(Status::complete, std::optional<Problem>{}));
    // A complete record whose build is gone is paused and given storage_unavailable. That pair of
    // values is also what lets a later storage walk take the build back when it returns.
    EXPECT_EQ(status("game-2"), std::pair(Status::paused, std::optional{Problem::storage_unavailable}));
    EXPECT_EQ(status("game-3"), std::pair(Status::complete, std::optional<Problem>{}));
    EXPECT_EQ(status("game-4"), std::pair(Status::paused, std::optional{Problem::busy}));
    // No problem is invented for work that was merely interrupted: it is paused with none.
    EXPECT_EQ(status("game-5"), std::pair(Status::paused, std::optional<Problem>{}));
    EXPECT_EQ(status("game-6"), std::pair(Status::failed, std::optional<Problem>{}));
    // Written back repaired, and every game has its contents folder.
    auto written = read_journal_text(read_file(journal_path()), {}).value();
    // Parsed from the file and not taken from memory, so it proves that the repair was saved and
    // that the next start will not meet the old status again.
    EXPECT_EQ(written.journal.records.at(record_key("game-2")).status, Status::paused);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(fs::is_directory(game_content_dir(data_.path(), record_key("game-" + std::to_string(i)))));
    }
}

TEST_F(LibraryOpen, UpdateHistoryIsPrunedToThirtyRecentEntries) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    Journal journal;
    // game-0 is one minute old, game-1 two minutes, and so on to game-39 at forty minutes. The
    // distinct ages give the entries one definite order.
    for (int i = 0; i < 40; ++i) {
        journal.updates.push_back(UpdateRecord{.game_id = "game-" + std::to_string(i),
                                               .title = "T",
                                               .artwork = std::nullopt,
                                               .updated_at = now - 60'000 * (i + 1),
                                               .trigger = UpdateTrigger::manual,
                                               .size = 1});
    }
    journal.updates.push_back(UpdateRecord{.game_id = "old",
                                           .title = "T",
                                           .artwork = std::nullopt,
                                           .updated_at = now - 31LL * 86'400'000,
                                           .trigger = UpdateTrigger::manual,
                                           .size = 1});
    // The file now starts with the oldest entry and ends with the newest. Keeping the first thirty
    // as they stand in the file would keep the wrong ones; the expected game-0 to game-29 need an
    // order by age, newest first.
    std::reverse(journal.updates.begin(), journal.updates.end());
    put_journal(journal);
    auto library = open();
    ASSERT_TRUE(library);
    const auto& updates = (*library)->snapshot().updates;
    ASSERT_EQ(updates.size(), 30u);
    EXPECT_EQ(updates.front().game_id, "game-0");
    EXPECT_EQ(updates.back().game_id, "game-29");

    // An update entry with an invalid game id is not dropped quietly like the surplus ones above:
    // the whole start is refused.
    Journal bad;
    UpdateRecord odd;
    odd.game_id = "bad id";
    odd.title = "T";
    bad.updates.push_back(odd);
    put_journal(bad);
    EXPECT_EQ(refusal(), "desktop installation: InvalidRelease");
}

TEST_F(LibraryOpen, AJournalThatGrowsPastTheCapWorksInMemoryAsLibraryFull) {
    // Optional members left out of the file are written back as null, so a
    // file just under the cap grows past it; the players are what makes a
    // record large.
    auto player = [](std::size_t p) {
        return "\"player-" + std::to_string(p) +
               R"(":{"lastPlayed":0,"playSeconds":0,"favorite":false,"collections":[")" + std::string(64, 'c') +
               R"("]})";
    };
    // `count` players in every record, one more in the first `extra`.
    auto journal_with = [&](std::size_t count, int extra) {
        std::string players;
        for (std::size_t p = 0; p < count; ++p) players += (p ? "," : "") + player(p);
        std::string text = R"({"version":7,"records":{)";
        for (int i = 0; i < 64; ++i) {
            std::string game = "game-" + std::to_string(i);
            // The additional player gets the number `count`, which is the first one the common
            // list does not use, so no name appears twice. The comma before it is left out when
            // the common list is empty.
            std::string own = players + (i < extra ? (count ? "," : "") + player(count) : "");
            text += (i ? ",\"" : "\"") + record_key(game) + R"(":{"gameId":")" + game +
                    R"(","title":"T","status":"not_installed","priority":0,"players":{)" + own + "}}";
        }
        return text + R"(},"preferences":{"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,)"
                      R"("scheduleStart":0,"scheduleEnd":0,"pauseUpdates":false}})";
    };
    // First finds the most players that all 64 records can hold within the cap.
    std::size_t count = 0;
    while (journal_with(count + 1, 0).size() <= kJournalMaxBytes) ++count;
    // Then fills the rest by giving one more player to as many records as fit. It ends below 64,
    // since 64 extras would equal one more player everywhere, which the loop above found too big.
    // The room left is smaller than one player's entry.
    int extra = 0;
    while (extra < 64 && journal_with(count, extra + 1).size() <= kJournalMaxBytes) ++extra;
    const std::string big = journal_with(count, extra);
    auto loaded = read_journal_text(big, {});
    ASSERT_TRUE(loaded) << "the fixture must be readable";
    auto rewritten = journal_bytes(loaded->journal);
    // The size in the message is read only when the assertion fails, which is exactly when
    // `rewritten` holds a value; on the expected path there is none to read.
    ASSERT_FALSE(rewritten) << big.size() << " grew to " << rewritten->size();
    ASSERT_EQ(rewritten.error(), Problem::library_full);

    put_journal(big);
    auto library = open();
    // A journal that can be read but no longer written does not stop the start. The library works
    // from memory and reports the problem in its snapshot.
    ASSERT_TRUE(library);
    EXPECT_EQ((*library)->snapshot().management_problem, Problem::library_full);
    // The refused write leaves the file as it was, neither cut short nor emptied, so the next
    // start can read it again.
    EXPECT_EQ(read_file(journal_path()), big);
    // Every later save is refused the same way.
    EXPECT_EQ((*library)->with_state([&](LibraryState& s) { return (*library)->save_journal(s); }),
              Problem::library_full);
}

// ---- Storage ----

// Python's own walk of the same folders by the naming rules: content files
// count their length, install folders every plain file below them, links
// nothing; names in `keep` are not reclaimable.
constexpr std::string_view kPythonWalk = R"(
import os, re, stat, sys
root, keep = sys.argv[1], set(sys.argv[2:])
content = re.compile(r'^[0-9a-f]{64}\.(download\.part|download|pck\.part|pck|archive\.part|archive|exe|runtime)$')
install = re.compile(r'^[0-9a-f]{64}(\.game|\.unpack-.*)$')
def tree(path):
    total = 0
    for folder, dirs, files in os.walk(path):
        for name in files + dirs:
            st = os.lstat(os.path.join(folder, name))
            if stat.S_ISREG(st.st_mode):
                total += st.st_size
    return total
folders = [os.path.join(root, 'content')]
games = os.path.join(root, 'games')
folders += [os.path.join(games, key, 'content') for key in sorted(os.listdir(games))]
used = reclaimable = 0
for folder in folders:
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if content.match(name):
            size = os.lstat(path).st_size
        elif install.match(name):
            size = tree(path)
        else:
            continue
        used += size
        if name not in keep:
            reclaimable += size
print(used, reclaimable)
)";

TEST_F(LibraryOpen, StorageFiguresMatchPythonsWalkAndRepairReturnedBuilds) {
    Journal journal;
    Record complete = record_of("game-1", Status::complete);
    complete.receipt = complete.installed = the_receipt("game-1");
    Record returned = record_of("game-2", Status::paused);
    returned.receipt = returned.installed = the_receipt("game-2");
    returned.problem = Problem::storage_unavailable;
    // Copied from the returned build, so the game it names and both releases have to be replaced.
    // What then sets it apart is the problem, and that decides whether the walk may repair it.
    Record other_problem = returned;
    other_problem.game_id = "game-3";
    other_problem.receipt = other_problem.installed = the_receipt("game-3");
    other_problem.problem = Problem::integrity_failed;
    Record download = record_of("game-4", Status::complete);
    download.receipt = download.installed = Installation{from_tree<Download>(fixtures::download("game-4")).value()};
    for (Record* r : {&complete, &returned, &other_problem, &download}) {
        journal.records[record_key(r->game_id)] = *r;
    }
    put_journal(journal);
    const fs::path one = game_content_dir(data_.path(), record_key("game-1"));
    put_build(one);
    // These 5,000 bytes and the 7,000 outside must appear in neither figure. Their sizes are
    // unlike the others, so a wrong total hints at what was counted.
    write_file(one / "notes.txt", std::string(5000, 'n'));  // not content
    write_file(data_.path() / "outside.bin", std::string(7000, 'o'));
    fs::create_symlink(data_.path() / "outside.bin", one / "link-to-outside");
    const fs::path game = game_content_dir(data_.path(), record_key("game-4")) / (hex('b', 64) + ".game");
    write_file(game / "bin" / "game.exe", std::string(1234, 'g'));
    write_file(game / "data" / "deep" / "level.pak", std::string(4321, 'd'));
    fs::create_symlink(data_.path() / "outside.bin", game / "data" / "linked.pak");
    // A link to a folder above itself: a walk that followed it would count the data directory
    // again and come back to the same link.
    fs::create_directory_symlink(data_.path(), game / "loop");
    // Lies in the shared content folder and no record names it. It is still there after the start,
    // and adds its 11 bytes to both figures.
    write_file(data_.path() / "content" / (hex('8', 64) + ".pck"), std::string(11, 'l'));

    auto library = open();
    ASSERT_TRUE(library) << library.error().text();
    // What nobody owns, left after the start's clean-up.
    write_file(one / (hex('9', 64) + ".download"), std::string(3000, 'x'));
    write_file(game.parent_path() / (hex('7', 64) + ".unpack-x1") / "half.bin", std::string(99, 'h'));
    // game-2's build came back after the journal was written.
    put_build(game_content_dir(data_.path(), record_key("game-2")));
    put_build(game_content_dir(data_.path(), record_key("game-3")));
    // Runs the storage walk to its end on the test's own loop. The callback expects no problem;
    // the new figures are read from the snapshot afterwards.
    boost::asio::co_spawn(io_, (*library)->reconcile_storage(),
                          [](std::exception_ptr, std::optional<Problem> p) { EXPECT_EQ(p, std::nullopt); });
    io_.run();
    io_.restart();

    const Storage storage = (*library)->snapshot().storage;
    // The names that the four records own. Names are enough here, without their folders, because
    // no leftover file shares one with an owned build.
    std::vector<std::string> keep = {hex('a', 64) + ".pck", hex('4', 64) + ".archive", hex('b', 64) + ".game"};
    // The script travels in an environment variable that the shell expands inside double quotes.
    // The quotes and dollar signs within it are not interpreted again, so it needs no escaping.
    std::string command = "/usr/bin/python3 -c \"$SCRIPT\" " + data_.path().string();
    for (const auto& k : keep) command += " " + k;
    ::setenv("SCRIPT", std::string(kPythonWalk).c_str(), 1);
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    unsigned long long used = 0, reclaimable = 0;
    // Both numbers must be read before they are compared. If Python fails and prints nothing, the
    // test stops here and does not compare against zeros.
    ASSERT_EQ(std::fscanf(pipe, "%llu %llu", &used, &reclaimable), 2);
    ::pclose(pipe);
    EXPECT_EQ(storage.used_bytes, used);
    EXPECT_EQ(storage.reclaimable_bytes, reclaimable);
    // Worked out by hand as a second check beside Python: three receipt builds of 1,024 bytes, the
    // stray download of 3,000, the unpacked game's 1,234 + 4,321, the half-unpacked 99 and the
    // shared folder's 11 make 11,737. Of these, the 3,110 bytes that no record owns are
    // reclaimable.
    EXPECT_EQ(storage.used_bytes, 3 * 1024 + 3000 + 1234 + 4321 + 99 + 11);
    EXPECT_EQ(storage.reclaimable_bytes, 3000u + 99 + 11);
    EXPECT_GT(storage.available_bytes, 0u);

    auto status = [&](std::string_view id) {
        return (*library)->with_state([&](LibraryState& s) { return s.journal.records.at(record_key(id)).status; });
    };
    // The record was paused with storage_unavailable and its files are back, so the walk makes it
    // complete without a new download.
    EXPECT_EQ(status("game-2"), Status::complete);
    EXPECT_EQ(status("game-3"), Status::paused);  // another problem is never repaired here
}

// An unpack folder with nothing after "unpack-" is counted and cleared like
// any other; a link under that name stops the clean-up before anything goes.
TEST_F(LibraryOpen, BareUnpackFoldersAreCountedAndCleared) {
    Journal journal;
    // The record has no receipt, so nothing in its folder is owned. This is why Python is called
    // below without any names to keep, and why everything counted is also reclaimable.
    journal.records[record_key("game-1")] = record_of("game-1");
    put_journal(journal);
    const fs::path content = game_content_dir(data_.path(), record_key("game-1"));
    const fs::path bare = content / (hex('7', 64) + ".unpack-");
    const fs::path named = content / (hex('7', 64) + ".unpack-x");

    auto library = open();
    ASSERT_TRUE(library) << library.error().text();
    // Left after the start's clean-up.
    write_file(bare / "a" / "half.bin", std::string(123, 'h'));
    write_file(named / "half.bin", std::string(45, 'h'));
    write_file(content / "notes.txt", "kept");
    // Compares the published figures with Python's walk at whatever moment it is called, before
    // and after the clearing. It returns nothing because gtest's ASSERT macros need a void
    // function; a failed one leaves the lambda, not the test.
    auto figures_match_python = [&] {
        ::setenv("SCRIPT", std::string(kPythonWalk).c_str(), 1);
        FILE* pipe = ::popen(("/usr/bin/python3 -c \"$SCRIPT\" " + data_.path().string()).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        unsigned long long used = 0, reclaimable = 0;
        ASSERT_EQ(std::fscanf(pipe, "%llu %llu", &used, &reclaimable), 2);
        ::pclose(pipe);
        const Storage storage = (*library)->snapshot().storage;
        EXPECT_EQ(storage.used_bytes, used);
        EXPECT_EQ(storage.reclaimable_bytes, reclaimable);
    };
    // Sends one ClearCache request and runs the loop until it is done. An exception from the
    // coroutine is thrown again inside the callback, so it comes out of run() and fails the test
    // instead of passing for success.
    auto clear = [&] {
        std::optional<Problem> result;
        boost::asio::co_spawn(io_, manage::handle_management(*library, management::ClearCache{}),
                              [&](std::exception_ptr e, std::optional<Problem> p) {
                                  if (e) std::rethrow_exception(e);
                                  result = p;
                              });
        // The loop ran out of work in an earlier run() and counts as stopped. Without restart()
        // the next run() would return at once and the request would never be handled.
        io_.restart();
        io_.run();
        return result;
    };
    boost::asio::co_spawn(io_, (*library)->reconcile_storage(), boost::asio::detached);
    io_.run();
    figures_match_python();
    EXPECT_EQ((*library)->snapshot().storage.reclaimable_bytes, 123u + 45);

    EXPECT_EQ(clear(), std::nullopt);
    EXPECT_FALSE(fs::exists(bare));
    EXPECT_FALSE(fs::exists(named));
    // Clearing goes by name: a file that does not match the content or install patterns stays,
    // although it lies in the same folder and was never counted.
    EXPECT_TRUE(fs::exists(content / "notes.txt"));
    // Clearing brings the published figures up to date by itself; no separate storage walk is
    // started between the two.
    figures_match_python();
    EXPECT_EQ((*library)->snapshot().storage.used_bytes, 0u);

    // A link of that name: nothing is removed, not even what lies beside it.
    write_file(data_.path() / "elsewhere" / "f", "x");
    // The name is free again because the clearing above removed the real folder.
    fs::create_directory_symlink(data_.path() / "elsewhere", bare);
    write_file(named / "half.bin", std::string(45, 'h'));
    // The link is found before anything is deleted, so the request fails as a whole. The checks
    // below look at the link, at the ordinary unpack folder that could have been removed, and at
    // the file behind the link.
    EXPECT_EQ(clear(), Problem::storage_unavailable);
    EXPECT_TRUE(fs::is_symlink(bare));
    EXPECT_TRUE(fs::exists(named / "half.bin"));
    EXPECT_TRUE(fs::exists(data_.path() / "elsewhere" / "f"));
}

// An unpack killed half-way leaves its folder beside the build: the next
// start removes what no release of the record owns and keeps the rest, and
// unfinished downloads show the bytes their files hold.
TEST_F(LibraryOpen, TheStartRemovesWhatNoRecordOwnsAndShowsTheBytesKept) {
    Journal journal;
    // The releases used here are of two kinds. A Download has one file and unpacks into a folder
    // ending in .game, while a receipt has a pack and a runtime archive. Which leftovers belong to
    // a record depends on the names in its release.
    Record installed = record_of("game-1", Status::complete);
    installed.receipt = installed.installed = Installation{from_tree<Download>(fixtures::download("game-1")).value()};
    Record paused = record_of("game-2", Status::downloading);
    paused.receipt = Installation{from_tree<Download>(fixtures::download("game-2")).value()};
    Record runtime = record_of("game-3", Status::paused);
    runtime.receipt = the_receipt("game-3");
    Record failed = record_of("game-4", Status::failed);
    failed.receipt = the_receipt("game-4");
    for (Record* r : {&installed, &paused, &runtime, &failed}) journal.records[record_key(r->game_id)] = *r;
    put_journal(journal);

    const fs::path one = game_content_dir(data_.path(), record_key("game-1"));
    write_file(one / (hex('b', 64) + ".game") / "bin" / "game.exe", "game");
    // These folders carry the digest of the record's own release and still go: an unpack folder is
    // a work in progress that the next start does not resume, whoever it belonged to.
    for (const std::string suffix : {".unpack-", ".unpack-Ab12cd", ".unpack-retired-7"}) {
        write_file(one / (hex('b', 64) + suffix) / "half.bin", "half");
    }
    // A download part under a digest that the record does not name. game-2 has a part of its own
    // release, which must stay.
    write_file(one / (hex('9', 64) + ".download.part"), "someone else's");
    write_file(one / "notes.txt", "not content");
    write_file(one / "saves" / "slot1", "not content");
    const fs::path two = game_content_dir(data_.path(), record_key("game-2"));
    // 700 bytes of the record's own download. They survive the start and are the figure expected
    // as received below.
    write_file(two / (hex('b', 64) + ".download.part"), std::string(700, 'd'));
    write_file(two / (hex('b', 64) + ".unpack-x") / "half.bin", "half");
    const fs::path three = game_content_dir(data_.path(), record_key("game-3"));
    write_file(three / (hex('4', 64) + ".archive"), std::string(1000, 'r'));
    // The archive is whole and the pack has begun, so the two add up: 1,000 + 10 = 1,010 bytes
    // received.
    write_file(three / (hex('a', 64) + ".pck.part"), std::string(10, 'p'));
    // A link of an install folder's name: that folder is left whole.
    const fs::path four = game_content_dir(data_.path(), record_key("game-4"));
    write_file(four / (hex('4', 64) + ".archive.part"), std::string(300, 'r'));
    // Would be removed in any of the other folders. It stays here because the link beside it stops
    // the work on this game's folder before the first deletion.
    write_file(four / (hex('e', 64) + ".unpack-y") / "half.bin", "half");
    write_file(data_.path() / "elsewhere" / "f", "x");
    fs::create_directory_symlink(data_.path() / "elsewhere", four / (hex('e', 64) + ".game"));

    auto library = open();
    ASSERT_TRUE(library) << library.error().text();
    // The full list of names is compared, so both a leftover that stayed and a file wrongly
    // removed would show. The folder of saves is kept because its name does not match the content
    // patterns.
    EXPECT_EQ(testing::names_in(one), (std::vector<std::string>{hex('b', 64) + ".game", "notes.txt", "saves"}));
    EXPECT_EQ(testing::names_in(two), (std::vector<std::string>{hex('b', 64) + ".download.part"}));
    EXPECT_EQ(testing::names_in(three),
              (std::vector<std::string>{hex('4', 64) + ".archive", hex('a', 64) + ".pck.part"}));
    EXPECT_TRUE(fs::exists(four / (hex('e', 64) + ".unpack-y") / "half.bin"));
    EXPECT_TRUE(fs::exists(data_.path() / "elsewhere" / "f"));
    // The link stops the storage walk too: the start goes on and says so.
    EXPECT_EQ((*library)->snapshot().management_problem, Problem::storage_unavailable);

    // Takes the status from the journal's record and the received bytes from the run state, which
    // is kept apart from the journal. The bytes are therefore not remembered from the last run but
    // found again from the files.
    auto run = [&](std::string_view game) {
        return (*library)->with_state([&](LibraryState& s) {
            const std::string key = record_key(game);
            return std::pair{s.journal.records.at(key).status, s.run_of(key).received};
        });
    };
    EXPECT_EQ(run("game-1"), std::pair(Status::complete, std::uint64_t{0}));  // shown as its total
    EXPECT_EQ(run("game-2"), std::pair(Status::paused, std::uint64_t{700}));
    EXPECT_EQ(run("game-3"), std::pair(Status::paused, std::uint64_t{1010}));  // the archive, then the pack
    // A failed record keeps its status and also shows what its part file holds, so a retry has a
    // starting figure.
    EXPECT_EQ(run("game-4"), std::pair(Status::failed, std::uint64_t{300}));
}

// A repair cut off by the last exit: the installed build it replaces holds
// none of its bytes, only its download's part does, and the storage walk
// that takes a returned build back as complete leaves it alone. A journal
// of a daemon that kept no mark has its unfinished work on the installed
// release taken as the repair it was; a build found missing is not one. A
// repair cut off while it unpacked has its whole archive, one byte short of
// all it needs: nothing was replaced.
TEST_F(LibraryOpen, ARepairCutOffComesUpPausedAsARepairWithOnlyItsDownloadsBytes) {
    auto build = [](std::string_view game) {
        return Installation{from_tree<Download>(fixtures::download(game)).value()};
    };
    // The first five members describe what the last exit left behind, in the journal and on the
    // disk, the next three what the start must make of it. `downloaded` comes last with a default,
    // as most rows leave no whole file.
    struct Case {
        std::string game;
        Status before;
        bool marked;
        std::optional<Problem> problem;
        std::string part;  // the download's part file, when one was left
        Status status;
        bool repair;
        std::uint64_t received;
        bool downloaded = false;  // the download's whole file was left
    };
    // game-4 and game-5 differ only in the mark: both are paused with storage_unavailable and have
    // their folder, but the marked one stays a repair while the other is a returned build and
    // becomes complete. game-2, game-3 and game-9 carry no mark and are recognised as repairs.
    // game-6 is complete, so its mark is dropped.
    const Case cases[] = {
        {"game-1", Status::downloading, true, std::nullopt, std::string(700, 'd'), Status::paused, true, 700},
        {"game-2", Status::downloading, false, std::nullopt, "", Status::paused, true, 0},
        {"game-3", Status::failed, false, Problem::integrity_failed, std::string(10, 'd'), Status::failed, true, 10},
        {"game-4", Status::paused, true, Problem::storage_unavailable, "", Status::paused, true, 0},
        {"game-5", Status::paused, false, Problem::storage_unavailable, "", Status::complete, false, 0},
        {"game-6", Status::complete, true, std::nullopt, "", Status::complete, false, 0},
        {"game-8", Status::verifying, true, std::nullopt, "", Status::paused, true, 2047, true},
        {"game-9", Status::paused, false, std::nullopt, "", Status::paused, true, 2047, true},
        {"game-a", Status::failed, true, Problem::storage_unavailable, "", Status::failed, true, 2047, true},
    };
    Journal journal;
    for (const Case& c : cases) {
        Record record = record_of(c.game, c.before);
        // The wanted release and the installed one are the same in all these records. That
        // equality is what makes unfinished work on them a repair and not an update.
        record.receipt = record.installed = build(c.game);
        record.repair = c.marked;
        record.problem = c.problem;
        journal.records[record_key(c.game)] = record;
        const fs::path content = game_content_dir(data_.path(), record_key(c.game));
        // The installed folder is present in all rows, even where nothing was downloaded. Its
        // bytes must not appear in the received figure, which is why game-2 and game-4 expect 0.
        write_file(content / (hex('b', 64) + ".game") / "game.exe", "damaged");
        if (!c.part.empty()) write_file(content / (hex('b', 64) + ".download.part"), c.part);
        // The whole archive of 2,048 bytes. Such rows expect 2,047 received: the last byte is held
        // back because the build has not been replaced yet, and a full count would look finished.
        if (c.downloaded) write_file(content / (hex('b', 64) + ".download"), std::string(2048, 'd'));
    }
    // Nothing installed: nothing to repair.
    Record uninstalled = record_of("game-7", Status::paused);
    uninstalled.receipt = build("game-7");
    // The mark is set although there is no installed release, so the start has to take it away.
    uninstalled.repair = true;
    journal.records[record_key("game-7")] = uninstalled;
    put_journal(journal);

    auto library = open();
    ASSERT_TRUE(library) << library.error().text();
    // The file is read once after the start, and each row is checked against it as well as against
    // the state in memory: the mark has to be settled in both.
    auto written = read_journal_text(read_file(journal_path()), {}).value();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        const std::string key = record_key(c.game);
        (*library)->with_state([&](LibraryState& s) {
            const Record& r = s.journal.records.at(key);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.repair, c.repair);
            // A complete record is skipped here, as its received bytes are not tracked as
            // progress; the zeros in those rows are placeholders.
            if (r.status != Status::complete) {
                EXPECT_EQ(s.run_of(key).received, c.received);
            }
        });
        EXPECT_EQ(written.journal.records.at(key).repair, c.repair);
    }
    EXPECT_FALSE(written.journal.records.at(record_key("game-7")).repair);
}

TEST(TreeSize, LinksCountNothingAndDeepTreesAreRefused) {
    testing::TempDir dir;
    write_file(dir.path() / "a" / "one", std::string(10, '1'));
    fs::create_symlink(dir.path() / "a" / "one", dir.path() / "a" / "link");
    // The link beside the file points to the same ten bytes. Following it would give 20.
    EXPECT_EQ(tree_size(dir.path() / "a"), 10u);
    // The rule holds for the starting path too: a link passed in directly counts as nothing, while
    // the plain file in the next check counts its own length.
    EXPECT_EQ(tree_size(dir.path() / "a" / "link"), 0u);
    EXPECT_EQ(tree_size(dir.path() / "a" / "one"), 10u);
    // A path that does not exist is an error and not a size of zero, so a caller cannot mistake a
    // vanished folder for an empty one.
    EXPECT_EQ(tree_size(dir.path() / "missing").error(), Problem::storage_unavailable);
    fs::path deep = dir.path() / "deep";
    // "deep" itself is the first level and the loop adds 63, which makes 64 folders, the deepest
    // tree accepted. One more folder, added below, turns the size into an error instead of a
    // partial total.
    for (int i = 0; i < 63; ++i) deep /= "d";
    write_file(deep / "f", "x");
    EXPECT_EQ(tree_size(dir.path() / "deep"), 1u);  // 64 levels
    write_file(deep / "d" / "f", "x");
    EXPECT_EQ(tree_size(dir.path() / "deep").error(), Problem::storage_unavailable);
    // Plain unsigned addition would wrap round to 3 here. Stopping at the maximum keeps a huge
    // total from turning into a small one.
    EXPECT_EQ(saturating_add(UINT64_MAX - 1, 5), UINT64_MAX);
}

// ---- The older per-player journal ----

std::string player_entry(std::string_view player, std::string_view game, std::string_view status,
                         std::string_view members) {
    return R"({"player":")" + std::string(player) + R"(","gameId":")" + std::string(game) + R"(","title":"T of )" +
           std::string(player) + R"(","artwork":null,"status":")" + std::string(status) + "\"," + std::string(members) +
           "}";
}

// Puts the entries into a version 3 journal. They pass through a map, so the file has them in key
// order whatever order the test lists them in, and a repeated key keeps its last entry. `location`
// is raw JSON: null, or a string with its quotes.
std::string version_three(const std::vector<std::pair<std::string, std::string>>& entries,
                          std::string_view location = "null") {
    std::map<std::string, std::string> filed;
    for (const auto& [key, entry] : entries) filed[key] = entry;
    std::string text = R"({"version":3,"records":{)";
    bool first = true;
    for (const auto& [key, entry] : filed) {
        text += (first ? "\"" : ",\"") + key + "\":" + entry;
        first = false;
    }
    return text +
           R"(},"preferences":{"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,)"
           R"("scheduleStart":0,"scheduleEnd":0,"pauseUpdates":false},"location":)" +
           std::string(location) + "}";
}

class Migration : public LibraryOpen {
protected:
    // Two players of game-1, only the second with its build in its folder.
    void SetUp() override {
        // The same fixture serves as the wanted and the installed release, for both players. The
        // merge therefore cannot choose between them by release, only by what else the entries and
        // their folders hold.
        installed_ = R"("receipt":)" + receipt() + R"(,"installed":)" + receipt();
        // a_ and b_ are the old keys, made from player and game together; fresh_ is the key of the
        // game alone, where both entries must end up.
        a_ = player_record_key("player-a", "game-1");
        b_ = player_record_key("player-b", "game-1");
        fresh_ = record_key("game-1");
        // The priorities 7 and 2 differ so that the merged record shows which entry led. A test
        // that needs another journal writes over this one before it opens the library.
        put_journal(version_three(
            {{a_, player_entry("player-a", "game-1", "paused", installed_ + R"(,"priority":7)")},
             {b_, player_entry("player-b", "game-1", "complete", installed_ + R"(,"priority":2,"favorite":true)")}}));
        write_file(game_content_dir(data_.path(), a_) / (hex('a', 64) + ".pck.part"), "partial");
        put_build(game_content_dir(data_.path(), b_));
    }
    std::string installed_, a_, b_, fresh_;
};

TEST_F(Migration, TheFoundBuildBecomesTheGamesFolderAndTheOthersAreEmptied) {
    auto library = open();
    ASSERT_TRUE(library);
    auto written = read_journal_text(read_file(journal_path()), {}).value();
    EXPECT_EQ(written.journal.version, kJournalVersion);
    // Two entries for one game become one record, filed under the game's own key.
    ASSERT_EQ(written.journal.records.size(), 1u);
    const Record& record = written.journal.records.at(fresh_);
    // Title, status and priority come from player-b, whose build was found on the disk, although
    // player-a has the higher priority number. Neither player is lost: both stay in the record
    // with their personal details.
    EXPECT_EQ(record.title, "T of player-b");
    EXPECT_EQ(record.status, Status::complete);
    EXPECT_EQ(record.priority, 2);
    EXPECT_EQ(record.players.size(), 2u);
    EXPECT_TRUE(record.players.at("player-b").favorite);
    // Opens the new folder and checks it against the installed release, so the build has really
    // arrived there and is not merely recorded as complete.
    auto contents = open_game_content(data_.path(), fresh_, std::make_shared<Volumes>()).value();
    EXPECT_TRUE(acquisition::has_downloaded_build(contents, *record.installed));
    EXPECT_FALSE(fs::exists(game_content_dir(data_.path(), a_)));
    EXPECT_FALSE(fs::exists(game_content_dir(data_.path(), b_)));
}

TEST_F(Migration, AGameFolderThatHoldsFilesGetsTheBuildBeforeTheOldOnesAreEmptied) {
    // A stale file of the new key's folder: the old folder cannot take its
    // place, and emptying it must not lose the only copy of the build.
    write_file(game_content_dir(data_.path(), fresh_) / (hex('e', 64) + ".download"), "stale");
    // Has the name of the real pack but 5 bytes instead of 24. Accepting a file because its name
    // is already present would leave a broken build, so it has to be replaced before the old
    // folder goes.
    write_file(game_content_dir(data_.path(), fresh_) / (hex('a', 64) + ".pck"), "short");
    auto library = open();
    ASSERT_TRUE(library);
    // Copied out of the state, so the record can still be examined after with_state() has
    // returned.
    const Record record = (*library)->with_state([&](LibraryState& s) { return s.journal.records.at(fresh_); });
    EXPECT_EQ(record.status, Status::complete);
    auto contents = open_game_content(data_.path(), fresh_, std::make_shared<Volumes>()).value();
    EXPECT_TRUE(acquisition::has_downloaded_build(contents, *record.installed));
    EXPECT_FALSE(fs::exists(game_content_dir(data_.path(), b_)));
}

TEST_F(Migration, AnUnusableLocationMergesButTouchesNoFolder) {
    // The same two players as before, now with a relative path as the location. It cannot be used
    // as a root, yet it does not stop the start.
    put_journal(version_three({{a_, player_entry("player-a", "game-1", "paused", installed_ + R"(,"priority":7)")},
                               {b_, player_entry("player-b", "game-1", "complete", installed_ + R"(,"priority":2)")}},
                              R"("relative/games")"));
    auto library = open();
    ASSERT_TRUE(library);
    // Both old folders keep their files. With no usable root the merge happens in the journal
    // alone, and nothing is moved or deleted that could not be looked up again.
    EXPECT_TRUE(fs::exists(game_content_dir(data_.path(), a_) / (hex('a', 64) + ".pck.part")));
    EXPECT_TRUE(fs::exists(game_content_dir(data_.path(), b_) / (hex('a', 64) + ".pck")));
    // No build is found without a root: the first entry with an installed
    // release ranks first, and its build is missing.
    auto record = (*library)->with_state([&](LibraryState& s) { return s.journal.records.at(fresh_); });
    EXPECT_EQ(record.players.size(), 2u);
    EXPECT_EQ(record.priority, 2);
}

TEST_F(Migration, AWronglyFiledEntryStopsTheStart) {
    // The key is made for game-2 while the entry inside says game-1. As with the current journal,
    // the key must follow from the entry, and the migration neither refiles it nor rewrites the
    // file.
    const std::string text = version_three(
        {{player_record_key("player-a", "game-2"), player_entry("player-a", "game-1", "paused", installed_)}});
    put_journal(text);
    EXPECT_EQ(refusal(), "desktop installation: StorageUnavailable");
    EXPECT_EQ(read_file(journal_path()), text);
}

// ---- Following the account ----

protocol::Response account(auth::AccountStatus status, std::optional<std::string> player, std::uint64_t revision) {
    auth::Account value;
    value.revision = revision;
    value.status = status;
    if (player) value.player = auth::account::Player{*player, "Name", "handle"};
    return protocol::response::Account{.account = value};
}

TEST_F(LibraryOpen, TheSignedInPlayerIsFollowedAndItsChangeStopsTheTasks) {
    Journal journal;
    Record shared = record_of("game-1");
    // record_of() has already put player-a into both games, so player-a owns two and player-b just
    // this one. The item counts below tell whose games are shown.
    shared.players["player-b"] = Personal{.last_played = 5, .play_seconds = 6, .favorite = true, .collections = {"x"}};
    journal.records[record_key("game-1")] = shared;
    journal.records[record_key("game-2")] = record_of("game-2");
    put_journal(journal);
    auto library = open().value();
    runtime::Watch<protocol::Response> channel(account(auth::AccountStatus::signed_out, std::nullopt, 0));
    runtime::Watch<std::optional<std::string>> restoring(std::nullopt);
    boost::asio::co_spawn(io_, follow_account_task(channel.subscribe(), restoring.subscribe(), library),
                          boost::asio::detached);
    // poll() runs what is ready and returns. The follower waits for the next account for as long
    // as it lives, so run() would not come back.
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, std::nullopt);
    // The journal holds two games, but without a player none of them is shown.
    EXPECT_TRUE(library->snapshot().items.empty());
    const auto quiet = library->snapshot().revision;

    auto stop = std::make_shared<runtime::Watch<bool>>(false);
    // A task entry made by hand, with the stop signal that the test keeps a hold of. Whether the
    // change of player reached the task can then be read from the signal.
    library->with_state([&](LibraryState& s) { s.tasks[record_key("game-1")] = TaskEntry{stop, nullptr}; });
    channel.publish(account(auth::AccountStatus::signed_in, "player-a", 1));
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, "player-a");
    EXPECT_EQ(library->snapshot().items.size(), 2u);
    EXPECT_TRUE(stop->current());

    // The same player under a new revision, or another status that is not
    // signed in after signing out: nothing changes.
    const auto signed_in = library->snapshot().revision;
    channel.publish(account(auth::AccountStatus::signed_in, "player-a", 2));
    io_.poll();
    EXPECT_EQ(library->snapshot().revision, signed_in);

    channel.publish(account(auth::AccountStatus::signed_in, "player-b", 3));
    io_.poll();
    // The same journal seen by another player: one game instead of two, with player-b's own
    // collections and favourite mark.
    ASSERT_EQ(library->snapshot().items.size(), 1u);
    EXPECT_EQ(library->snapshot().items[0].collections, std::vector<std::string>{"x"});
    EXPECT_TRUE(library->snapshot().items[0].favorite);

    // Leaving "signed_in" already counts as signed out.
    channel.publish(account(auth::AccountStatus::signing_out, "player-b", 4));
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, std::nullopt);
    EXPECT_TRUE(library->snapshot().items.empty());
    const auto out = library->snapshot().revision;
    channel.publish(account(auth::AccountStatus::signed_out, std::nullopt, 5));
    io_.poll();
    EXPECT_EQ(library->snapshot().revision, out);
    EXPECT_GT(out, quiet);
}

TEST_F(LibraryOpen, ThePlayerBeingRestoredIsTheLibrarysUntilTheRestoreEnds) {
    Journal journal;
    journal.records[record_key("game-1")] = record_of("game-1");
    put_journal(journal);
    auto library = open().value();
    runtime::Watch<protocol::Response> channel(account(auth::AccountStatus::restoring, std::nullopt, 1));
    runtime::Watch<std::optional<std::string>> restoring(std::nullopt);
    boost::asio::co_spawn(io_, follow_account_task(channel.subscribe(), restoring.subscribe(), library),
                          boost::asio::detached);
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, std::nullopt);

    // The stored credentials name the player: their games show while the
    // platform cannot be reached, and the account names nobody.
    restoring.publish("player-a");
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, "player-a");
    ASSERT_EQ(library->snapshot().items.size(), 1u);
    // A new restoring account that names nobody does not undo the player taken from the stored
    // credentials.
    channel.publish(account(auth::AccountStatus::restoring, std::nullopt, 2));
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, "player-a");

    // The restore brings them back: no task stopped, nothing published.
    auto stop = std::make_shared<runtime::Watch<bool>>(false);
    library->with_state([&](LibraryState& s) { s.tasks[record_key("game-1")] = TaskEntry{stop, nullptr}; });
    const auto restoring_revision = library->snapshot().revision;
    // Both channels are published before the loop is polled, so the follower sees the player
    // signed in by the time the restored name is withdrawn. With neither source naming player-a in
    // between, the library would belong to nobody for a moment and its tasks would be stopped.
    channel.publish(account(auth::AccountStatus::signed_in, "player-a", 3));
    restoring.publish(std::nullopt);
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, "player-a");
    EXPECT_EQ(library->snapshot().revision, restoring_revision);
    EXPECT_FALSE(stop->current());

    // A restore that ends without a session leaves the library nobody's.
    channel.publish(account(auth::AccountStatus::restoring, std::nullopt, 4));
    restoring.publish("player-a");
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, "player-a");
    restoring.publish(std::nullopt);
    channel.publish(account(auth::AccountStatus::error, std::nullopt, 5));
    io_.poll();
    EXPECT_EQ(library->snapshot().player_id, std::nullopt);
    EXPECT_TRUE(library->snapshot().items.empty());
    // The very signal that stayed quiet through the successful restore. Losing the player fires
    // it, as a change of player does.
    EXPECT_TRUE(stop->current());
}

TEST_F(LibraryOpen, SigningOutStopsRunningGamesAndWaitsForTheLibraryToChange) {
    auto library = open().value();
    auto started = std::chrono::steady_clock::now();
    boost::asio::co_spawn(io_, handle_sign_out(library), boost::asio::detached);
    io_.run();
    io_.restart();
    // With no running game there is nothing to wait for; the bound is far below the five seconds
    // that a stubborn game may take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));  // nothing runs

    auto stop = std::make_shared<runtime::Watch<bool>>(false);
    auto idle_stop = std::make_shared<runtime::Watch<bool>>(false);
    // "a" has a running launch beside its task, "b" a task alone. Signing out has to tell them
    // apart by the launch phase, not by the existence of a task.
    library->with_state([&](LibraryState& s) {
        s.run["a"].launch = LaunchPhase::running;
        s.tasks["a"] = TaskEntry{stop, nullptr};
        s.tasks["b"] = TaskEntry{idle_stop, nullptr};
    });
    bool ended = false;
    boost::asio::co_spawn(io_, handle_sign_out(library), [&](std::exception_ptr) { ended = true; });
    // Lets the handler send its stop and begin to wait. The test then changes the state step by
    // step between polls.
    io_.poll();
    EXPECT_TRUE(stop->current());
    EXPECT_FALSE(idle_stop->current());  // an install is not a running game
    EXPECT_FALSE(ended);
    // A change while the game still runs is not its end.
    library->with_state([&](LibraryState& s) { library->note_change(s); });
    io_.poll();
    EXPECT_FALSE(ended);
    // The game's task ends and says so through the library.
    library->with_state([&](LibraryState& s) {
        s.run["a"].launch = LaunchPhase::idle;
        library->note_change(s);
    });
    io_.run();
    EXPECT_TRUE(ended);
}

TEST_F(LibraryOpen, SigningOutWaitsForTheLastGameThroughOtherChangesAndFiveSecondsAtMost) {
    auto library = open().value();
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> ends_after;  // none: it ignores its stop
        // The bounds leave room on both sides for a slow machine. A game that ends after 1,000 ms
        // is noticed at the next tick, so about 1,100 ms fits 900 to 3,000; one that never ends
        // gives about 5,000 ms, within 4,900 to 7,000.
        std::chrono::milliseconds at_least;
        std::chrono::milliseconds below;
    } cases[] = {
        {"ends a second after its stop", std::chrono::milliseconds(1000), std::chrono::milliseconds(900),
         std::chrono::milliseconds(3000)},
        {"ignores its stop", std::nullopt, std::chrono::milliseconds(4900), std::chrono::milliseconds(7000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run() of the case before ended with no work left, which stops the loop until it is
        // restarted.
        io_.restart();
        auto stop = std::make_shared<runtime::Watch<bool>>(false);
        library->with_state([&](LibraryState& s) {
            s.run["a"].launch = LaunchPhase::running;
            s.tasks["a"] = TaskEntry{stop, nullptr};
        });
        const auto started = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::duration> took;
        boost::asio::co_spawn(io_, handle_sign_out(library),
                              [&](std::exception_ptr) { took = std::chrono::steady_clock::now() - started; });
        // Another entry publishes its progress every 100 ms meanwhile.
        boost::asio::steady_timer tick(io_);
        // Arms itself again after each tick and captures the locals by reference. That holds
        // because run() below returns after the last tick, while they all still exist. The steady
        // changes also show that the five seconds are counted from the sign-out and do not begin
        // again with each change.
        std::function<void()> progress = [&] {
            tick.expires_after(std::chrono::milliseconds(100));
            tick.async_wait([&](boost::system::error_code ec) {
                // Ends the chain of ticks once the sign-out is done. Without it there would always
                // be another timer pending and run() would not return.
                if (ec || took) return;
                library->with_state([&](LibraryState& s) {
                    // The first tick at or after the given time plays the part of the game's task
                    // ending. Without such a time the launch stays running, and only the limit can
                    // end the wait.
                    if (c.ends_after && std::chrono::steady_clock::now() - started >= *c.ends_after)
                        s.run["a"].launch = LaunchPhase::idle;
                    library->note_change(s);
                });
                progress();
            });
        };
        progress();
        io_.run();
        ASSERT_TRUE(took.has_value());
        // The stop is sent in both cases, whether the game heeds it or not; the measured time
        // shows how long the handler then waited.
        EXPECT_TRUE(stop->current());
        EXPECT_GE(*took, c.at_least);
        EXPECT_LT(*took, c.below);
        // The library is shared by the cases, and the second one leaves its game marked as
        // running. The state is put back so that no case inherits a launch or an already fired
        // signal.
        library->with_state([&](LibraryState& s) {
            s.run["a"].launch = LaunchPhase::idle;
            s.tasks.erase("a");
        });
    }
}

// The underscores go and each word gets a capital: storage_unavailable becomes StorageUnavailable,
// placed after a fixed prefix. The refusal checks above compare against this exact text, so a
// change to the wording or to a problem's name reaches them as well.
TEST(InstallationError, TextNamesTheProblemInUpperCamelCase) {
    EXPECT_EQ(InstallationError{Problem::storage_unavailable}.text(), "desktop installation: StorageUnavailable");
    EXPECT_EQ(InstallationError{Problem::invalid_release}.text(), "desktop installation: InvalidRelease");
    EXPECT_EQ(upper_camel_name(Problem::sign_in_required), "SignInRequired");
    EXPECT_EQ(upper_camel_name(Problem::launch_failed), "LaunchFailed");
    EXPECT_EQ(upper_camel_name(Problem::busy), "Busy");
}

}  // namespace
}  // namespace vantor::library
