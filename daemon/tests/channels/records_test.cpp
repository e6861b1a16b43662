/*
 * Checks how JSON payloads become channel requests, answers and message bodies, both as objects
 * with named members and as arrays read by position. Each fixture is parsed by tree, then goes one
 * of two ways. The payload functions return the record or a general problem, while outcome calls
 * the reader directly and shows its exact message, so it is the way to pin down why something was
 * refused. The tests share no state and can run in any order.
 */
#include "channels/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::channels {
namespace {

// The parse result is dereferenced unchecked, so a fixture must be valid JSON. Text that is meant
// to fail has to fail in the record reader, not here.
json::Value tree(std::string_view text) { return *json::parse_tree(text); }

// Folds the result of reading T into one string, "ok" or the reader's message, so that refusals
// compare word for word. The value is dropped; tests that need it call read_value themselves.
template <typename T>
std::string outcome(std::string_view text) {
    auto read = json::read_value<T>(tree(text), json::kHostWireReading);
    return read ? "ok" : read.error().message;
}

TEST(ChannelRecords, PageRequests) {
    // Absent members, null members and nulls by position must all give this same value.
    const PageRequest bare{"h", std::nullopt, std::nullopt, std::nullopt};
    for (auto text : {R"({"handleId":"h"})", R"({"handleId":"h","cursor":null,"after":null,"limit":null})",
                      R"(["h",null,null,null])"}) {
        EXPECT_EQ(channel_page_request_from_payload(tree(text)), bare) << text;
    }
    // Zero is a value of its own and must not turn into an empty optional.
    EXPECT_EQ(channel_page_request_from_payload(tree(R"({"handleId":"h","after":0,"limit":0})")),
              (PageRequest{"h", std::nullopt, 0, 0}));
    // A find result of 0 means the message starts with this text; anything after it is left open.
    // An array must fill each position, so one element is refused where the object with the same
    // single member passes.
    EXPECT_EQ(outcome<PageRequest>(R"(["h"])").find("invalid length 1, expected struct PageRequest with 4 elements"),
              0u);
    const auto problem = host::HostProblem::make(400, "invalid_request", "channel request is invalid");
    // 65536 is one more than 16 bits hold, and 65535 passes below. 2.0 and 1e1 are whole in value
    // but not written as integers, so they are refused as well.
    for (auto bad : {R"({"handleId":"h","limit":65536})", R"({"handleId":"h","limit":-1})",
                     R"({"handleId":"h","limit":2.0})", R"({"handleId":"h","limit":1e1})",
                     R"({"handleId":"h","after":-1})", R"({"HandleId":"h"})", R"({})", R"("h")"}) {
        EXPECT_EQ(channel_page_request_from_payload(tree(bad)), std::unexpected(problem)) << bad;
    }
    EXPECT_EQ(outcome<PageRequest>(R"({"handleId":"h","limit":65535})"), "ok");
}

TEST(ChannelRecords, OtherRequestsKeepThePayload) {
    const json::Value payload = tree(R"({"channelKey":"k"})");
    EXPECT_EQ(channel_open_from_payload(payload), Open{"k"});
    EXPECT_EQ(payload, tree(R"({"channelKey":"k"})"));
    EXPECT_EQ(outcome<Open>(R"({"channelKey":"k","x":1})"), "unknown field `x`, expected `channelKey`");
    EXPECT_FALSE(channel_open_from_payload(tree(R"({"channelKey":"k","x":1})")));
    EXPECT_EQ(channel_send_from_payload(tree(R"(["h","hello"])")), (Send{"h", "hello"}));
    EXPECT_FALSE(channel_send_from_payload(tree(R"({"handleId":"h"})")));
    EXPECT_EQ(channel_handle_from_payload(tree(R"({"handleId":"h"})")), Handle{"h"});
    EXPECT_FALSE(channel_handle_from_payload(tree(R"({"handleId":5})")));
}

TEST(ChannelRecords, Answers) {
    // Kept without braces so that a test can close the object at once or append a text member
    // first.
    const std::string receipt =
        R"("id":"m","conversationId":"c","sequence":4,"authorKind":"bot","createdAt":"t1","expiresAt":"t2")";
    EXPECT_EQ(outcome<Receipt>("{" + receipt + "}"), "ok");
    auto read = json::read_value<Receipt>(tree("{" + receipt + "}"), json::kHostWireReading);
    EXPECT_EQ(read->player_id, std::nullopt);
    EXPECT_EQ(read->author_kind, "bot");
    EXPECT_EQ(outcome<Receipt>(R"({"id":"m","conversationId":"c","sequence":4,"authorKind":"player","createdAt":"t"})"),
              "missing field `expiresAt`");
    EXPECT_EQ(
        outcome<Receipt>(
            R"({"id":"m","conversationId":"c","sequence":"4","authorKind":"player","createdAt":"t","expiresAt":"t"})")
            .find("invalid type"),
        0u);
    // Only nextCursor may be left out here: items is refused below both when null and when absent.
    EXPECT_EQ(json::read_value<Page>(tree(R"({"revision":3,"items":[]})"), json::kHostWireReading),
              (Page{3, {}, std::nullopt}));
    EXPECT_NE(outcome<Page>(R"({"revision":3,"items":null})"), "ok");
    EXPECT_EQ(outcome<Page>(R"({"revision":3})"), "missing field `items`");
    const std::string message = "{" + receipt + R"(,"text":"hi"})";
    EXPECT_EQ(outcome<Page>(R"({"revision":3,"items":[)" + message + "]}"), "ok");
    // The first item is complete and the second lacks its text, so one bad item refuses the whole
    // page.
    EXPECT_EQ(outcome<Page>(R"({"revision":3,"items":[)" + message + ",{" + receipt + "}]}"), "missing field `text`");
    EXPECT_EQ(json::read_value<State>(tree(R"([7,"c"])"), json::kHostWireReading), (State{7, "c"}));
}

TEST(ChannelRecords, MessageBodies) {
    // A null session and a missing one fail with different messages, so the member is required and
    // cannot be null. The first case also shows that an object may hold a record in array form.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"text":"hi","session":["s",3]})", "ok"},
        {R"({"text":"hi","session":null})", "invalid type: null, expected struct Session"},
        {R"({"text":"hi"})", "missing field `session`"},
        {R"("hi")", "invalid type: string \"hi\", expected struct Body"},
        {R"(["hi"])", "invalid length 1, expected struct Body with 2 elements"},
        {R"({"text":"hi","session":{"sessionId":"s","generation":0}})", "ok"},
        {R"({"text":"hi","session":{"sessionId":"s","generation":-1}})", "invalid number"},
        {R"({"text":"hi","session":{"sessionId":"s","generation":1,"x":1}})",
         "unknown field `x`, expected `sessionId` or `generation`"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome<Body>(text), expected) << text;
    EXPECT_EQ(json::read_value<Body>(tree(R"({"text":"hi","session":["s",3]})"), json::kHostWireReading),
              (Body{"hi", Session{"s", 3}}));
    // The list of expected names changes with its length: one name stands alone, two are joined by
    // "or", and three follow "one of".
    EXPECT_EQ(outcome<Page>(R"({"revision":0,"items":[],"handleId":"h"})"),
              "unknown field `handleId`, expected one of `revision`, `items`, `nextCursor`");
    EXPECT_EQ(outcome<Page>(R"([0,[]])"), "invalid length 2, expected struct Page with 3 elements");
    // The null still takes up one of the seven positions. Dropping trailing elements is refused by
    // count, as the next check shows.
    EXPECT_EQ(outcome<Receipt>(R"(["m","c",1,"",null,"t","t"])"), "ok");
    EXPECT_EQ(outcome<Receipt>(R"(["m","c",1,""])"), "invalid length 4, expected struct Receipt with 7 elements");
}

}  // namespace
}  // namespace vantor::channels
