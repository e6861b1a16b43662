/*
 * Exercises the library journal: reading its JSON text, writing it back, converting older versions
 * and deciding which queued downloads may start. Text enters through `load` and leaves through
 * `journal_bytes`; `rewritten` joins the two, so comparing its result with the input checks a
 * round trip byte for byte. Current-form texts come from `full_journal`, per-player texts of
 * versions 1 to 3 from `player_entry` and `older_journal`, and `replaced` derives variants that
 * differ in one place. `load` reports a bare Problem, so tests that need the exact reason read
 * single types through `tree_outcome`.
 */
#include "library/journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "daemon/tests/library/release_fixtures.h"
#include "json/value.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

using namespace fixtures;

// Answers that no build is found, so a conversion run with it has to choose between players'
// entries by their contents and key order alone.
const BuildLookup kNoBuilds = [](std::string_view, std::string_view, const Receipt&) { return false; };

std::expected<LoadedJournal, Problem> load(std::string_view text, const BuildLookup& lookup = kNoBuilds) {
    return read_journal_text(text, lookup);
}

// Failures come back as words that can't equal a journal text, so a caller's single comparison
// also catches a refused read or write and shows which of the two it was.
std::string rewritten(std::string_view text) {
    auto loaded = load(text);
    if (!loaded) return "refused";
    auto bytes = journal_bytes(loaded->journal);
    return bytes ? *bytes : "not written";
}

// Changes the first occurrence only, so a needle has to be long enough to hit the intended place:
// `"lastPlayed":1,` with its comma skips 1700000000000 and lands in the private record. A missing
// needle fails the test but returns the text unchanged, since a function that returns a value
// can't use ASSERT.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The exact bytes for a default Journal. There is no "updates" key, because the writer leaves an
// empty list out, while a missing location is still written as null.
constexpr std::string_view kNewJournal =
    R"({"version":7,"records":{},"preferences":{"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,)"
    R"("scheduleStart":0,"scheduleEnd":0,"pauseUpdates":false},"location":null})";

// Each of the six values differs from the one in `kNewJournal`, so a preference that was dropped
// or reset to its default would show in a comparison.
constexpr std::string_view kPreferences =
    R"({"notifications":true,"bytesPerSecond":1048576,"pauseWhilePlaying":false,"scheduleStart":60,)"
    R"("scheduleEnd":1380,"pauseUpdates":true})";

// A version-7 journal as the writer writes it: every field of a record,
// each kind of installation, a private record, texts the writer escapes.
std::string full_journal() {
    // The map puts the records in key order whatever the order of these statements. The keys are
    // digests, so that order can't be seen from the game names, and the byte comparison depends on
    // it.
    std::map<std::string, std::string> records;
    records[record_key("game-1")] =
        R"({"gameId":"game-1","title":"Quote \" back \\ tab\t line\n bell\u0007 del)"
        "\x7f"
        R"( été /","artwork":"/v1/store/games/game-1/art.png",)"
        R"("status":"complete","receipt":)" +
        receipt() + R"(,"legacy":true,"installed":)" + receipt() + R"(,"available":)" + download() +
        R"(,"program":"bin/game.exe","priority":-5,"updateMode":"on_play","players":{"player-a":{"lastPlayed":1700000000000,)"
        R"("playSeconds":3600,"favorite":true,"collections":["Fav","RPG"]},"player-b":{"lastPlayed":0,"playSeconds":0,)"
        R"("favorite":false,"collections":[]}},"problem":"busy","space":{"neededBytes":10,"availableBytes":20,"disk":"/dev/sda1"}})";
    // Shares its gameId with the record above but is filed under a key made from game and release,
    // so both can stand in one journal. It has no legacy, program, updateMode or space: those are
    // left out at their defaults, whereas installed, available and problem are written as null.
    records[record_key("game-1", "rel_1")] =
        R"({"gameId":"game-1","privateReleaseId":"rel_1","privateVersionLabel":"Playtest 3","title":"Game One",)"
        R"("artwork":null,"status":"queued","receipt":)" +
        receipt("game-1", "private") +
        R"(,"installed":null,"available":null,"priority":0,"players":{"player-a":{"lastPlayed":1,"playSeconds":2,)"
        R"("favorite":false,"collections":[]}},"problem":null})";
    // The priority is the largest signed 64-bit value. A reader that went through a double would
    // round it, and the text would not come back the same.
    records[record_key("game-2")] =
        R"({"gameId":"game-2","title":"Game Two","artwork":null,"status":"not_installed","receipt":)" +
        program_release("game-2") + R"(,"installed":null,"available":)" + program_release("game-2") +
        R"(,"priority":9223372036854775807,"players":{},"problem":null})";
    std::string text = R"({"version":7,"records":{)";
    bool first = true;
    for (const auto& [key, record] : records) {
        if (!first) text += ',';
        first = false;
        text += "\"" + key + "\":" + record;
    }
    // Two updates make the writer emit the "updates" key. The second has updatedAt -1, so times
    // are signed and a negative one must survive.
    text += R"(},"preferences":)" + std::string(kPreferences) +
            R"(,"location":"/home/player/Vantor Library","updates":[{"gameId":"game-1","title":"Game One",)"
            R"("artwork":null,"updatedAt":1700000000000,"trigger":"play","size":4096},{"gameId":"game-2","title":"T",)"
            R"("artwork":"/v1/me/store/games/game-2/a.png","updatedAt":-1,"trigger":"manual","size":0}]})";
    return text;
}

