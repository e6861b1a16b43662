/*
 * Checks how a player's decision journal is located and read, using real files in a temporary data
 * folder. The helpers build journal text by hand, so a test can store bytes that no proper writer
 * would produce, then call load_decisions and compare the result. A missing file counts as a new,
 * empty journal, while one that breaks a rule on content, size or file type gives
 * storage_unavailable. The expected file name is worked out with the sha256sum tool, independently
 * of the code being tested.
 */
#include "game_checkout/decision_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::game_checkout {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds one decision as raw JSON for game "g-1". Nothing is escaped or checked, and rest is
// pasted in as it stands, which lets a test add unknown fields or bad values.
std::string decision(std::string_view request = "r-1", std::string_view rest = R"("version":1,"decision":"accept")") {
    return R"({"gameId":"g-1","requestId":")" + std::string(request) + R"(",)" + std::string(rest) + "}";
}

// Joins ready-made decisions into a journal; the comma goes before each one but the first. With no
// decisions and version 1 it gives {"version":1,"player":"player-1","decisions":[]} for that
// player.
std::string journal_text(std::string_view player, std::vector<std::string> decisions, int version = 1) {
    std::string text =
        R"({"version":)" + std::to_string(version) + R"(,"player":")" + std::string(player) + R"(","decisions":[)";
    for (std::size_t i = 0; i < decisions.size(); ++i) text += (i ? "," : "") + decisions[i];
    return text + "]}";
}

class DecisionJournal : public ::testing::Test {
protected:
    fs::path file() const { return data.path() / "game-checkout" / (sha256_hex("player-1") + ".json"); }
    // Replaces the whole file, since opening the stream truncates it, so cases run in a loop don't
    // mix.
    void store(std::string_view bytes) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    // The text goes into the file without a newline, which would change the digest. sha256sum
    // prints 64 hex digits followed by the file name, so the first 64 characters are the digest.
    static std::string sha256_hex(const std::string& text) {
        TempDir dir;
        std::ofstream(dir.path() / "key", std::ios::binary) << text;
        return shell_output("sha256sum " + shell_quote((dir.path() / "key").string())).substr(0, 64);
    }
    TempDir data;
};

TEST_F(DecisionJournal, MissingFileIsANewJournalAndWritesNothing) {
    auto journal = load_decisions(data.path(), "player-1");
    ASSERT_TRUE(journal);
    EXPECT_EQ(*journal, (consent::Journal{.version = 1, .player = "player-1", .decisions = {}}));
    struct stat st {};
    // Loading does create the folder, closed to other users, but not the journal file.
    ASSERT_EQ(::lstat((data.path() / "game-checkout").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(DecisionJournal, NamedBySha256sumOfThePlayer) {
    auto path = decisions_path(data.path(), "player-1");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, file());
}

TEST_F(DecisionJournal, ReadsDecisionsInStoredOrder) {
    // Three accepted spellings of a decision: an object with a plain verdict, an object whose
    // verdict is {"accept":null}, and an array holding the values in field order. A null
    // confirmedVersion reads the same as a missing one, and whitespace after the journal is
    // allowed.
    store(
        journal_text("player-1", {decision("r-1", R"("version":3,"decision":"decline","confirmedVersion":4)"),
                                  decision("r-2", R"("version":1,"decision":{"accept":null},"confirmedVersion":null)"),
                                  R"(["g-2","r-3",7,"accept",null])"}) +
        " \n\t");
    auto journal = load_decisions(data.path(), "player-1");
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->decisions.size(), 3u);
    EXPECT_EQ(journal->decisions[0], (consent::Decision{"g-1", "r-1", 3, consent::Verdict::decline, 4}));
    EXPECT_EQ(journal->decisions[1], (consent::Decision{"g-1", "r-2", 1, consent::Verdict::accept, std::nullopt}));
    EXPECT_EQ(journal->decisions[2], (consent::Decision{"g-2", "r-3", 7, consent::Verdict::accept, std::nullopt}));
}

TEST_F(DecisionJournal, SixtyFourDecisionsReadAndSixtyFiveDoNot) {
    // All 64 copies are identical, so repeated request ids are no reason to refuse a journal; only
    // the 65th entry is.
    store(journal_text("player-1", std::vector<std::string>(64, decision())));
    auto journal = load_decisions(data.path(), "player-1");
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->decisions.size(), 64u);
    store(journal_text("player-1", std::vector<std::string>(65, decision())));
    EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable));
}

