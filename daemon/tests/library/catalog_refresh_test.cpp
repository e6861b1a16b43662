// Library titles and artwork refreshed from catalogue games on a real
// library: what changes, what is left alone, and a failed save undone.

#include "library/catalog_refresh.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <fstream>
#include <sstream>

#include "catalog/records.h"
#include "library/library.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;

// Both paths lie under the store's games prefix, so the refresh accepts either one. They differ
// only in the file name, which lets a test tell which picture was taken.
constexpr std::string_view kArt = "/v1/store/games/game-1/art.png";
constexpr std::string_view kTall = "/v1/store/games/game-1/tall.png";

// A file that cannot be opened reads as an empty string, so a missing journal shows up as a failed
// search for the expected text and not as an error here.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Leaves art.capsule_tall unset. Without the third argument the game therefore has no picture at
// all, which is how a test asks for the record's artwork to be cleared.
catalog::Game game(std::string id, std::string title, std::optional<std::string> artwork = std::nullopt) {
    catalog::Game g;
    g.id = std::move(id);
    g.title = std::move(title);
    g.artwork = std::move(artwork);
    return g;
}

// Each test starts from a journal on disk that a real library has read, and then swaps in a writer
// that counts saves and can refuse them. Tests compare three things after a refresh: the records
// in memory, the number of saves and the published revision.
class CatalogRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        Journal journal;
        // The old values are built from the id, as in "Old game-1", and match nothing the tests
        // send, so a value left alone can be told from one written again.
        for (std::string id : {"game-1", "game-2"}) {
            Record record;
            record.game_id = id;
            record.title = "Old " + id;
            record.artwork = "/v1/store/games/" + id + "/old.png";
            journal.records[record_key(id)] = record;
        }
        Record version;
        version.game_id = "game-1";
        version.private_release_id = "rel_1";
        version.private_version_label = "Beta";
        version.title = "Private build";
        // The release id is part of the key, so this record sits beside the public game-1 and does
        // not replace it.
        journal.records[record_key("game-1", "rel_1")] = version;
        fs::create_directories(data_.path() / "library");
        // The unnamed stream closes at the end of the statement, so the whole journal is in the
        // file before the library opens it.
        std::ofstream(journal_path()) << journal_bytes(journal).value();
        library_ = Library::open_library(data_.path(), nullptr, io_.get_executor()).value();
        // Set after the library has opened, so saves_ counts only what the tests cause.
        library_->set_journal_writer([this](const fs::path& path, std::string_view bytes) {
            // Counted before the failure is decided: a refused save is an attempt too.
            ++saves_;
            if (fail_saves_) return std::expected<void, Problem>(std::unexpected(Problem::storage_unavailable));
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            return std::expected<void, Problem>();
        });
    }
    fs::path journal_path() const { return data_.path() / "library" / "journal.json"; }
    std::uint64_t revision() const { return library_->snapshot().revision; }
    // Gives a copy, so a test can hold it across a later refresh. A key that is not there makes
    // at() throw, which fails the test.
    Record record(std::string_view id, std::optional<std::string_view> release = std::nullopt) {
        return library_->with_state([&](LibraryState& s) { return s.journal.records.at(record_key(id, release)); });
    }

    testing::TempDir data_;
    boost::asio::io_context io_;
    std::shared_ptr<Library> library_;
    int saves_ = 0;
    bool fail_saves_ = false;
};