TEST(Journal, NewJournalIsWrittenExactly) {
    EXPECT_EQ(journal_bytes(Journal{}), std::string(kNewJournal));
    EXPECT_EQ(rewritten(kNewJournal), kNewJournal);
}

TEST(Journal, FullJournalReadsAndWritesBackByteForByte) {
    const std::string text = full_journal();
    auto loaded = load(text);
    // Stops the test here on a refusal, because the lines below dereference `loaded`.
    ASSERT_TRUE(loaded) << "refused";
    const Journal& journal = loaded->journal;
    ASSERT_EQ(journal.records.size(), 3u);
    // `at` throws when the key is missing, which fails the test, where operator[] would quietly
    // need or make an empty record.
    const Record& game = journal.records.at(record_key("game-1"));
    EXPECT_TRUE(std::holds_alternative<Installation::Acquired>(game.receipt->form));
    EXPECT_TRUE(std::holds_alternative<Installation::Offered>(game.available->form));
    EXPECT_EQ(game.update_mode, UpdateMode::on_play);
    EXPECT_EQ(game.problem, Problem::busy);
    EXPECT_EQ(game.priority, -5);
    EXPECT_TRUE(game.legacy);
    EXPECT_EQ(game.players.at("player-a").collections, (std::vector<std::string>{"Fav", "RPG"}));
    const Record& playtest = journal.records.at(record_key("game-1", "rel_1"));
    EXPECT_EQ(playtest.private_version_label, "Playtest 3");
    EXPECT_EQ(std::get<Receipt>(playtest.receipt->form).audience, "private");
    EXPECT_TRUE(
        std::holds_alternative<Installation::OfferedProgram>(journal.records.at(record_key("game-2")).receipt->form));
    EXPECT_EQ(journal.location, std::filesystem::path("/home/player/Vantor Library"));
    EXPECT_EQ(journal.updates.size(), 2u);
    // Keys are listed here when a journal in the per-player form was converted; a version-7
    // journal has none to report.
    EXPECT_TRUE(loaded->older_keys.empty());
    EXPECT_EQ(journal_bytes(journal), text);
}

// Versions 4 to 6 have the same shape as 7, so changing the number is enough to make one, and
// writing it back changes nothing but that number.
TEST(Journal, VersionsFourToSixAreWrittenAsSeven) {
    const std::string text = full_journal();
    for (std::string_view version : {"4", "5", "6"}) {
        // The needle includes the opening brace, which ties it to the version at the root.
        std::string older = replaced(text, R"({"version":7,)", R"({"version":)" + std::string(version) + ",");
        EXPECT_EQ(rewritten(older), text) << version;
    }
}