TEST_F(DecisionJournal, EveryUnusableFileIsTheStorageProblemAndStaysInPlace) {
    // A valid decision, used so that in those rows only the part named by the case can cause the
    // refusal.
    const std::string ok = decision();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"another player", journal_text("player-2", {ok})},
        {"player in another case", journal_text("Player-1", {ok})},
        {"version 2", journal_text("player-1", {ok}, 2)},
        {"version 0", journal_text("player-1", {ok}, 0)},
        {"version as a fraction", R"({"version":1.0,"player":"player-1","decisions":[]})"},
        {"a fourth field", R"({"version":1,"player":"player-1","decisions":[],"x":null})"},
        {"repeated field", R"({"version":1,"version":1,"player":"player-1","decisions":[]})"},
        {"missing decisions", R"({"version":1,"player":"player-1"})"},
        {"short array form", R"([1,"player-1"])"},
        {"long array form", R"([1,"player-1",[],null])"},
        {"another verdict", journal_text("player-1", {decision("r-1", R"("version":1,"decision":"maybe")")})},
        {"request id with a slash", journal_text("player-1", {decision("r/1")})},
        {"request id of 129", journal_text("player-1", {decision(std::string(129, 'r'))})},
        {"request id starting with '-'", journal_text("player-1", {decision("-r")})},
        {"decision version 0", journal_text("player-1", {decision("r-1", R"("version":0,"decision":"accept")")})},
        {"negative version", journal_text("player-1", {decision("r-1", R"("version":-1,"decision":"accept")")})},
        {"unknown decision field",
         journal_text("player-1", {decision("r-1", R"("version":1,"decision":"accept","x":1)")})},
        {"second value", journal_text("player-1", {ok}) + " {}"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        store(bytes);
        EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable)) << name;
        // A refused file must keep its bytes. Resetting it to an empty journal would lose
        // decisions that might still be recovered.
        EXPECT_EQ(read_all(file()), bytes) << name;
    }
    // A request id of 128 characters still reads.
    store(journal_text("player-1", {decision(std::string(128, 'r'))}));
    // Together with the 129 case above, this fixes the limit at exactly 128 characters.
    EXPECT_TRUE(load_decisions(data.path(), "player-1")) << "128";
}

TEST_F(DecisionJournal, FilesThatAreNotPlainFilesAreRefusedAtOnce) {
    fs::create_directories(file().parent_path());
    const fs::path other = data.path() / "other.json";
    // The link's target is a valid journal for this player, so following the link would succeed;
    // the refusal comes from the link itself.
    std::ofstream(other) << journal_text("player-1", {});
    fs::create_symlink(other, file());
    EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable));
    fs::remove(file());
    // A folder under the journal's name can't be read as a file, and must not be taken for a
    // missing journal either.
    fs::create_directory(file());
    EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable));
    fs::remove(file());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);  // would hang a blocking open
    EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable));
}

TEST_F(DecisionJournal, SizeCapIsTwoMebibytes) {
    std::string text = journal_text("player-1", {decision()});
    // Pads with spaces, which are allowed after the journal, so size is all that changes. 2 x 1024
    // x 1024 = 2,097,152 bytes still load, and one more space is refused.
    text.resize(2'097'152, ' ');
    store(text);
    EXPECT_TRUE(load_decisions(data.path(), "player-1"));
    store(text + " ");
    EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable));
}

TEST_F(DecisionJournal, FolderThatIsALinkOrAFileIsRefused) {
    fs::create_directory(data.path() / "elsewhere");
    // The target is a real, empty folder. If the link were followed, the load would find no file
    // there and return a new journal instead of the error.
    fs::create_directory_symlink(data.path() / "elsewhere", data.path() / "game-checkout");
    EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable));
    fs::remove(data.path() / "game-checkout");
    // The link was removed, not its target, which frees the name for a plain file. That can't hold
    // a journal, so it is a storage problem as well.
    std::ofstream(data.path() / "game-checkout") << "";
    EXPECT_EQ(load_decisions(data.path(), "player-1"), std::unexpected(Problem::storage_unavailable));
}

}  // namespace
}  // namespace vantor::game_checkout
