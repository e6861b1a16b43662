// A host call through a scripted bridge with JSON answers: what is sent,
// how answers, unreadable answers and failures come back through
// call_upstream, and the bytes wiped on the way.

#include "game/host_upstream.h"

#include <gtest/gtest.h>

#include "auth/game/player_session.h"
#include "host/core/execution.h"

namespace vantor::game {
namespace {

// Stands in for the bridge. It keeps a copy of each request in call order and hands out one
// prepared answer, so a test can check both directions.
struct Script {
    std::vector<auth::game::SessionRequest> sent;
    std::expected<auth::game::SessionResponse, std::uint8_t> next;

    BlockingSend send() {
        // The lambda captures this, so the Script must stay in place and outlive any executor
        // built from send().
        return [this](auth::game::SessionRequest request) {
            sent.push_back(request);
            // Moving out uses up the answer. Set next again before each call that is expected to
            // reach the bridge, or the call gets a moved-from value.
            return std::move(next);
        };
    }
};

auth::game::SessionResponse json_response(std::uint16_t status, std::string_view text) {
    return {status, std::vector<std::uint8_t>(text.begin(), text.end()), true};
}

// JSON both ways; "/v1/refused" is refused.
UpstreamCodec json_codec() {
    return UpstreamCodec{
        [](const model::UpstreamRequest& request) -> std::optional<EncodedCall> {
            // An empty optional is how the encoder refuses a call; the last check in the test
            // relies on this path.
            if (request.path == "/v1/refused") return std::nullopt;
            // The query is folded into the path here, so {"queue", "a b"} goes out as
            // ?queue=a%20b. The idempotency key is not copied into the call.
            EncodedCall call{request.method, host::core::build_path_with_query(request.path, request.query), {}, {}};
            if (request.body) {
                const std::string text = json::to_text(*request.body);
                call.body = std::vector<std::uint8_t>(text.begin(), text.end());
            }
            return call;
        },
        [](const model::UpstreamRequest&, std::uint16_t,
           std::span<const std::uint8_t> body) -> std::optional<json::Value> {
            // The view covers the body bytes without needing a terminating zero. The status is
            // ignored, so this decoder reads a 404 and a 200 body alike.
            auto parsed = json::parse_tree(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
            if (!parsed) return std::nullopt;
            return std::move(*parsed);
        }};
}

TEST(HostUpstream, CallsGoOutAndAnswersComeBackThroughCallUpstream) {
    host::SessionGate gate("player");
    host::core::HostState host(gate, host::GameBinding{"g", "b", true, false});
    Script script;
    const auto executor = upstream_executor(script.send(), json_codec());
    model::UpstreamRequest request{.path = "/v1/games/g/ratings",
                                   .method = "POST",
                                   .query = {{"queue", "a b"}},
                                   .body = *json::parse_tree(R"({"x":1})"),
                                   .headers = {},
                                   .idempotency_key = "key-1"};

    script.next = json_response(200, R"({"rating":5})");
    auto answer = host::core::call_upstream(host, request, executor);
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::to_text(*answer), R"({"rating":5})");
    ASSERT_EQ(script.sent.size(), 1u);
    EXPECT_EQ(script.sent[0].method, "POST");
    EXPECT_EQ(script.sent[0].path, "/v1/games/g/ratings?queue=a%20b");
    EXPECT_EQ(script.sent[0].idempotency_key, "key-1");
    // Neither the request nor the codec sets a deadline, so this pins the value added on the way
    // to the bridge.
    EXPECT_EQ(script.sent[0].deadline_ms, 20000u);
    EXPECT_EQ(std::string(script.sent[0].body->begin(), script.sent[0].body->end()), R"({"x":1})");

    // Holding an expected lets one table cover both HTTP answers and failures of the bridge
    // itself.
    struct Case {
        std::expected<auth::game::SessionResponse, std::uint8_t> response;
        std::uint16_t status;
        std::string code;
        std::string message;
    };
    // A readable 404 keeps its status and the code from its body, but its message is fixed text.
    // An unreadable 404 turns into 502, just as an unreadable 200 does.
    const std::vector<Case> cases = {
        {json_response(404, R"({"error":{"code":"no_queue"}})"), 404, "no_queue", "player request was rejected"},
        {json_response(200, "not json"), 502, "upstream_invalid", "upstream response was invalid"},
        {json_response(404, "not json"), 502, "upstream_invalid", "upstream response was invalid"},
        // A 429 or 5xx whose body does not read: the service is away.
        {json_response(429, "not json"), 503, "upstream_unavailable", "authenticated player service is unavailable"},
        {json_response(502, "<html>"), 503, "upstream_unavailable", "authenticated player service is unavailable"},
        {std::unexpected(auth::game::kInvalid), 502, "upstream_invalid", "upstream response was invalid"},
        {std::unexpected(auth::game::kUnavailable), 503, "upstream_unavailable",
         "authenticated player service is unavailable"},
    };
    for (const auto& c : cases) {
        // The table is const, so this copies the row's response, and send() then moves from the
        // copy.
        script.next = c.response;
        const auto failed = host::core::call_upstream(host, request, executor);
        // Stops the test if the call succeeded, because error() may only be read when no value is
        // held.
        ASSERT_FALSE(failed) << c.code;
        EXPECT_EQ(failed.error().status, c.status) << c.code;
        EXPECT_EQ(failed.error().code, c.code);
        EXPECT_EQ(failed.error().message, c.message);
    }

    // A refused call is never sent.
    const auto sent = script.sent.size();
    request.path = "/v1/refused";
    EXPECT_EQ(host::core::call_upstream(host, request, executor).error().code, "upstream_unavailable");
    // Comparing with the count taken just before the call shows that the refusal happened ahead of
    // the bridge, not as an answer from it.
    EXPECT_EQ(script.sent.size(), sent);
}

}  // namespace
}  // namespace vantor::game