TEST(Journal, RefusalsAreStorageUnavailable) {
    const std::string good(kNewJournal);
    const std::string full = full_journal();
    // Variants made by `replaced` differ in one place from a text that reads well, so the refusal
    // comes from that change. The version must be a plain integer: 7.0 and "7" are refused.
    // 4294967303 is 2^32 + 7 and would pass as 7 if it were cut to 32 bits before the check.
    // Unknown keys are refused at the root and inside nested objects, and "Title" counts as
    // unknown beside "title", so names match by case.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"version 0", replaced(good, R"("version":7)", R"("version":0)")},
        {"version 8", replaced(good, R"("version":7)", R"("version":8)")},
        {"version \"7\"", replaced(good, R"("version":7)", R"("version":"7")")},
        {"version 7.5", replaced(good, R"("version":7)", R"("version":7.5)")},
        {"version 7.0", replaced(good, R"("version":7)", R"("version":7.0)")},
        {"version -7", replaced(good, R"("version":7)", R"("version":-7)")},
        {"version past u32", replaced(good, R"("version":7)", R"("version":4294967303)")},
        {"no version", replaced(good, R"("version":7,)", "")},
        {"an array", "[7,{}]"},
        {"not JSON", "{"},
        {"nothing", ""},
        {"unknown key at the root", replaced(good, R"("location":null)", R"("location":null,"x":1)")},
        {"unknown key in a record", replaced(full, R"("title":"Game Two")", R"("title":"Game Two","Title":"")")},
        {"unknown key in a player", replaced(full, R"("lastPlayed":1,)", R"("lastPlayed":1,"x":0,)")},
        {"unknown key in the preferences", replaced(full, R"("pauseUpdates":true)", R"("pauseUpdates":true,"x":1)")},
        {"unknown key in a space", replaced(full, R"("disk":)", R"("x":1,"disk":)")},
        {"unknown key in an update", replaced(full, R"("trigger":"play")", R"("trigger":"play","x":1)")},
        {"an installation of no form", replaced(full, R"("installed":null,"available":null,"priority":0)",
                                                R"("installed":{"gameId":"g"},"available":null,"priority":0)")},
        {"a download with a key too many", replaced(full, R"("sizeBytes":2048)", R"("sizeBytes":2048,"x":1)")},
        {"a record without players", replaced(full, R"(,"players":{})", "")},
        {"preferences without pauseWhilePlaying", replaced(full, R"("pauseWhilePlaying":false,)", "")},
        {"updates null", replaced(good, R"("location":null)", R"("location":null,"updates":null)")},
        {"a location that is no path", replaced(good, R"("location":null)", R"("location":1)")},
        {"a status of other case", replaced(full, R"("status":"queued")", R"("status":"Queued")")},
        {"updates in an older journal", R"({"version":3,"records":{},"updates":[]})"},
        {"players in an older journal", R"({"version":2,"records":{},"players":{}})"},
        {"too deep", std::string(200, '[') + std::string(200, ']')},
    };
    for (const auto& [name, text] : refused) {
        auto loaded = load(text);
        // Must be an ASSERT: calling `error()` on a result that holds a value is undefined
        // behaviour.
        ASSERT_FALSE(loaded) << name;
        EXPECT_EQ(loaded.error(), Problem::storage_unavailable) << name;
    }
    // The control for the older-journal cases above: the same small version-3 text without
    // "updates" is accepted, so the extra key was what refused it.
    EXPECT_TRUE(load(R"({"version":3,"records":{}})"));
}

TEST(Journal, FileOfTwoMebibytesIsReadOneByteMoreIsNot) {
    std::string text(kNewJournal);
    // JSON allows trailing spaces, so the padding brings the text to exactly `kJournalMaxBytes`
    // without changing its meaning. The one space added next is then refused for size alone.
    text.append(kJournalMaxBytes - text.size(), ' ');
    EXPECT_TRUE(load(text));
    text += ' ';
    auto loaded = load(text);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), Problem::storage_unavailable);
}

