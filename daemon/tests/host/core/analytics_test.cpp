// capture_analytics: the submission's checks, the ids and member order of
// the batch, the context by the matchmaking state, and the acknowledgement.

#include "host/core/analytics.h"

#include <gtest/gtest.h>

namespace vantor::host::core {
namespace {

// A text that does not parse records a failure but does not stop the test; the caller goes on with
// a default value.
json::Value parse(std::string_view text) {
    auto value = json::parse_content(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// The bootstrap and the binding name the same game and build. These ids come back in the results:
// game-1 in the request path, build-1 as the context's appVersion.
HostState host_for(const SessionGate& gate) {
    json::Value bootstrap(json::Object{{"interface_version", json::Value::from_u64(6)},
                                       {"game_id", json::Value("game-1")},
                                       {"build_id", json::Value("build-1")}});
    return *HostState::make(std::move(bootstrap), GameBinding{"game-1", "build-1", true, false}, gate, "Me", 64);
}

// Flattens either outcome into one string, so a single comparison covers it: a problem reads
// "status code: message", a prepared call reads "method path body". Calls that leave out the key
// share key-1, which matters because the ids in the batch depend on it.
std::string built(HostState& host, std::string_view request, std::string_view key = "key-1") {
    auto call = capture_analytics(host, parse(request), key);
    if (!call) return std::to_string(call.error().status) + " " + call.error().code + ": " + call.error().message;
    return call->method + " " + call->path + " " + json::to_text(*call->body);
}

TEST(Analytics, SubmissionChecks) {
    const SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    HostState host = host_for(gate);
    const std::string ok = R"({"name":"n","properties":{},"occurredAt":"2030-01-01T00:00:00Z"})";
    EXPECT_TRUE(built(host, ok).starts_with("POST /v1/games/game-1/analytics/events "));
    // An unknown member is a shape problem, while a known member with a bad value is an invalid
    // argument. The last row breaks three rules at once, with its oversized property, the
    // occurredAt of "t" and the extra x, and must report the size: that check comes before the
    // other two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"name":"n","properties":[],"occurredAt":"2030-01-01T00:00:00Z"})",
         "400 invalid_argument: analytics submission is invalid"},
        {R"({"name":")" + std::string(129, 'n') + R"(","properties":{},"occurredAt":"2030-01-01T00:00:00Z"})",
         "400 invalid_argument: analytics submission is invalid"},
        {R"({"name":"n","properties":{},"occurredAt":"2030-01-01"})",
         "400 invalid_argument: analytics submission is invalid"},
        {R"({"name":"n","properties":{},"occurredAt":"2030-01-01T00:00:00Z","x":1})",
         "400 invalid_shape: operation payload is invalid"},
        {R"({"name":"n","properties":{"p":")" + std::string(16384, 'x') + R"("},"occurredAt":"t","x":1})",
         "400 request_too_large: analytics submission is too large"},
    };
    for (const auto& [request, expected] : cases) EXPECT_EQ(built(host, request), expected) << request.substr(0, 80);
    // A name of 128 characters is the longest accepted; the table above refuses 129.
    EXPECT_FALSE(built(host, R"({"name":")" + std::string(128, 'n') +
                                 R"(","properties":{},"occurredAt":"2030-01-01T00:00:00Z"})")
                     .starts_with("400"));
    // The key is checked along with the submission: one containing a space gets the same problem
    // as a bad event, although the request itself is good.
    EXPECT_EQ(built(host, ok, "a b"), "400 invalid_argument: analytics submission is invalid");

    // No player identity: the session id is still fixed by this capture.
    const SessionGate anonymous("player");
    HostState nobody = host_for(anonymous);
    EXPECT_EQ(built(nobody, ok), "401 not_authenticated: analytics requires a player identity");
    // The id is set although the call ended in 401, so it has to be assigned before the identity
    // check returns.
    EXPECT_TRUE(nobody.analytics_session_id.has_value());
    // The same host and submission succeeded above, so the switch alone accounts for the 503.
    host.analytics_enabled = false;
    EXPECT_EQ(built(host, ok), "503 capability_unavailable: analytics is unavailable with this Host configuration");
}

