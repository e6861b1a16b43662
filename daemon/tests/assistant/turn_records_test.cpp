// The assistant's turn request as the clients write it and the daemon reads
// it, and the replies, turns and events the daemon sends back.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "assistant/records.h"
#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::assistant {
namespace {

using namespace testing;

// Writing and reading are tested apart because the reader takes more shapes than the writer gives:
// objects with fields left out, nulls, and arrays by position.
TEST(TurnRequest, ThreadLeftOutContextAlwaysWritten) {
    TurnRequest turn{"hi", std::nullopt, "v1", TurnContext{}, "k"};
    // An unset thread id drops its key altogether, while a context with nothing in it still goes
    // out as {}. Replies and events differ: there an unset reason is written as null.
    expect_written(turn, R"({"message":"hi","consentVersion":"v1","context":{},"key":"k"})");
    turn.thread_id = "sth_0123456789ABCDEFGHJKMNPQRS";
    // The context follows the thread id's rule inside itself: the unset third member leaves no
    // ideaId key behind.
    turn.context = TurnContext{"/games", "game_1", std::nullopt};
    expect_written(turn, R"({"message":"hi","threadId":"sth_0123456789ABCDEFGHJKMNPQRS","consentVersion":"v1",)"
                         R"("context":{"path":"/games","gameId":"game_1"},"key":"k"})");
    // All four texts give the same record. A missing context becomes an empty one, a null threadId
    // counts as absent, and an array is matched by position, where a context of [] or [null,null]
    // may stop before its third element.
    expect_reads(TurnRequest{"hi", std::nullopt, "v1", TurnContext{}, "k"},
                 {R"({"message":"hi","consentVersion":"v1","key":"k"})",
                  R"({"message":"hi","threadId":null,"consentVersion":"v1","context":{},"key":"k"})",
                  R"(["hi",null,"v1",[],"k"])", R"(["hi",null,"v1",[null,null],"k"])"});
    expect_reads(TurnContext{"/", "game_1", "idea_2"}, {R"(["/","game_1","idea_2"])"});
    expect_reads(TurnContext{"/", std::nullopt, std::nullopt}, {R"(["/"])"});
    // A missing context is filled in, but an explicit null is refused. The array lengths need
    // care: ["hi",null,"v1"] holds three elements, the absent fourth (context) is defaulted, and
    // reading fails at the fifth (key), so the message says length 4. With elements to spare the
    // message gives the real count, 6 against 5. Unknown fields are refused here and in the
    // context, unlike in events, blocks and replies, which drop them.
    expect_outcomes<TurnRequest>({
        {R"({"message":"hi","consentVersion":"v1","context":null,"key":"k"})",
         "invalid type: null, expected struct TurnContext"},
        {R"({"message":"hi","consentVersion":"v1","context":"/","key":"k"})",
         R"(invalid type: string "/", expected struct TurnContext)"},
        {R"({"message":"hi","consentVersion":"v1","key":"k","extra":true})",
         "unknown field `extra`, expected one of `message`, `threadId`, `consentVersion`, `context`, `key`"},
        {R"({"consentVersion":"v1"})", "missing field `message`"},
        {R"({"message":"hi","consentVersion":"v1"})", "missing field `key`"},
        {R"({"message":"hi","consentVersion":"v1","context":{"page":"/"},"key":"k"})",
         "unknown field `page`, expected one of `path`, `gameId`, `ideaId`"},
        {R"(["hi",null,"v1"])", "invalid length 4, expected struct TurnRequest with 5 elements"},
        {R"(["hi",null,"v1",[],"k",1])", "invalid length 6, expected 5 elements in sequence"},
        {R"(["hi",null,"v1",["/",null,null,null],"k"])", "invalid length 4, expected 3 elements in sequence"},
    });
}

// Actions are free-form JSON kept as trees. Their object keys come out sorted at every depth,
// while the record around them keeps its own field order and arrays keep theirs.
TEST(TreeValue, KeysInByteOrderNumbersAsRead) {
    EXPECT_EQ(
        reread<TurnReply>(R"({"text":"t","outcome":"answered","blocks":[],"actions":[{"b":1,"a":2.50},null,"x"]})"),
        R"({"text":"t","outcome":"answered","blocks":[],"actions":[{"a":2.50,"b":1},null,"x"]})");
    // The key "a" occurs twice in the outer action; the later value, -0, wins. 1e3 and -0 return
    // with the spelling they came with, so a number must not pass through a numeric type on its
    // way.
    EXPECT_EQ(
        reread<TurnEvent>(R"({"type":"action","index":0,"action":{"z":{"b":[1e3,{"d":1,"c":2}],"a":0},"a":1,"a":-0}})"),
        R"({"type":"action","index":0,"action":{"a":-0,"z":{"a":0,"b":[1e3,{"c":2,"d":1}]}}})");
    // A tree built straight from parsed content, with no record around it, sorts its keys and
    // keeps 2.50 in the same way.
    auto made = json::TreeValue(json::parse_content(R"({"b":1,"a":2.50})").value());
    EXPECT_EQ(json::to_json(made), R"({"a":2.50,"b":1})");
}

// One complete turn, with its fields in the order the writer uses, so that it can be spliced into
// a larger text and compared byte for byte after a round trip.
const std::string kTurn = R"({"threadId":"sth_1","turnId":"sat_1","message":"m","createdAt":"2024-01-01T00:00:00Z",)"
                          R"("reply":{"text":"r","outcome":"refused","blocks":[],"actions":[]}})";

TEST(TurnEvent, EveryVariantByNameAndByPosition) {
    // The order of these texts matters: the loop below uses each position as the variant's index,
    // so text i must belong to alternative i of TurnEvent.
    const std::vector<std::string> events = {
        R"({"type":"start","threadId":"sth_1","turnId":"sat_1","replay":false})",
        R"({"type":"text","text":"Hello"})",
        R"({"type":"tool","id":"call-1","name":"search","status":"running","label":"Looking"})",
        R"({"type":"blocks","blocks":[{"kind":"create","prompt":"A maze"}]})",
        R"({"type":"action","index":2,"action":{"href":"/games"}})",
        R"({"type":"done","turn":)" + kTurn + "}",
        R"({"type":"error","code":"rate_limited","reason":null})",
    };
    // An alternative added to TurnEvent without a text here stops the test, so no variant goes
    // untested by accident.
    ASSERT_EQ(events.size(), std::variant_size_v<TurnEvent>);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(reread<TurnEvent>(events[i]), events[i]);
        // The tag's value opens at offset 8, after {"type":, so the search for its closing quote
        // starts at 9. The next check puts the index in place of the quoted name: for i = 1 it
        // reads {"type":1,"text":"Hello"} and expects the named form back.
        auto name_end = events[i].find('"', 9);
        EXPECT_EQ(reread<TurnEvent>(events[i].substr(0, 8) + std::to_string(i) + events[i].substr(name_end + 1)),
                  events[i]);
    }
    // Expected texts are either the record written again or "refused: " and the reader's message.
    // An object may leave out reason, but the array form may not, and its length leaves out the
    // tag: ["error","rate_limited"] counts as 1 of 2. An action may be null but not absent, and
    // index must fit in 0 to 255.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {R"({"type":"text","text":"t","more":1})", R"({"type":"text","text":"t"})"},
        {R"({"type":"error","code":"x"})", R"({"type":"error","code":"x","reason":null})"},
        {R"(["error","rate_limited",null])", R"({"type":"error","code":"rate_limited","reason":null})"},
        {R"(["error","rate_limited"])",
         "refused: invalid length 1, expected struct variant TurnEvent::Error with 2 elements"},
        {R"({"type":"start","threadId":"t","turnId":"u"})", "refused: missing field `replay`"},
        {R"({"type":"action","index":0,"action":null})", R"({"type":"action","index":0,"action":null})"},
        {R"({"type":"action","index":0})", "refused: missing field `action`"},
        {R"({"type":"action","index":300,"action":{}})", "refused: invalid value: integer `300`, expected u8"},
        {R"({"type":"action","index":-1,"action":{}})", "refused: invalid value: integer `-1`, expected u8"},
        {R"({"type":"tool","id":"i","name":"n","status":"pending","label":"l"})",
         "refused: unknown variant `pending`, expected one of `running`, `done`, `error`"},
        {R"({"type":"thread"})",
         "refused: unknown variant `thread`, expected one of `start`, `text`, `tool`, `blocks`, `action`, `done`, "
         "`error`"},
        {R"({})", "refused: missing field `type`"},
        {R"({"type":7})", "refused: invalid value: integer `7`, expected variant index 0 <= i < 7"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(reread<TurnEvent>(text), expected) << text;
}

TEST(Blocks, PicksHoldTheCatalogueRecordsWhole) {
    const catalog::StoreItem store_item{
        "i1", "g1", "Game", "Hat", "A hat", 120, "https://img/hat", "o1", 150, "2024-02-01T00:00:00Z"};
    // The item's JSON comes from the catalogue's own writer, so the pick is tested against what
    // the catalogue really produces rather than a copy typed by hand.
    const std::string item = json::to_json(store_item);
    auto items =
        json::read_text<Block>(R"({"kind":"items","items":[{"item":)" + item + R"(,"why":"fits"}]})", kResponse);
    // Stops here on a failed read, since the lines below dereference the result.
    ASSERT_TRUE(items.has_value()) << items.error().message;
    EXPECT_EQ(std::get<block::Items>(*items).items.at(0).item, store_item);
    EXPECT_EQ(std::get<block::Items>(*items).items.at(0).why, "fits");
    // The tag need not come first: {"prompt":"p","kind":2} is read by index and written again with
    // kind in front. In [["g"]] the inner array is a pick by position, so "g" lands where the game
    // belongs and is refused as one.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {R"({"kind":"games","games":[]})", "refused: missing field `items`"},
        {R"({"kind":"create","prompt":"p","href":"/create"})", R"({"kind":"create","prompt":"p"})"},
        {R"({"prompt":"p","kind":2})", R"({"kind":"create","prompt":"p"})"},
        {R"({"kind":3})", "refused: invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {R"({"kind":"text"})", "refused: unknown variant `text`, expected one of `games`, `items`, `create`"},
        {R"(7)", "refused: invalid type: integer `7`, expected internally tagged enum Block"},
        {R"({"kind":"games","items":[{"game":null,"why":"w"}]})", "refused: invalid type: null, expected struct Game"},
        {R"({"kind":"games","items":[["g"]]})", "refused: invalid type: string \"g\", expected struct Game"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(reread<Block>(text), expected) << text;
    EXPECT_EQ(reread<ItemPick>(R"({"item":)" + item + R"(,"why":null})"),
              "refused: invalid type: null, expected a string");
}

TEST(AssistantReply, VariantsAndRules) {
    // The array form of status needs all five elements after the tag, even the unavailableReason
    // that an object may omit; ["status","p",true] therefore reports length 2. Written again, kind
    // comes first wherever it stood in the input.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {R"({"kind":"status","playerId":"p","available":false,"consentVersion":"v1","consented":true})",
         R"({"kind":"status","playerId":"p","available":false,"unavailableReason":null,"consentVersion":"v1","consented":true})"},
        {R"(["status","p",true,null,"v1",false])",
         R"({"kind":"status","playerId":"p","available":true,"unavailableReason":null,"consentVersion":"v1","consented":false})"},
        {R"(["status","p",true])", "refused: invalid length 2, expected struct variant Reply::Status with 5 elements"},
        {R"({"kind":"cleared"})", "refused: missing field `playerId`"},
        {R"({"kind":"cleared","playerId":"p","extra":[1,2]})", R"({"kind":"cleared","playerId":"p"})"},
        {R"({"playerId":"p","kind":"thread","thread":{"threadId":"t","turns":[]}})",
         R"({"kind":"thread","playerId":"p","thread":{"threadId":"t","turns":[]}})"},
        {R"({"kind":1,"playerId":"p","thread":{"threadId":"t","turns":[)" + kTurn + "]}}", ""},
        {R"({"kind":3,"playerId":"p"})", "refused: invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {R"({"kind":"status","playerId":"p","available":"yes","consentVersion":"v","consented":true})",
         R"(refused: invalid type: string "yes", expected a boolean)"},
    };
    for (const auto& [text, expected] : cases) {
        // An empty expectation means only that the text must be read. It serves the case that
        // embeds kTurn under kind 1, the index of thread.
        if (expected.empty())
            EXPECT_FALSE(reread<Reply>(text).starts_with("refused")) << text;
        else
            EXPECT_EQ(reread<Reply>(text), expected) << text;
    }
    EXPECT_EQ(reread<Turn>(R"({"threadId":"t","turnId":"u","message":"m","createdAt":"c"})"),
              "refused: missing field `reply`");
    EXPECT_EQ(reread<TurnReply>(R"({"text":"t","outcome":"pending","blocks":[],"actions":[]})"),
              "refused: unknown variant `pending`, expected `answered` or `refused`");
    // A problem is a bare string, not an object. The message lists the names in order, so adding,
    // renaming or moving one changes this text.
    EXPECT_EQ(reread<Problem>(R"("teapot")"),
              "refused: unknown variant `teapot`, expected one of `sign_in_required`, `unavailable`, "
              "`invalid_request`, `invalid_response`, `consent_required`, `age_restricted`, `social_restricted`, "
              "`not_found`, `rate_limited`, `assistant_unavailable`, `daily_cap`, `environment_budget`");
}

}  // namespace
}  // namespace vantor::assistant