// The messages of the records' reading, which no caller shows but which
// tell which rule refused.
TEST(Journal, RecordReadingMessages) {
    // A record may also be given as an array in field order. These fifteen slots run from gameId
    // to problem, with the two private fields second and third and players fourteenth; space and
    // repair would be the sixteenth and seventeenth.
    const std::string fifteen = R"(["g",null,null,"t",null,"paused",null,false,null,null,null,0,"automatic",{},null])";
    // In array form, the length in a message is the index of the first missing slot that has no
    // default. Cutting players and problem leaves 13 elements and reports 13. Cutting updateMode
    // too leaves 12, and priority as well leaves 11, yet both still report 13, because those slots
    // take defaults and players at index 13 does not. In object form, null is fine for problem and
    // space but not for legacy, repair, priority, updateMode or players. An enum value may be a
    // string or a map with one key whose value is null, as in {"queued":null}.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fifteen, "ok"},
        {replaced(fifteen, ",null]", R"(,null,{"neededBytes":1,"availableBytes":2,"disk":"C:"}])"), "ok"},
        {replaced(fifteen, ",{},null]", ",{}]"), "invalid length 14, expected struct Record with 17 elements"},
        {replaced(fifteen, ",{},null]", "]"), "invalid length 13, expected struct Record with 17 elements"},
        {replaced(fifteen, R"(,"automatic",{},null])", "]"),
         "invalid length 13, expected struct Record with 17 elements"},
        {replaced(fifteen, R"(,0,"automatic",{},null])", "]"),
         "invalid length 13, expected struct Record with 17 elements"},
        {replaced(fifteen, ",null]", ",null,null,true]"), "ok"},
        {replaced(fifteen, ",null]", ",null,null,1]"), "invalid type: number, expected a boolean"},
        {replaced(fifteen, ",null]", ",null,null,false,1]"), "invalid length 18, expected fewer elements in array"},
        {R"({"gameId":"g","title":"t","status":"paused"})", "missing field `players`"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"updateMode":"On_play"})",
         "unknown variant `On_play`, expected `automatic` or `on_play`"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"receipt":{}})",
         "data did not match any variant of untagged enum Installation"},
        {R"({"gameId":"g","title":"t","status":"paused","players":null})", "invalid type: null, expected a map"},
        {R"({"gameId":"g","title":"t","status":"paused","players":[]})", "invalid type: sequence, expected a map"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"problem":null,"space":null})", "ok"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"updateMode":null})",
         "invalid type: null, expected string or map"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"legacy":null})",
         "invalid type: null, expected a boolean"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"repair":true})", "ok"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"repair":null})",
         "invalid type: null, expected a boolean"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"priority":null})",
         "invalid type: null, expected i64"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{"p":{"playSeconds":-1}}})", "invalid number"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{"p":[0,0,false,[],1]}})",
         "invalid length 5, expected fewer elements in array"},
        {R"({"gameId":"g","title":"t","status":{"queued":null},"players":{"p":[],"q":{}},"problem":{"busy":null}})",
         "ok"},
        {R"({"gameId":"g","title":"t","status":{"queued":1},"players":{}})", "invalid type: number, expected unit"},
        {R"({"gameId":"g","title":"t","status":{},"players":{}})",
         "invalid value: map, expected map with a single key"},
        {R"({"gameId":"g","title":"t","status":{"queued":null,"paused":null},"players":{}})",
         "invalid value: map, expected map with a single key"},
        {R"({"gameId":"g","title":"t","status":" queued","players":{}})",
         "unknown variant ` queued`, expected one of `not_installed`, `queued`, `downloading`, `verifying`, `paused`, "
         "`failed`, `complete`"},
        {R"({"gameId":"g","title":"t","status":5,"players":{}})", "invalid type: number, expected string or map"},
        {R"({"gameId":"g","title":"t","status":"paused","players":{},"problem":"none"})",
         "unknown variant `none`, expected one of `sign_in_required`, `unsupported_computer`, "
         "`intel_mac_unavailable`, `release_unavailable`, `desktop_access_review_pending`, `platform_unavailable`, "
         "`account_restricted`, `app_update_required`, `not_owned`, `architecture_unavailable`, `release_changed`, "
         "`delivery_unavailable`, `download_deferred`, `invalid_release`, `integrity_failed`, `archive_rejected`, "
         "`program_missing`, `choose_program`, `storage_unavailable`, `not_enough_space`, `library_full`, "
         "`cancelled`, `busy`, `launch_failed`"},
    };
    // `tree_outcome` gives "ok" or the reader's message, so accepted and refused texts can share
    // one table.
    for (const auto& [text, expected] : cases) EXPECT_EQ(tree_outcome<Record>(text), expected) << text;

    // The keys stand in reverse order and just the four required ones are present. Equality with a
    // Record filled in by hand shows that key order doesn't matter and that absent fields take the
    // defaults of the type.
    auto minimal = from_tree<Record>(R"({"players":{},"status":"paused","title":"t","gameId":"g"})");
    ASSERT_TRUE(minimal);
    Record expected;
    expected.game_id = "g";
    expected.title = "t";
    expected.status = Status::paused;
    EXPECT_EQ(*minimal, expected);
    EXPECT_EQ(json::to_json(expected),
              R"({"gameId":"g","title":"t","artwork":null,"status":"paused","receipt":null,"installed":null,)"
              R"("available":null,"priority":0,"players":{},"problem":null})");
    // A repair under way is the one mark written after the others.
    expected.repair = true;
    EXPECT_EQ(json::to_json(expected),
              R"({"gameId":"g","title":"t","artwork":null,"status":"paused","receipt":null,"installed":null,)"
              R"("available":null,"priority":0,"players":{},"problem":null,"repair":true})");
    // The repair mark has to be read back as well as written, or a repair under way would be
    // forgotten when the journal is loaded again.
    EXPECT_EQ(from_tree<Record>(json::to_json(expected)), expected);
}