TEST(Analytics, BatchAndContext) {
    const SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    HostState host = host_for(gate);
    // The properties are deliberately out of alphabetical order. The expected text below has b
    // before a again, so the batch must keep the order of the submission and not sort it.
    const std::string ok = R"({"name":"n","properties":{"b":1,"a":2},"occurredAt":"2030-01-01T00:00:00Z"})";
    const std::string first = built(host, ok, "key-1");
    EXPECT_NE(first.find(R"({"batchId":"event_)"), std::string::npos);
    // Here sentAt equals the submission's occurredAt. A clock reading in its place would make two
    // builds of one submission differ and break the replay comparison further down.
    EXPECT_NE(first.find(R"(","sentAt":"2030-01-01T00:00:00Z","events":[{"v":2,"eventId":"event_)"), std::string::npos);
    EXPECT_NE(
        first.find(
            R"("groups":{},"properties":{"b":1,"a":2},"context":{"sdkVersion":"native","appVersion":"build-1"}}]})"),
        std::string::npos)
        << first;
    const std::string second = built(host, ok, "key-2");
    // Cuts 90 characters starting at the member's name, enough to compare the session ids without
    // parsing the body. The name must be present: substr throws when find has returned npos.
    const auto session_of = [](const std::string& text) {
        const auto at = text.find("analyticsSessionId");
        return text.substr(at, 90);
    };
    EXPECT_EQ(session_of(first), session_of(second));
    // Repeating key-1 after key-2 has been used must give the first text byte for byte, event and
    // batch ids included. A retry under the same key therefore sends the same batch.
    EXPECT_EQ(built(host, ok, "key-1"), first);

    AllocationGrant grant;
    grant.session_id = "s-1";
    // Generation 0 counts as not connected: the status is allocated and a grant is held, yet the
    // context must leave the multiplayer session out until the generation becomes 4.
    grant.connection_generation = 0;
    host.matchmaking.status = "allocated";
    host.matchmaking.grant = std::move(grant);
    EXPECT_EQ(built(host, ok).find("multiplayerSessionId"), std::string::npos);
    host.matchmaking.grant->connection_generation = 4;
    EXPECT_NE(built(host, ok).find(R"("multiplayerSessionId":"s-1","connectionGeneration":4})"), std::string::npos);
    // The grant is still in place, but leaving this very session at this generation takes it out
    // of the context again.
    host.left_session = LeftSession{"s-1", 4};
    EXPECT_EQ(built(host, ok).find("multiplayerSessionId"), std::string::npos);
}

TEST(Analytics, Acknowledgements) {
    // Gives the error code for a refusal and the body's text for an answer. The two can't be
    // confused, since a body starts with a brace.
    const auto ack = [](std::string_view body) {
        auto outcome = read_analytics_ack(UpstreamAnswer{200, parse(body)});
        if (!outcome) return outcome.error().code;
        return std::string(outcome->body.begin(), outcome->body.end());
    };
    // For persisted, the two accepted rows have counts that add up to one event: 1 + 0 or 0 + 1,
    // while 1 + 1 is refused. The answer is rebuilt with the status alone, so the counts and the
    // extra member do not reach the caller.
    EXPECT_EQ(ack(R"({"status":"persisted","accepted":1,"duplicates":0,"more":1})"), R"({"status":"persisted"})");
    EXPECT_EQ(ack(R"({"status":"persisted","accepted":0,"duplicates":1})"), R"({"status":"persisted"})");
    EXPECT_EQ(ack(R"({"status":"persisted","accepted":1,"duplicates":1})"), "upstream_invalid");
    EXPECT_EQ(ack(R"({"status":"needs_pro","accepted":0,"duplicates":0})"), R"({"status":"needs_pro"})");
    // A status saying the event was not stored contradicts an accepted count of 1, so the whole
    // acknowledgement is refused.
    EXPECT_EQ(ack(R"({"status":"monthly_cap_reached","accepted":1,"duplicates":0})"), "upstream_invalid");
    // Both counts are required: without duplicates even a known status is refused.
    EXPECT_EQ(ack(R"({"status":"discarded","accepted":0})"), "upstream_invalid");
    EXPECT_EQ(ack(R"({"status":"other","accepted":1,"duplicates":0})"), "upstream_invalid");
    auto away = read_analytics_ack(std::unexpected(UpstreamFailure{UpstreamFailure::Kind::unavailable, 0}));
    EXPECT_EQ(away.error().code, "upstream_unavailable");
    EXPECT_TRUE(away.error().retryable);
    // A failure of kind invalid ends in the same code as a bad acknowledgement, even though it
    // carries status 200.
    auto garbled = read_analytics_ack(std::unexpected(UpstreamFailure{UpstreamFailure::Kind::invalid, 200}));
    EXPECT_EQ(garbled.error().code, "upstream_invalid");
}

}  // namespace
}  // namespace vantor::host::core
