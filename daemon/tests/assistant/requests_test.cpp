/*
 * Tests both directions of the assistant's HTTP exchange without a network: the request body built
 * for a turn, and the reading of error statuses, status answers and the event stream. Builders and
 * readers return either a value or a Problem, and the tests pin both the value and the limit at
 * which it turns into a refusal. Turn tests start from one valid request and alter it. Decoder
 * tests keep one decoder across several feeds, because an unfinished line or event lives on inside
 * it.
 */
#include "assistant/requests.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::assistant {
namespace {

// The refused "sat_" id below has this same tail, so only its prefix can be what rules it out.
const std::string kThread = "sth_01HZX3M8Q9ABCDEFGHJKMNPQRS";

// The body counts only for 403 and 503 here: a 401 stays sign_in_required even when its code says
// age_restricted, and a 500 ignores a well-formed reason. Codes match by case. A 503 reason is
// looked at only under the code assistant_unavailable, so "busy" with "daily_cap" is plain
// unavailable, and a reason of the wrong type falls back to assistant_unavailable.
TEST(AssistantRequests, ProblemFromStatus) {
    struct Case {
        std::uint16_t status;
        std::string body;
        Problem expected;
    };
    const Case cases[] = {
        {400, "", Problem::invalid_request},
        {401, R"({"error":{"code":"age_restricted"}})", Problem::sign_in_required},
        {403, R"({"error":{"code":"age_restricted"}})", Problem::age_restricted},
        {403, R"({"error":{"code":"consent_required"}})", Problem::consent_required},
        {403, R"({"error":{"code":"social_restricted"}})", Problem::social_restricted},
        {403, R"({"error":{"code":"Age_Restricted"}})", Problem::unavailable},
        {403, "", Problem::unavailable},
        {404, "", Problem::not_found},
        {429, "not json", Problem::rate_limited},
        {503, R"({"error":{"code":"assistant_unavailable","reason":"daily_cap"}})", Problem::daily_cap},
        {503, R"({"error":{"code":"assistant_unavailable","reason":"environment_budget"}})",
         Problem::environment_budget},
        {503, R"({"error":{"code":"assistant_unavailable","reason":"provider"}})", Problem::assistant_unavailable},
        {503, R"({"error":{"code":"assistant_unavailable"}})", Problem::assistant_unavailable},
        {503, R"({"error":{"code":"assistant_unavailable","reason":7}})", Problem::assistant_unavailable},
        {503, R"({"error":{"code":"busy","reason":"daily_cap"}})", Problem::unavailable},
        {503, "", Problem::unavailable},
        {503, R"({"error":"assistant_unavailable"})", Problem::unavailable},
        {500, R"({"error":{"code":"assistant_unavailable","reason":"daily_cap"}})", Problem::unavailable},
        {409, "", Problem::unavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problem_from_status(c.status, c.body), c.expected) << c.status << " " << c.body;
}

// The player id is the one the caller passes: "other" in the body is ignored and "usr_1" is kept.
TEST(AssistantRequests, StatusAnswers) {
    auto read = read_status(
        R"({"available":false,"consented":true,"consentVersion":"v1.2-a_b","unavailableReason":"daily_cap","playerId":"other"})",
        "usr_1");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (reply::Status{.player_id = "usr_1",
                                    .available = false,
                                    .unavailable_reason = "daily_cap",
                                    .consent_version = "v1.2-a_b",
                                    .consented = true}));
    // An unknown, null, mistyped or wrongly cased reason is dropped, and the rest of the answer
    // still stands.
    for (std::string_view reason : {R"("maintenance")", "null", "3", R"("Daily_cap")"}) {
        auto other = read_status(R"({"available":true,"consented":false,"consentVersion":"1","unavailableReason":)" +
                                     std::string(reason) + "}",
                                 "usr_1");
        ASSERT_TRUE(other) << reason;
        EXPECT_FALSE(other->unavailable_reason) << reason;
    }
    // Unlike the reason, the two flags and the consent version are required with the right type,
    // and text after the closing brace spoils the whole answer.
    for (std::string_view refused : {
             R"({"available":true,"consentVersion":"1"})",
             R"({"available":"yes","consented":true,"consentVersion":"1"})",
             R"({"available":true,"consented":true,"consentVersion":""})",
             R"({"available":true,"consented":true,"consentVersion":"a b"})",
             R"({"available":true,"consented":true,"consentVersion":1})",
             "[]",
             "",
             R"({"available":true,"consented":true,"consentVersion":"1"} x)",
         }) {
        EXPECT_EQ(read_status(refused, "usr_1"), std::unexpected(Problem::invalid_response)) << refused;
    }
    // A consent version may have 64 bytes but not 65.
    EXPECT_TRUE(read_status(R"({"available":true,"consented":true,"consentVersion":")" + std::string(64, 'v') + R"("})",
                            "usr_1"));
    EXPECT_FALSE(read_status(
        R"({"available":true,"consented":true,"consentVersion":")" + std::string(65, 'v') + R"("})", "usr_1"));
}

// A valid request with neither thread nor context. Its key has 16 bytes, the shortest length
// accepted.
TurnRequest good_turn() {
    TurnRequest turn;
    turn.message = "Which games are like chess?";
    turn.consent_version = "2024-01";
    turn.key = std::string(16, 'k');
    return turn;
}

// The key is checked but does not appear in the body. The context object is sent even when the
// caller sets none of it, since it carries "experience".
TEST(AssistantRequests, TurnBodies) {
    auto plain = turn_request_body(good_turn());
    ASSERT_TRUE(plain);
    EXPECT_EQ(
        json::to_text(*plain),
        R"({"message":"Which games are like chess?","consentVersion":"2024-01","context":{"experience":["theme"]}})");

    auto full = good_turn();
    // The message is trimmed before it is measured: 504 characters here, 500 once the outer spaces
    // and line break are gone, so it just fits.
    full.message = "  " + std::string(500, 'x') + "\n ";
    full.thread_id = kThread;
    full.context = TurnContext{"/games/chess-1:x~y", "game_abc-1", "idea_Z_9"};
    auto body = turn_request_body(full);
    ASSERT_TRUE(body);
    EXPECT_EQ(json::to_text(*body),
              R"({"message":")" + std::string(500, 'x') +
                  R"(","consentVersion":"2024-01","context":{"path":"/games/chess-1:x~y","gameId":"game_abc-1",)"
                  R"("ideaId":"idea_Z_9","experience":["theme"]},"threadId":")" +
                  kThread + R"("})");

    struct Refused {
        const char* what;
        void (*change)(TurnRequest&);
    };
    // The NUL case passes its length, 3, because the literal would otherwise end after "a". The
    // blank message includes U+3000, so wide spaces count as blank too. The over-long ids and
    // paths are one byte past the limit, such as 5 + 61 = 66 for a game id.
    const Refused refused[] = {
        {"blank message", [](TurnRequest& t) { t.message = " \t\u3000"; }},
        {"501 characters", [](TurnRequest& t) { t.message = std::string(501, 'x'); }},
        {"NUL", [](TurnRequest& t) { t.message = std::string("a\0b", 3); }},
        {"empty consent", [](TurnRequest& t) { t.consent_version = ""; }},
        {"65-byte consent", [](TurnRequest& t) { t.consent_version = std::string(65, 'a'); }},
        {"consent with space", [](TurnRequest& t) { t.consent_version = "a b"; }},
        {"thread id of a turn", [](TurnRequest& t) { t.thread_id = "sat_01HZX3M8Q9ABCDEFGHJKMNPQRS"; }},
        {"path without slash", [](TurnRequest& t) { t.context.path = "games"; }},
        {"path with space", [](TurnRequest& t) { t.context.path = "/a b"; }},
        {"empty path", [](TurnRequest& t) { t.context.path = ""; }},
        {"201-byte path", [](TurnRequest& t) { t.context.path = "/" + std::string(200, 'a'); }},
        {"game prefix only", [](TurnRequest& t) { t.context.game_id = "game_"; }},
        {"game id of an idea", [](TurnRequest& t) { t.context.game_id = "idea_abc"; }},
        {"66-byte game id", [](TurnRequest& t) { t.context.game_id = "game_" + std::string(61, 'a'); }},
        {"idea id with dot", [](TurnRequest& t) { t.context.idea_id = "idea_a.b"; }},
        {"15-byte key", [](TurnRequest& t) { t.key = std::string(15, 'k'); }},
        {"129-byte key", [](TurnRequest& t) { t.key = std::string(129, 'k'); }},
        {"key with colon", [](TurnRequest& t) { t.key = std::string(16, 'k') + ":"; }},
    };
    for (const auto& r : refused) {
        // Each case alters a fresh valid request, so a refusal can come only from that one change.
        auto turn = good_turn();
        r.change(turn);
        EXPECT_FALSE(turn_request_body(turn)) << r.what;
    }
    // The upper limits all at once: a message of 500, a path of 1 + 199 = 200, a game id of 5 + 60
    // = 65 and a key of 128.
    auto edges = good_turn();
    edges.message = std::string(500, 'x');
    edges.context.path = "/" + std::string(199, 'a');
    edges.context.game_id = "game_" + std::string(60, 'a');
    edges.key = std::string(128, 'k');
    EXPECT_TRUE(turn_request_body(edges));
    edges.context.path = "/games";
    EXPECT_TRUE(turn_request_body(edges));
}