TEST(Journal, PreferencesUpdatesAndLocation) {
    // trigger is required and limited to three names, and size must be a whole number. The array
    // form works here too, and its updatedAt of -1 is accepted.
    const std::vector<std::pair<std::string, std::string>> update_cases = {
        {R"({"gameId":"g","title":"t","artwork":null,"updatedAt":1,"size":2})", "missing field `trigger`"},
        {R"({"gameId":"g","title":"t","artwork":null,"updatedAt":1,"trigger":"auto","size":2})",
         "unknown variant `auto`, expected one of `automatic`, `play`, `manual`"},
        {R"({"gameId":"g","title":"t","artwork":null,"updatedAt":1,"trigger":"automatic","size":1.5})",
         "invalid number"},
        {R"(["g","t",null,-1,"manual",2])", "ok"},
    };
    for (const auto& [text, expected] : update_cases) EXPECT_EQ(tree_outcome<UpdateRecord>(text), expected) << text;

    // An empty array reports length 1, not 0: notifications at index 0 has a default, so
    // bytesPerSecond at index 1 is the first slot really missed. Five elements suffice because
    // pauseUpdates, the sixth, has a default too. A scheduleStart of 2000 is read, while 65536,
    // one past the largest unsigned 16-bit value, is not.
    const std::vector<std::pair<std::string, std::string>> preference_cases = {
        {"[]", "invalid length 1, expected struct Preferences with 6 elements"},
        {"[false,0,true,0,0]", "ok"},
        {R"({"bytesPerSecond":0,"pauseWhilePlaying":true,"scheduleStart":2000,"scheduleEnd":0})", "ok"},
        {R"({"bytesPerSecond":0,"pauseWhilePlaying":true,"scheduleStart":65536,"scheduleEnd":0})", "invalid number"},
        {R"({"bytesPerSecond":0,"scheduleStart":0,"scheduleEnd":0})", "missing field `pauseWhilePlaying`"},
    };
    for (const auto& [text, expected] : preference_cases) {
        EXPECT_EQ(tree_outcome<Preferences>(text), expected) << text;
    }

    auto no_preferences = load(R"({"version":7,"records":{}})");
    ASSERT_TRUE(no_preferences);
    // Leaving out the whole preferences object gives the defaults, although an object that is
    // present must name pauseWhilePlaying itself.
    EXPECT_EQ(no_preferences->journal.preferences, default_preferences());
    EXPECT_TRUE(no_preferences->journal.preferences.pause_while_playing);
    EXPECT_TRUE(no_preferences->journal.updates.empty());
    auto five = load(R"({"version":7,"records":{},"preferences":[true,5,false,1,2],"location":null})");
    ASSERT_TRUE(five);
    // The five array elements fill the fields in order, and the sixth, pauseUpdates, falls back to
    // false.
    EXPECT_EQ(five->journal.preferences, (Preferences{true, 5, false, 1, 2, false}));
    // Reading the type directly shows the reason that `load` reduces to storage_unavailable.
    EXPECT_EQ(tree_outcome<Journal>(R"({"version":7,"records":{},"location":1})"),
              "invalid type: number, expected path string");
    // The per-player form knows four root fields, so even an empty "updates" list makes an older
    // journal unreadable.
    EXPECT_EQ(tree_outcome<PlayerJournal>(R"({"version":3,"records":{},"updates":[]})"),
              "unknown field `updates`, expected one of `version`, `records`, `preferences`, `location`");
    // A record's key is any text, its game whatever it says.
    auto odd_key =
        load(R"({"version":7,"records":{"not a key":{"gameId":"g","title":"t","status":"paused","players":{}}}})");
    ASSERT_TRUE(odd_key);
    // The key is kept as it stands and not compared with the digest of the gameId. The per-player
    // form is stricter: there an entry under the wrong key refuses the journal.
    EXPECT_EQ(odd_key->journal.records.begin()->first, "not a key");
}

TEST(Journal, WrittenTooLargeOrWithALocationThatIsNotUtf8) {
    Journal journal;
    Record record;
    record.game_id = "g";
    journal.records["k"] = record;
    // Measured while the title is empty. A 't' is written as one byte without escaping, so a title
    // of `kJournalMaxBytes - base` of them makes the output exactly as large as allowed.
    const std::size_t base = journal_bytes(journal)->size();
    journal.records["k"].title = std::string(kJournalMaxBytes - base, 't');
    ASSERT_TRUE(journal_bytes(journal));
    EXPECT_EQ(journal_bytes(journal)->size(), kJournalMaxBytes);
    journal.records["k"].title += 't';
    // A journal too large to write reports library_full, whereas a text too large to read reports
    // storage_unavailable.
    EXPECT_EQ(journal_bytes(journal), std::unexpected(Problem::library_full));

    Journal located;
    // These two bytes can't occur in UTF-8, and JSON text has to be UTF-8, so the write is
    // refused. The path further down holds a valid two-byte letter and is written.
    located.location = std::filesystem::path("/media/\xff\xfe");
    EXPECT_EQ(journal_bytes(located), std::unexpected(Problem::storage_unavailable));
    located.location = std::filesystem::path("/media/Sp\xc3\xa9le");
    EXPECT_TRUE(journal_bytes(located));
}

// Python's json module reads what the writer wrote to the same values, and
// writes them again to the same bytes.
TEST(Journal, PythonReadsTheWriterTextsAlike) {
    std::vector<std::string> texts = {std::string(kNewJournal), full_journal(), rewritten(full_journal())};
    // Texts cross to Python as one line of hex each, so no quote, control character or encoding
    // can change on the way. Compact separators and `ensure_ascii=False` match the writer's style,
    // Python's dicts keep the key order and its integers keep the large priority exact, so the
    // same bytes can come back.
    std::string script = R"(
import json, sys
for line in open(sys.argv[1]):
    text = bytes.fromhex(line.strip()).decode('utf-8')
    again = json.dumps(json.loads(text), ensure_ascii=False, separators=(',', ':'))
    print(again.encode('utf-8').hex())
)";
    auto answers = testing::run_peer("/usr/bin/python3", script, texts, "journal.py");
    // Has to hold before the loop, which indexes `answers` by the size of `texts`.
    ASSERT_EQ(answers.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(answers[i], texts[i]);
}