TEST_F(CatalogRefresh, ChangedGamesAreSavedOnceAndPublished) {
    catalog::Page page;
    page.items.push_back(game("game-1", "Game One", std::string(kArt)));
    page.items.back().art.capsule_tall = catalog::Art{.path = std::string(kTall)};
    page.items.push_back(game("game-2", "Game Two"));
    page.items.push_back(game("game-9", "Not in the library"));
    const auto before = revision();
    refresh_catalog_entries(*library_, page);

    EXPECT_EQ(saves_, 1);
    EXPECT_GT(revision(), before);
    // The tall capsule wins over the plain artwork; no picture clears it.
    EXPECT_EQ(record("game-1").title, "Game One");
    EXPECT_EQ(record("game-1").artwork, kTall);
    EXPECT_EQ(record("game-2").title, "Game Two");
    EXPECT_EQ(record("game-2").artwork, std::nullopt);
    const std::string saved = read_file(journal_path());
    EXPECT_NE(saved.find(R"("title":"Game One")"), std::string::npos);
    EXPECT_NE(saved.find(kTall), std::string::npos);
    // A private version keeps the title it was installed under.
    EXPECT_EQ(record("game-1", "rel_1").title, "Private build");
    // Still the three records of the set-up: game-9 was on the page but was not added.
    EXPECT_EQ(library_->with_state([](LibraryState& s) { return s.journal.records.size(); }), 3u);

    // The same values again: nothing to save or publish.
    const auto after = revision();
    // All values now equal the records, so this call must find no change. The empty span after it
    // is the same case with no games to compare.
    refresh_catalog_entries(*library_, page);
    refresh_catalog_entries(*library_, std::span<const catalog::Game>());
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(revision(), after);
}

TEST_F(CatalogRefresh, GamesThatFailTheEntryChecksAreSkipped) {
    // In turn: a blank title, one character over the limit of 256, a control character, a path
    // outside the store's prefix, a full address that merely contains that prefix, and an id with
    // a dot.
    const std::vector<catalog::Game> refused = {
        game("game-1", "   "),
        game("game-1", std::string(257, 't')),
        game("game-1", "Tab\there"),
        game("game-1", "Game One", "/elsewhere/art.png"),
        game("game-1", "Game One", "https://cdn.example/v1/store/games/x.png"),
        game("game.1", "Game One"),
    };
    const auto before = revision();
    refresh_catalog_entries(*library_, refused);
    EXPECT_EQ(saves_, 0);
    EXPECT_EQ(revision(), before);
    EXPECT_EQ(record("game-1").title, "Old game-1");

    // A bad tall capsule is not replaced by the plain artwork: the game is
    // skipped.
    catalog::Game tall = game("game-1", "Game One", std::string(kArt));
    // The valid kArt stays in place beside the bad path, so a fallback to it would be seen as a
    // save.
    tall.art.capsule_tall = catalog::Art{.path = "not/a/store/path.png"};
    refresh_catalog_entries(*library_, tall);
    EXPECT_EQ(saves_, 0);
    // The limits themselves pass.
    refresh_catalog_entries(*library_, game("game-1", std::string(256, 't'), std::string(kArt)));
    EXPECT_EQ(record("game-1").title, std::string(256, 't'));
}

TEST_F(CatalogRefresh, AFailedSaveRestoresTheOldValuesAndPublishesNothing) {
    fail_saves_ = true;
    // game-1 comes twice, so undoing has to reach the title from before the first change: "Old
    // game-1", not "First". When the save succeeds, the later entry wins and the title is
    // "Second".
    const std::vector<catalog::Game> games = {game("game-1", "First"), game("game-2", "Game Two"),
                                              game("game-1", "Second", std::string(kArt))};
    const auto before = revision();
    refresh_catalog_entries(*library_, games);
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(revision(), before);
    EXPECT_EQ(record("game-1").title, "Old game-1");
    EXPECT_EQ(record("game-1").artwork, "/v1/store/games/game-1/old.png");
    EXPECT_EQ(record("game-2").title, "Old game-2");

    // The next read that saves carries the change.
    fail_saves_ = false;
    // This works only because the failed call put the old values back. Had the new ones stayed in
    // memory, the same games would count as unchanged and would not be saved.
    refresh_catalog_entries(*library_, games);
    EXPECT_EQ(record("game-1").title, "Second");
    EXPECT_GT(revision(), before);
}

TEST_F(CatalogRefresh, NothingWhileTheLibraryCloses) {
    // Only the flag is set, not a full close, so the records can still be read afterwards.
    library_->with_state([](LibraryState& s) { s.closing = true; });
    refresh_catalog_entries(*library_, game("game-1", "Game One"));
    EXPECT_EQ(saves_, 0);
    EXPECT_EQ(record("game-1").title, "Old game-1");
}

}  // namespace
}  // namespace vantor::library
