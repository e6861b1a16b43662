/*
 * Checks three steps around a game's microphone permission: building the request path from a game
 * id, reading the state out of the permission record, and taking the display texts from a catalog
 * item. Each is a table of inputs and exact results, run in a loop that names the failing case.
 * The record reader has three kinds of result that must stay apart: a state, nothing to say, and
 * an invalid response. No test depends on another.
 */
#include "consent/game_permissions.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::consent {
namespace {

using social::Problem;
using Outcome = std::expected<std::optional<MicrophoneState>, Problem>;

// Returns a value, so it cannot use ASSERT, which needs a void function. A fixture that does not
// parse is reported and replaced by a default value instead of being dereferenced.
json::Value parse(const std::string& text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value{};
}

// The members that match the game and build the table asks for, without braces so that cases can
// add to them.
const std::string kMine = R"("gameId":"game-1","buildId":"build-1","revision":7)";

TEST(PermissionKey, PathOrInvalidRequest) {
    struct Case {
        std::string id;
        bool accepted;
    };
    // The id goes into the path unescaped, so characters with a meaning in a URL are refused: a
    // slash would add a segment, a question mark would begin a query and a percent sign an escape.
    // Ids made only of dots are refused, but dots beside another character pass. 128 characters is
    // the longest accepted. The id with a zero byte is built with its length of 3, since the text
    // would otherwise end after the first letter.
    const Case cases[] = {
        {"game-1", true},
        {".a", true},
        {"a.", true},
        {"a..b", true},
        {"...a", true},
        {"!~", true},  // both ends of the range
        // Placed as it is: nothing here needs escaping, nothing is escaped.
        {"a+b&c=d;e@f[g]$'*,()", true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"...", false},
        {"a/b", false},
        {"/", false},
        {"a\\b", false},
        {"a#b", false},
        {"a%2Fb", false},
        {"a:b", false},
        {"a?b", false},
        {"a b", false},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
        {"a\x7f", false},
        {"caf\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        // Some of these ids are empty or hold control characters, so the trace may look odd in a
        // failure report.
        SCOPED_TRACE(c.id);
        auto key = permission_key(c.id);
        if (c.accepted) {
            ASSERT_TRUE(key);
            EXPECT_EQ(*key, "/v1/me/game-permissions/" + c.id);
        } else {
            ASSERT_FALSE(key);
            EXPECT_EQ(key.error(), Problem::invalid_request);
        }
    }
}

TEST(PermissionKey, EveryByte) {
    // Of the 94 visible ASCII characters from 0x21 to 0x7E these six are refused, which leaves 88
    // accepted bytes.
    const std::string_view refused_visible = "#%/:?\\";
    // The counter is an int because a char cannot reach 256, so the loop would not end. The range
    // check below also uses it, as a char above 0x7F may be negative.
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char c = static_cast<char>(byte);
        const bool accepted = byte >= 0x21 && byte <= 0x7E && refused_visible.find(c) == std::string_view::npos;
        // Between letters, so that a lone dot does not count as dots only.
        EXPECT_EQ(permission_key(std::string{'a', c, 'b'}).has_value(), accepted);
    }
}

TEST(MicrophoneState, Table) {
    struct Case {
        const char* what;
        std::string record;
        Outcome expected;
    };
    // Wraps the given members in a record for the right game and build with a single microphone
    // element, so that a case shows only what it varies.
    const auto mic = [](std::string_view members) {
        return "{" + kMine + R"(,"permissions":[{"permission":"device.microphone",)" + std::string(members) + "}]}";
    };
    // The default of 7 is the revision in kMine; cases that write their own revision pass it in.
    const auto state = [](const char* text, std::uint64_t revision = 7) {
        return Outcome{MicrophoneState{text, revision}};
    };
    // A successful read that found no declared microphone. It differs from invalid, which is an
    // error.
    const Outcome none = std::optional<MicrophoneState>{};
    const Outcome invalid = std::unexpected(Problem::invalid_response);
    // A permissions member that is good in itself, so that in the cases using it only the game,
    // the build, the revision or the outer shape can be at fault.
    const std::string granted =
        R"("permissions":[{"permission":"device.microphone","declared":true,"state":"granted"}])";
    // The groups show the order of precedence. A wrong game, build or revision is invalid even
    // with a good microphone element. Next, declared must be the JSON value true, or the result is
    // none and a bad state beside it does not matter. Only for a declared microphone must the
    // state be one of the four exact words. The revision is judged by its spelling, so 1.0, 1e0
    // and -0 are refused, and its largest value is 18446744073709551615, the top of 64 bits.
    const Case cases[] = {
        {"granted", mic(R"("declared":true,"state":"granted")"), state("granted")},
        {"denied", mic(R"("declared":true,"state":"denied")"), state("denied")},
        {"missing", mic(R"("declared":true,"state":"missing")"), state("missing")},
        {"revoked", mic(R"("declared":true,"state":"revoked")"), state("revoked")},
        {"other keys ignored",
         R"({"x":1,"catalog":7,"gameId":"game-1","buildId":"build-1","revision":7,"permissions":[1,"a",)"
         R"({"permission":5},{"permission":"device.camera","declared":true,"state":"nope"},)"
         R"({"permission":"device.microphone","declared":true,"state":"denied","x":[]}]})",
         state("denied")},

        // The record must be for this very game build.
        {"other build", R"({"gameId":"game-1","buildId":"build-2","revision":7,)" + granted + "}", invalid},
        {"other game", R"({"gameId":"game-2","buildId":"build-1","revision":7,)" + granted + "}", invalid},
        {"game id not text", R"({"gameId":1,"buildId":"build-1","revision":7,)" + granted + "}", invalid},
        {"no build id", R"({"gameId":"game-1","revision":7,)" + granted + "}", invalid},
        {"build id case", R"({"gameId":"game-1","buildId":"Build-1","revision":7,)" + granted + "}", invalid},
        {"array", "[{" + kMine + "," + granted + "}]", invalid},
        {"text", R"("game-1")", invalid},

        // The revision: a plain integer of at least 0.
        {"revision 0", R"({"gameId":"game-1","buildId":"build-1","revision":0,)" + granted + "}", state("granted", 0)},
        {"revision max", R"({"gameId":"game-1","buildId":"build-1","revision":18446744073709551615,)" + granted + "}",
         state("granted", 18446744073709551615u)},
        {"revision past 64 bits",
         R"({"gameId":"game-1","buildId":"build-1","revision":18446744073709551616,)" + granted + "}", invalid},
        {"revision -1", R"({"gameId":"game-1","buildId":"build-1","revision":-1,)" + granted + "}", invalid},
        {"revision -0", R"({"gameId":"game-1","buildId":"build-1","revision":-0,)" + granted + "}", invalid},
        {"revision 1.5", R"({"gameId":"game-1","buildId":"build-1","revision":1.5,)" + granted + "}", invalid},
        {"revision 1.0", R"({"gameId":"game-1","buildId":"build-1","revision":1.0,)" + granted + "}", invalid},
        {"revision 1e0", R"({"gameId":"game-1","buildId":"build-1","revision":1e0,)" + granted + "}", invalid},
        {"revision text", R"({"gameId":"game-1","buildId":"build-1","revision":"1",)" + granted + "}", invalid},
        {"revision null", R"({"gameId":"game-1","buildId":"build-1","revision":null,)" + granted + "}", invalid},
        {"no revision", R"({"gameId":"game-1","buildId":"build-1",)" + granted + "}", invalid},
        {"permissions object", "{" + kMine + R"(,"permissions":{}})", invalid},
        {"no permissions", "{" + kMine + "}", invalid},

        // No declared microphone: nothing to say.
        {"empty list", "{" + kMine + R"(,"permissions":[]})", none},
        {"declared false", mic(R"("declared":false,"state":"granted")"), none},
        {"declared as text", mic(R"("declared":"true","state":"granted")"), none},
        {"declared 1", mic(R"("declared":1,"state":"granted")"), none},
        {"not declared", mic(R"("state":"granted")"), none},
        {"undeclared with a bad state", mic(R"("declared":false,"state":7)"), none},
        {"name case",
         "{" + kMine + R"(,"permissions":[{"permission":"Device.Microphone","declared":true,"state":"granted"}]})",
         none},

        // Only the first microphone element is looked at.
        {"second declared",
         "{" + kMine +
             R"(,"permissions":[{"permission":"device.microphone","declared":false,"state":"granted"},)"
             R"({"permission":"device.microphone","declared":true,"state":"granted"}]})",
         none},
        {"second malformed",
         "{" + kMine +
             R"(,"permissions":[{"permission":"device.microphone","declared":true,"state":"revoked"},)"
             R"({"permission":"device.microphone","declared":true,"state":"bogus"}]})",
         state("revoked")},

        // A declared microphone whose state is not one of the four.
        {"state capitalised", mic(R"("declared":true,"state":"Granted")"), invalid},
        {"state empty", mic(R"("declared":true,"state":"")"), invalid},
        {"state spaced", mic(R"("declared":true,"state":"granted ")"), invalid},
        {"state unknown", mic(R"("declared":true,"state":"allowed")"), invalid},
        {"state number", mic(R"("declared":true,"state":1)"), invalid},
        {"state null", mic(R"("declared":true,"state":null)"), invalid},
        {"no state", mic(R"("declared":true)"), invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The requested game and build stay fixed, so a mismatch always comes from the record.
        EXPECT_EQ(read_microphone_state(parse(c.record), "game-1", "build-1"), c.expected);
    }
}

TEST(PermissionEntry, TrimmedTextsOrNone) {
    struct Case {
        const char* item;
        // The expected title and description, or nothing if the item as a whole must be refused.
        std::optional<std::pair<const char*, const char*>> texts;
    };
    // Only the ends are trimmed, so the two spaces inside "Talk  in game." stay. Emptiness is
    // judged after trimming, which is why a title made only of white space counts as missing. Both
    // texts are needed: one good text does not save the item.
    const Case cases[] = {
        {R"({"id":"x","title":"Microphone","description":"Talk in game."})", {{"Microphone", "Talk in game."}}},
        {R"({"title":"  Microphone \t","description":"\n Talk  in game.\r\n"})", {{"Microphone", "Talk  in game."}}},
        // Unicode white space (no-break space, em space, ideographic space).
        {R"({"title":"\u00a0Mic\u2003","description":"\u3000Talk"})", {{"Mic", "Talk"}}},
        {R"({"title":"","description":"Talk"})", std::nullopt},
        {R"({"title":"   ","description":"Talk"})", std::nullopt},
        {R"({"title":"\u00a0\u2003","description":"Talk"})", std::nullopt},
        {R"({"title":"Mic","description":" \t\n"})", std::nullopt},
        {R"({"title":"Mic"})", std::nullopt},
        {R"({"description":"Talk"})", std::nullopt},
        {R"({"title":1,"description":"Talk"})", std::nullopt},
        {R"({"title":"Mic","description":["Talk"]})", std::nullopt},
        {R"({"title":null,"description":null})", std::nullopt},
        {R"("Mic")", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // The permission name comes from this argument. The first item has an id of "x", and the
        // result still carries "device.microphone".
        auto entry = permission_entry("device.microphone", parse(c.item));
        if (!c.texts) {
            EXPECT_EQ(entry, std::nullopt);
            // The check after this one reads the expected texts, which a refused item does not
            // have.
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, (social::PermissionCopy{"device.microphone", c.texts->first, c.texts->second}));
    }
}

}  // namespace
}  // namespace vantor::consent