TEST(Journal, RecordKeysMatchSha256sum) {
    testing::TempDir dir;
    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before sha256sum reads it. Binary mode keeps the bytes as given. The first 64
    // characters are the digest, 32 bytes in hex; the file name after them is cut off.
    auto sha256sum = [&](const std::string& bytes) {
        const auto file = dir.path() / "bytes";
        std::ofstream(file, std::ios::binary) << bytes;
        return testing::shell_output("sha256sum " + testing::shell_quote(file.string())).substr(0, 64);
    };
    using namespace std::string_literals;
    EXPECT_EQ(record_key("game-1"), sha256sum("game-1"));
    // The s suffix is needed: it makes a string of the literal's full length, where a conversion
    // from a plain character pointer would stop at the first zero byte and hash just "private".
    EXPECT_EQ(record_key("game-1", "rel_1"), sha256sum("private\0game-1\0rel_1"s));
    EXPECT_EQ(record_key("\u00e9t\u00e9"), sha256sum("\u00e9t\u00e9"));
    EXPECT_EQ(record_key(""), sha256sum(""));
    // The zero byte between player and game keeps pairs apart that would otherwise run together,
    // such as "ab" with "c" and "a" with "bc".
    EXPECT_EQ(player_record_key("player-a", "game-1"), sha256sum("player-a\0game-1"s));
    EXPECT_NE(record_key("game-1"), record_key("game-1", "rel_1"));
}

TEST(Journal, OlderKeyMatchers) {
    const std::vector<std::string_view> record_keys = {
        "player",    "gameId",     "title",       "artwork",  "status",      "receipt",  "legacy", "installed",
        "available", "lastPlayed", "playSeconds", "favorite", "collections", "priority", "problem"};
    // The matcher returns a field's position in this list, so the order of the names here is part
    // of what is checked.
    for (std::size_t i = 0; i < record_keys.size(); ++i) EXPECT_EQ(player_record_field(record_keys[i]), i);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(player_journal_field(std::array{"version", "records", "preferences", "location"}[i]), i);
    }
    EXPECT_EQ(player_journal_field("updates").error().message,
              "unknown field `updates`, expected one of `version`, `records`, `preferences`, `location`");
    // Near misses: a plural, another case, a trailing space and an empty name. Names must match
    // exactly, without trimming or case folding.
    for (std::string_view refused : {"players", "Player", "gameId ", ""}) {
        auto field = player_record_field(refused);
        ASSERT_FALSE(field) << refused;
        EXPECT_TRUE(field.error().message.starts_with("unknown field `" + std::string(refused) +
                                                      "`, expected one of "
                                                      "`player`, `gameId`, `title`"))
            << field.error().message;
    }
}

// ---- The older per-player form ----

std::string player_entry(std::string_view player, std::string_view game, std::string_view status,
                         std::string_view extra) {
    // `extra` is pasted in straight after "receipt":, so it must begin with the receipt's value
    // and may go on with more fields, as in `null,"legacy":true`. The title carries the player's
    // name, which lets a test see whose entry a converted record was taken from.
    return R"({"player":")" + std::string(player) + R"(","gameId":")" + std::string(game) + R"(","title":"Title of )" +
           std::string(player) + R"(","artwork":null,"status":")" + std::string(status) + R"(","receipt":)" +
           std::string(extra) + "}";
}

std::string older_journal(int version, const std::vector<std::string>& entries) {
    std::map<std::string, std::string> filed;
    for (const auto& entry : entries) {
        auto value = json::parse_tree(entry).value();
        // Files each entry under the key computed from its own player and game, as the reader
        // demands. Two entries with the same pair would share a key, and the later one would
        // replace the earlier.
        filed[player_record_key(value.find("player")->as_string(), value.find("gameId")->as_string())] = entry;
    }
    std::string text = R"({"version":)" + std::to_string(version) + R"(,"records":{)";
    bool first = true;
    for (const auto& [key, entry] : filed) {
        text += (first ? "\"" : ",\"") + key + "\":" + entry;
        first = false;
    }
    return text + R"(},"preferences":)" + std::string(kPreferences) + R"(,"location":"/srv/games"})";
}