using Events = std::vector<StreamEvent>;

// Feeds the chunks in order to the caller's decoder and gathers the events. It stops at the first
// refused chunk and returns what came before.
Events feed_all(EventStreamDecoder& decoder, std::initializer_list<std::string_view> chunks) {
    Events all;
    for (auto chunk : chunks) {
        auto events = decoder.feed(chunk);
        EXPECT_TRUE(events) << chunk;
        if (!events) break;
        all.insert(all.end(), events->begin(), events->end());
    }
    return all;
}

TEST(EventStream, Events) {
    struct Case {
        const char* what;
        std::initializer_list<std::string_view> chunks;
        Events expected;
    };
    // An event needs a data line, even an empty one: a name followed by an empty line gives
    // nothing, and that name does not pass to the next event. A final CR may be half of a CRLF, so
    // the "lone CRs" case sends one more byte to settle it.
    const Case cases[] = {
        {"named event of two lines", {"event: turn\ndata: a\ndata: b\n\n"}, {{"turn", "a\nb"}}},
        {"unnamed", {"data: x\n\n"}, {{"message", "x"}}},
        {"CR then LF across chunks", {"data: x\r", "\n\r\n"}, {{"message", "x"}}},
        {"lone CRs", {"data: x\rdata: y\r\r", "x"}, {{"message", "x\ny"}}},
        {"empty line clears the name", {"event: a\n\ndata: x\n\n"}, {{"message", "x"}}},
        {"comment, unknown fields", {": hi\nid: 3\nretry: 5\ndata\n\n"}, {{"message", ""}}},
        {"one space dropped", {"data:  two\n\ndata:none\n\n"}, {{"message", " two"}, {"message", "none"}}},
        {"incomplete event kept back", {"data: x\n"}, {}},
        {"byte by byte", {"e", "v", "e", "n", "t", ":", "z", "\n", "d", "ata:1", "\n", "\n"}, {{"z", "1"}}},
        {"colon in value", {"data: a:b\n\n"}, {{"message", "a:b"}}},
        {"empty event name", {"event:\ndata: q\n\n"}, {{"message", "q"}}},
    };
    for (const auto& c : cases) {
        EventStreamDecoder decoder;
        EXPECT_EQ(feed_all(decoder, c.chunks), c.expected) << c.what;
    }
}