TEST(Conversion, VersionOneCompleteEntryBecomesInstalledAndLegacy) {
    std::string text =
        older_journal(1, {player_entry("player-a", "game-1", "complete", receipt() + R"(,"legacy":false,"priority":3)"),
                          player_entry("player-a", "game-2", "complete", "null")});
    auto loaded = load(text);
    ASSERT_TRUE(loaded);
    const Journal& journal = loaded->journal;
    EXPECT_EQ(journal.version, kJournalVersion);
    EXPECT_EQ(journal.preferences, from_tree<Preferences>(kPreferences).value());
    EXPECT_EQ(journal.location, std::filesystem::path("/srv/games"));
    const Record& one = journal.records.at(record_key("game-1"));
    // The entry says "legacy":false, yet the result is true: in version 1 a complete entry with a
    // receipt gets its installed build from that receipt and is marked legacy. The second entry is
    // complete but has no receipt, so it gets neither.
    EXPECT_TRUE(one.legacy);
    EXPECT_EQ(one.installed, one.receipt);
    EXPECT_EQ(one.installed, Installation{from_tree<Receipt>(receipt()).value()});
    EXPECT_EQ(one.priority, 3);
    EXPECT_EQ(one.status, Status::complete);
    const Record& two = journal.records.at(record_key("game-2"));
    EXPECT_FALSE(two.legacy);
    EXPECT_EQ(two.installed, std::nullopt);
    // One key for each entry of the older journal, in sorted order, not one for each record made
    // from them.
    EXPECT_EQ(loaded->older_keys.size(), 2u);
    EXPECT_TRUE(std::is_sorted(loaded->older_keys.begin(), loaded->older_keys.end()));
    // Written in the current form, and read back as it was.
    auto bytes = journal_bytes(journal);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(rewritten(*bytes), *bytes);
    EXPECT_EQ(load(*bytes)->journal, journal);
}

TEST(Conversion, TwoPlayersOfOneGameMakeOneRecord) {
    // Unlike player-b's entry, this one has personal values, a problem and a priority of 4. The
    // personal values must stay with player-a in the merged record, while its problem and priority
    // must not reach the shared fields.
    std::string a = player_entry(
        "player-a", "game-1", "paused",
        R"(null,"lastPlayed":5,"playSeconds":60,"favorite":true,"collections":["x"],"priority":4,"problem":"busy")");
    std::string b = player_entry("player-b", "game-1", "complete", receipt() + R"(,"priority":-2)");
    auto loaded = load(older_journal(2, {a, b}));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->journal.records.size(), 1u);
    const Record& record = loaded->journal.records.begin()->second;
    EXPECT_EQ(loaded->journal.records.begin()->first, record_key("game-1"));
    EXPECT_EQ(record.players.size(), 2u);
    EXPECT_EQ(record.players.at("player-a"), (Personal{5, 60, true, {"x"}}));
    // player-b's entry had no personal fields, so they are at their defaults; nothing leaks over
    // from player-a.
    EXPECT_EQ(record.players.at("player-b"), Personal{});
    EXPECT_EQ(record.priority, -2);
    // player-b has an installed build (its receipt, being complete in a
    // version-2 journal) and ranks first, whatever the key order.
    EXPECT_EQ(record.title, "Title of player-b");
    EXPECT_EQ(record.status, Status::complete);
    EXPECT_EQ(record.problem, std::nullopt);
    // Version 2 takes the installed build from the receipt as version 1 does, but does not mark
    // the record legacy.
    EXPECT_FALSE(record.legacy);
    ASSERT_TRUE(record.installed);
    EXPECT_EQ(record.program, std::nullopt);
    EXPECT_EQ(record.update_mode, UpdateMode::automatic);
}

TEST(Conversion, VersionTwoCompleteWithoutReceiptLosesInstalledAndVersionThreeKeepsIt) {
    // Complete and with an installed build, but with a null receipt. Version 2 derives installed
    // from the receipt of a complete entry, so the build is replaced by nothing; version 3 takes
    // the field as written. A legacy mark already present survives in both.
    std::string installed_only = R"(null,"installed":)" + receipt() + R"(,"legacy":true)";
    auto two = load(older_journal(2, {player_entry("p", "game-1", "complete", installed_only)}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->journal.records.begin()->second.installed, std::nullopt);
    EXPECT_TRUE(two->journal.records.begin()->second.legacy);
    auto three = load(older_journal(3, {player_entry("p", "game-1", "complete", installed_only)}));
    ASSERT_TRUE(three);
    EXPECT_TRUE(three->journal.records.begin()->second.installed);
    EXPECT_TRUE(three->journal.records.begin()->second.legacy);
}

TEST(Conversion, TheEntryWhoseBuildIsFoundIsChosen) {
    std::string other_build = replaced(receipt(), "build_1", "build_9");
    std::vector<std::string> entries = {
        player_entry("player-a", "game-1", "paused", receipt() + R"(,"installed":)" + receipt()),
        player_entry("player-b", "game-1", "failed", other_build + R"(,"installed":)" + other_build),
        player_entry("player-c", "game-1", "queued", receipt()),
    };
    const std::string text = older_journal(3, entries);
    const std::string new_key = record_key("game-1");
    std::vector<std::string> asked;
    // Makes a lookup that finds just the given build and notes each older key it is asked about.
    // It also checks that the key handed over beside it is the new one, shared by the three
    // entries.
    auto finds = [&](std::string_view build) {
        return BuildLookup([&asked, build, &new_key](std::string_view older, std::string_view key, const Receipt& r) {
            EXPECT_EQ(key, new_key);
            asked.emplace_back(older);
            return r.build_id == build;
        });
    };
    auto chosen_title = [&](const BuildLookup& lookup) {
        auto loaded = load(text, lookup);
        EXPECT_TRUE(loaded);
        return loaded ? loaded->journal.records.at(new_key).title : "";
    };
    EXPECT_EQ(chosen_title(finds("build_9")), "Title of player-b");
    EXPECT_EQ(asked.size(), 2u);  // only entries with an installed build are looked for
    // None found: the first in key order that has an installed build.
    std::string first_installed;
    // The older keys are digests, so whether player-a or player-b comes first can't be told from
    // the names. The test reads the order from the sorted list and skips player-c, who has a
    // receipt but no installed build.
    const auto keys = load(text)->older_keys;
    for (const auto& key : keys) {
        if (key == player_record_key("player-a", "game-1") || key == player_record_key("player-b", "game-1")) {
            first_installed =
                key == player_record_key("player-a", "game-1") ? "Title of player-a" : "Title of player-b";
            break;
        }
    }
    EXPECT_EQ(chosen_title(finds("none")), first_installed);
    EXPECT_EQ(chosen_title(kNoBuilds), first_installed);
    // No installed build anywhere: the first with a receipt.
    auto without = older_journal(3, {player_entry("player-a", "game-1", "paused", "null"),
                                     player_entry("player-b", "game-1", "paused", receipt())});
    EXPECT_EQ(load(without)->journal.records.begin()->second.title, "Title of player-b");
    // The lower result ranks first: of two otherwise equal entries, the one whose build was found
    // comes before the other.
    EXPECT_EQ((pick_player_entry(PlayerRecord{}, true) < pick_player_entry(PlayerRecord{}, false)), true);
}

TEST(Conversion, RefusesEntriesFiledWrongly) {
    std::string entry = player_entry("player-a", "game-1", "paused", "null");
    // The entry belongs to game-1 but stands under the key for game-2, so the key and the contents
    // disagree.
    std::string misfiled =
        R"({"version":3,"records":{")" + player_record_key("player-a", "game-2") + R"(":)" + entry + "}}";
    // Filed under its proper key, so what gets this entry refused is the space in the player's
    // name.
    std::string bad_player = older_journal(3, {player_entry("player a", "game-1", "paused", "null")});
    std::vector<std::string> many;
    // Sixty-five players of one game, one more than a record may hold. The first 64 of the same
    // entries are loaded further down, which shows that the count is what refuses the full set.
    for (int i = 0; i < 65; ++i) many.push_back(player_entry("p" + std::to_string(i), "game-1", "paused", "null"));
    std::vector<std::string> enough(many.begin(), many.begin() + 64);
    for (const auto& text : {misfiled, bad_player, older_journal(3, many)}) {
        auto loaded = load(text);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), Problem::storage_unavailable);
    }
    auto sixty_four = load(older_journal(3, enough));
    ASSERT_TRUE(sixty_four);
    EXPECT_EQ(sixty_four->journal.records.begin()->second.players.size(), 64u);
    // The older form refuses the current form's keys, and its receipts are
    // receipts only.
    EXPECT_FALSE(load(older_journal(3, {player_entry("p", "game-1", "paused", download())})));
    EXPECT_FALSE(load(older_journal(3, {player_entry("p", "game-1", "paused", R"(null,"updateMode":"on_play")")})));
}

// ---- Queued downloads ----

TEST(Queued, OnlyQueuedRecordsOfTheCurrentPlayerInAnOpenWindow) {
    // Starts from a record that meets the conditions; the checks below then break them one at a
    // time.
    Record record;
    record.status = Status::queued;
    record.players["player-a"] = {};
    const std::optional<std::string> a = "player-a", b = "player-b", none;
    EXPECT_TRUE(can_start_queued(record, a, DownloadWindow::open));
    EXPECT_FALSE(can_start_queued(record, a, DownloadWindow::closed));
    EXPECT_FALSE(can_start_queued(record, a, DownloadWindow::paused));
    EXPECT_FALSE(can_start_queued(record, b, DownloadWindow::open));
    EXPECT_FALSE(can_start_queued(record, none, DownloadWindow::open));
    // Player names are compared by exact case, so a differently written one is somebody else.
    EXPECT_FALSE(can_start_queued(record, std::string("Player-A"), DownloadWindow::open));
    for (Status status : {Status::not_installed, Status::downloading, Status::verifying, Status::paused, Status::failed,
                          Status::complete}) {
        // Works on a copy, so that `record` is still queued for the last check.
        Record other = record;
        other.status = status;
        EXPECT_FALSE(can_start_queued(other, a, DownloadWindow::open));
    }
    // With no players left, an otherwise startable record belongs to nobody and must not start,
    // even for the player who had it before.
    record.players.clear();
    EXPECT_FALSE(can_start_queued(record, a, DownloadWindow::open));
}

}  // namespace
}  // namespace vantor::library