TEST(EventStream, Bounds) {
    {
        EventStreamDecoder decoder;
        // A line still without its end is measured too, so input that never breaks can't grow the
        // buffer without bound.
        EXPECT_TRUE(decoder.feed(std::string(EventStreamDecoder::kLimit, 'a')));
        EXPECT_EQ(decoder.feed("a"), std::unexpected(Problem::invalid_response));
    }
    {
        // A line at the bound with its CR still waiting is not over it.
        EventStreamDecoder decoder;
        EXPECT_TRUE(decoder.feed(std::string(EventStreamDecoder::kLimit, 'a') + "\r"));
        EXPECT_TRUE(decoder.feed("\n"));
    }
    {
        // The bound holds for a line that arrives whole too.
        EventStreamDecoder decoder;
        // The colon makes the line one byte too long. It is a comment, so the bound applies
        // whatever the line means.
        EXPECT_EQ(decoder.feed(":" + std::string(EventStreamDecoder::kLimit, 'a') + "\n"),
                  std::unexpected(Problem::invalid_response));
    }
    {
        // Data: each line's bytes plus one, over the event.
        EventStreamDecoder decoder;
        // With limit L each line costs L/2 - 1 bytes plus one, so two lines make L and pass. The
        // extra empty data line below adds one more and is refused. Reusing the decoder also shows
        // that the count starts again after a finished event.
        const std::string half(EventStreamDecoder::kLimit / 2 - 1, 'd');
        auto events = decoder.feed("data:" + half + "\ndata:" + half + "\n\n");
        ASSERT_TRUE(events);
        ASSERT_EQ(events->size(), 1u);
        EXPECT_EQ(decoder.feed("data:" + half + "\ndata:" + half + "\ndata:\n"),
                  std::unexpected(Problem::invalid_response));
    }
    {
        EventStreamDecoder decoder;
        EXPECT_EQ(decoder.feed("data: \xff\n"), std::unexpected(Problem::invalid_response));
    }
    {
        // Ill-formed UTF-8 is judged per line, once the line is whole.
        EventStreamDecoder decoder;
        // The euro sign is E2 82 AC. Cut after two bytes it is no fault yet, because the line has
        // not ended.
        EXPECT_TRUE(decoder.feed("data: \xe2\x82"));
        auto events = decoder.feed("\xac\n\n");
        ASSERT_TRUE(events);
        EXPECT_EQ(*events, (Events{{"message", "\u20ac"}}));
    }
}

}  // namespace
}  // namespace vantor::assistant
