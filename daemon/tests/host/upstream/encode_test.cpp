/*
 * Gives encode_request_body a method, a path and a JSON body, and checks the protobuf bytes or the
 * refusal that comes out. Accepted bodies go through encoded and are then read back as raw field
 * numbers by decode_raw, or compared as hex, so the checks do not lean on the message classes that
 * may have written them. Refused requests must give UpstreamWireError::invalid. Later tests cover
 * router paths and analytics events, the latter also straight through build_event.
 */
#include <gtest/gtest.h>

#include "host/analytics/event.h"
#include "host/upstream_wire/upstream_wire.h"
#include "platform_protocol/measurement.pb.h"
#include "support.h"

namespace vantor::upstream_wire {
namespace {

using upstream_test::decode_raw;
using upstream_test::hex;
using upstream_test::parse;
using upstream_test::request;

// Uses EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
// return void. A refusal is thus recorded as a failure and an empty vector is returned, so a
// caller that expects an empty body still fails.
std::vector<std::uint8_t> encoded(const model::UpstreamRequest& r) {
    auto body = encode_request_body(r);
    EXPECT_TRUE(body) << r.method << " " << r.path;
    if (!body) return {};
    // A request without a body may have no bytes either, so the kind has to be checked to tell it
    // from an empty message.
    EXPECT_EQ(body->kind, EncodedBody::Kind::protobuf) << r.path;
    return body->bytes;
}

// One row of the route table per case; protoc reads each body back.
TEST(UpstreamEncoding, EveryRowAsProtocReadsIt) {
    // The raw text shows what is really on the wire, so a field left at zero is simply missing.
    // Party member data with value "" and expectedVersion 0 encodes to nothing, and its unknown
    // member x is ignored. In the qos row 12.5 shows as the bits 0x4029000000000000, while a
    // jitter of -0.0 is dropped like a plain zero, which is why field 4 is absent. List elements
    // differ: the empty region in ["", "eu"] keeps its place as 5: "".
    struct Case {
        const char* method;
        const char* path;
        const char* body;
        const char* raw;  // protoc --decode_raw
    } cases[] = {
        {"PUT", "/v1/games/g/party/data/k.1", R"({"value": "v", "expectedVersion": 7})", "1: \"v\"\n2: 7\n"},
        {"PUT", "/v1/games/g/party/members/me/data/a-b_c", R"({"value": "", "expectedVersion": 0, "x": 1})", ""},
        {"PUT", "/v1/games/g/presence", R"({"leaseGeneration": 1, "revision": 300})", "1: 1\n2: 300\n"},
        {"PUT", "/v1/games/g/conversations/p/read", R"({"sequence": 5})", "1: 5\n"},
        {"POST", "/v1/games/g/qos-results",
         R"({"challengeId": "c", "results": [{"region": "eu", "samples": 2147483647, "medianRttMs": 12.5,
             "jitterMs": -0.0, "loss": 1e-3, "method": "udp"}, {"region": "us", "samples": 0, "medianRttMs": 0,
             "jitterMs": 0, "loss": 0}]})",
         "1: \"c\"\n2 {\n  1: \"eu\"\n  2: 2147483647\n  3: 0x4029000000000000\n  5: 0x3f50624dd2f1a9fc\n"
         "  6: \"udp\"\n}\n2 {\n  1: \"us\"\n}\n"},
        {"POST", "/v1/matchmaking/tickets", R"({"queue": "q", "source": {"kind": "account_party"},
             "regionPreferences": ["", "eu"]})",
         "1: \"q\"\n3 {\n  1: \"account_party\"\n}\n5: \"\"\n5: \"eu\"\n"},
        {"POST", "/v1/games/g/tickets:matchmake", R"({"queue": "q", "regionPreferences": []})", "1: \"q\"\n"},
        {"POST", "/v1/games/g/worlds/w:join", R"({"connectionGeneration": 12})", "3: 12\n"},
        {"POST", "/v1/matchmaking/tickets/t:accept", R"({"proposalId": "p"})", "1: \"p\"\n"},
        {"POST", "/v1/games/g/tickets/t:decline", R"({"proposalId": "p"})", "1: \"p\"\n"},
        {"POST", "/v1/sessions/s:leave", R"({"gameId": "g", "connectionGeneration": 2})", "1: \"g\"\n2: 2\n"},
        {"POST", "/v1/games/g/economy/purchase-requests",
         R"({"requestId": "r", "lines": [{"offerId": "o", "quantity": 2, "expectedUnitSparks": 9}]})",
         "1: \"r\"\n2 {\n  1: \"o\"\n  2: 2\n}\n"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests",
         R"({"requestId": "r", "minimumSparks": 10, "surface": "desktop"})", "1: \"r\"\n2: 10\n3: 2\n"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:approve",
         R"({"version": 1, "provider": "google_play", "packId": "p"})", "1: 1\n2: 3\n3: \"p\"\n"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:apple-transaction",
         R"({"version": 1, "signedTransaction": "s"})", "1: 1\n2: \"s\"\n"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:ack", R"({"version": 3})", "1: 3\n"},
        // A decline on a Sparks request is its own row, not a ticket's.
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:decline", R"({"version": 4})", "1: 4\n"},
        {"POST", "/v1/games/g/economy/purchase-requests/r:accept", R"({"version": 5})", "1: 5\n"},
        {"POST", "/v1/games/g/economy/purchase-requests/r:decline", R"({"version": 6})", "1: 6\n"},
        {"POST", "/v1/games/g/conversations/p/messages", R"({"text": "hello there"})", "1: \"hello there\"\n"},
        {"POST", "/v1/games/g/channels/c/messages",
         R"({"text": "hello there", "session": {"sessionId": "s", "generation": 9}})",
         "1: \"hello there\"\n2 {\n  1: \"s\"\n  2: 9\n}\n"},
        {"DELETE", "/v1/games/g/presence", R"({"leaseGeneration": 0, "revision": 0})", ""},
    };
    // Names become numbers on the way: surface "desktop" is 2 and provider "google_play" is 3. A
    // line's expectedUnitSparks is accepted but not sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        EXPECT_EQ(decode_raw(encoded(request(c.method, c.path, c.body))), c.raw);
    }
}

TEST(UpstreamEncoding, BodiesWithoutContent) {
    auto get = encode_request_body(request("GET", "/v1/games/g/player-friends"));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->kind, EncodedBody::Kind::no_body);
    // A ticket's cancel sends an empty message, not no body, whatever came.
    for (auto* body : {static_cast<const char*>(nullptr), R"({"anything": 1})"}) {
        auto cancel = request("POST", "/v1/matchmaking/tickets/t:cancel");
        // Without this step the request has no body at all; both variants must give the same empty
        // message.
        if (body) cancel.body = parse(body);
        EXPECT_EQ(encode_request_body(cancel), EncodedBody::protobuf({}));
    }
    EXPECT_EQ(encode_request_body(request("POST", "/v1/games/g/tickets/t:reissue")), EncodedBody::protobuf({}));
    // An empty object is accepted for a join and sends an empty message, although a missing body
    // or an object with some other member is refused for the same path.
    EXPECT_EQ(encode_request_body(request("POST", "/v1/games/g/worlds/w:join", "{}")), EncodedBody::protobuf({}));
}

TEST(UpstreamEncoding, WholeMessageVectors) {
    // 18 is field 3 as a varint (3 * 8 + 0 = 24) and 00 its value. An explicit zero generation is
    // written, so the receiver can tell it from an absent one.
    EXPECT_EQ(hex(encoded(request("POST", "/v1/games/g/worlds/w:join", R"({"connectionGeneration": 0})"))), "18 00");
    // 300 is 2 * 128 + 44, so its varint is 44 with the continuation bit, AC, followed by 02.
    EXPECT_EQ(hex(encoded(request("PUT", "/v1/games/g/presence", R"({"leaseGeneration": 1, "revision": 300})"))),
              "08 01 10 AC 02");
    // Unlike the join's generation, these zeros are not written, and the body is empty.
    EXPECT_EQ(hex(encoded(request("DELETE", "/v1/games/g/presence", R"({"leaseGeneration": 0, "revision": 0})"))), "");
    // The empty queue is left out, but the empty list element stays: 2A is field 5 with a length
    // (5 * 8 + 2 = 42), and 00 is that length.
    EXPECT_EQ(hex(encoded(request("POST", "/v1/matchmaking/tickets", R"({"queue": "", "regionPreferences": [""]})"))),
              "2A 00");
}

// Types and ranges are strict. As a version, 1.0 is refused although it equals 1, and so are -1
// and 2^64, one past the largest unsigned 64-bit value. Samples stop at 2147483647, which passes
// in the route table, and 1e400 does not fit a double. How unknown members are treated depends on
// the route: a join refuses x, while party data ignores it.
TEST(UpstreamEncoding, Refusals) {
    const std::string key33(33, 'a');
    struct Case {
        const char* method;
        // A string and not a pointer, because some paths are joined with key33 at run time.
        std::string path;
        const char* body;  // null: absent
    } cases[] = {
        {"GET", "/v1/games/g/player-friends", "null"},
        {"GET", "/v1/games/g/player-friends", "{}"},
        {"PUT", "/v1/games/g/party/data/" + key33, R"({"value": "v", "expectedVersion": 1})"},
        {"PUT", "/v1/games/g/party/data/Key", R"({"value": "v", "expectedVersion": 1})"},
        {"PUT", "/v1/games//party/data/k", R"({"value": "v", "expectedVersion": 1})"},
        {"PUT", "/v1/games/g/party/data/k", R"({"value": "v", "expectedVersion": -1})"},
        {"PUT", "/v1/games/g/party/data/k", R"({"value": "v", "expectedVersion": 1.0})"},
        {"PUT", "/v1/games/g/party/data/k", R"({"value": "v", "expectedVersion": 18446744073709551616})"},
        {"PUT", "/v1/games/g/party/data/k", nullptr},
        {"PATCH", "/v1/games/g/presence", R"({"leaseGeneration": 1, "revision": 1})"},
        {"POST", "/v1/games/g/elsewhere", "{}"},
        {"DELETE", "/v1/games/g/party/data/k", "{}"},
        {"POST", "/v1/games/g/qos-results",
         R"({"challengeId": "c", "results": [{"region": "eu", "samples": 2147483648, "medianRttMs": 1,
             "jitterMs": 1, "loss": 0}]})"},
        {"POST", "/v1/games/g/qos-results",
         R"({"challengeId": "c", "results": [{"region": "eu", "samples": 1, "medianRttMs": 1, "jitterMs": 1,
             "loss": 0, "method": 7}]})"},
        {"POST", "/v1/games/g/qos-results",
         R"({"challengeId": "c", "results": [{"region": "eu", "samples": 1, "medianRttMs": 1e400, "jitterMs": 1,
             "loss": 0}]})"},
        {"POST", "/v1/games/g/qos-results", R"({"challengeId": "c"})"},
        {"POST", "/v1/matchmaking/tickets", R"({"queue": "q", "source": {"kind": "solo"}, "regionPreferences": []})"},
        {"POST", "/v1/matchmaking/tickets",
         R"({"queue": "q", "source": {"kind": "account_party", "x": 1}, "regionPreferences": []})"},
        {"POST", "/v1/matchmaking/tickets", R"({"queue": "q", "regionPreferences": ["eu", 1]})"},
        {"POST", "/v1/matchmaking/tickets", R"({"queue": "q"})"},
        {"POST", "/v1/games/g/worlds/w:join", R"({"connectionGeneration": 1, "x": 1})"},
        {"POST", "/v1/games/g/worlds/w:join", R"({"other": 1})"},
        {"POST", "/v1/games/g/worlds/w:join", nullptr},
        {"POST", "/v1/matchmaking/tickets/t:accept", nullptr},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests",
         R"({"requestId": "r", "minimumSparks": "10", "surface": "desktop"})"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests",
         R"({"requestId": "r", "minimumSparks": 10, "surface": "console"})"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:approve", R"({"version": 1, "packId": "p"})"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:approve",
         R"({"version": 1, "provider": "paypal", "packId": "p"})"},
        {"POST", "/v1/games/g/economy/purchase-requests", R"({"requestId": "r", "lines": [{"offerId": "o",
             "quantity": "2"}]})"},
        {"POST", "/v1/games/g/channels/c/messages", R"({"text": "hi", "session": {"sessionId": "s"}})"},
        {"POST", "/v1/games/g/channels/c/messages", R"({"text": "hi", "session": null})"},
        {"POST", "/v1/games/g/channels/c/messages", R"({"text": "hi"})"},
        {"POST", "/v1/games/g/conversations/p/messages", R"({"text": null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + (c.body ? c.body : "(none)"));
        auto r = request(c.method, c.path);
        // A null pointer leaves the request without a body, while the text "null" parses to a JSON
        // null that counts as one. A GET is refused even with the latter.
        if (c.body) r.body = parse(c.body);
        EXPECT_EQ(encode_request_body(r), std::unexpected(UpstreamWireError::invalid));
    }
}

// Router requests are encoded too, but by rules of their own: the speech body uses request_id in
// snake case and must hold a string there.
TEST(UpstreamEncoding, RouterPathsAreTheRoutersOwn) {
    auto status = encode_request_body(request("GET", "/v1/router/status"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, EncodedBody::Kind::no_body);
    auto speech = encode_request_body(request("POST", "/v1/router/speech", R"({"request_id": "abcdefgh"})"));
    ASSERT_TRUE(speech);
    EXPECT_EQ(decode_raw(speech->bytes), "1: \"abcdefgh\"\n");
    // A router path never reaches the table: a GET with a body, or a POST the
    // router reads otherwise, is refused there.
    EXPECT_FALSE(encode_request_body(request("GET", "/v1/router/speech")));
    EXPECT_FALSE(encode_request_body(request("POST", "/v1/router/speech", R"({"request_id": 1})")));
}

// A complete event that the tests below alter one member at a time. sdkVersion is a number on
// purpose of the batch check: it does not appear in the encoded context, yet the event is still
// accepted.
constexpr const char* kEvent = R"({"v": 1, "eventId": "e", "name": "n", "occurredAt": "t", "distinctId": "d",
    "analyticsSessionId": "a", "groups": {"team": "red"}, "properties": {"b": [1, true]},
    "context": {"multiplayerSessionId": "m", "connectionGeneration": 0, "platform": "", "sdkVersion": 1}})";

TEST(UpstreamEncoding, AnalyticsBatch) {
    auto r = request("POST", "/v1/games/g/analytics/events",
                     std::string(R"({"batchId": "b", "sentAt": "s", "events": [)") + kEvent + "]}");
    // Properties travel as compact JSON text in field 8, not as a nested message. In the context,
    // the zero generation and the empty platform are written out because they were given.
    EXPECT_EQ(decode_raw(encoded(r)),
              "1: \"b\"\n2: \"s\"\n4 {\n  1: 1\n  2: \"e\"\n  3: \"n\"\n  4: \"t\"\n  5: \"d\"\n  6: \"a\"\n"
              "  7 {\n    1: \"team\"\n    2: \"red\"\n  }\n  8: \"{\\\"b\\\":[1,true]}\"\n"
              "  9 {\n    1: \"m\"\n    2: 0\n    3: \"\"\n  }\n}\n");
    // One refused event refuses the batch.
    auto second_without_id = parse(kEvent);
    auto& members = second_without_id.as_object();
    std::erase_if(members, [](const json::Member& m) { return m.key == "eventId"; });
    auto batch = request("POST", "/v1/games/g/analytics/events", R"({"batchId": "b", "sentAt": "s"})");
    // The bad event sits between two good ones, so neither checking just the first nor just the
    // last would catch it.
    json::Array events{parse(kEvent), second_without_id, parse(kEvent)};
    batch.body->as_object().push_back({"events", json::Value(std::move(events))});
    EXPECT_FALSE(encode_request_body(batch));
}

// Calls build_event directly, one replaced member per case. Group values must be strings, so 1 is
// refused and "1" accepted, whereas a context member of the wrong type does not refuse the event.
// Null is accepted for context and properties but not for name.
TEST(UpstreamEncoding, AnalyticsEventElements) {
    struct Case {
        const char* replace;  // a member of kEvent replaced
        const char* with;
        bool accepted;
    } cases[] = {
        {"v", "2147483648", false},
        {"v", "-1", false},
        {"v", "1.5", false},
        {"v", "0", true},
        {"groups", R"({"a": 1})", false},
        {"groups", R"({"a": "1"})", true},
        {"groups", "[]", false},
        {"context", "null", true},
        {"context", R"({"connectionGeneration": "7"})", true},
        {"properties", "{}", true},
        {"properties", "null", true},
        {"name", "null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.replace) + " = " + c.with);
        // Parsed afresh for each case, so that one replacement does not carry over into the next.
        auto element = parse(kEvent);
        for (auto& m : element.as_object())
            if (m.key == c.replace) m.value = parse(c.with);
        platform::v1::AnalyticsIngestEvent event;
        EXPECT_EQ(host::analytics::build_event(element, event), c.accepted);
    }
    platform::v1::AnalyticsIngestEvent event;
    auto element = parse(kEvent);
    for (auto& m : element.as_object()) {
        if (m.key == "context") m.value = nullptr;
        if (m.key == "properties") m.value = nullptr;
    }
    ASSERT_TRUE(host::analytics::build_event(element, event));
    // A null context still creates the context message, but with nothing in it, hence the size of
    // 0. Null properties become the four-letter text null.
    EXPECT_TRUE(event.has_context());
    EXPECT_EQ(event.context().ByteSizeLong(), 0u);
    EXPECT_EQ(event.properties(), "null");

    // Null and missing are not the same here: the event above passes with null properties, while
    // this one is refused because the member is gone.
    auto without_properties = parse(kEvent);
    std::erase_if(without_properties.as_object(), [](const json::Member& m) { return m.key == "properties"; });
    EXPECT_FALSE(host::analytics::build_event(without_properties, event));
}

}  // namespace
}  // namespace vantor::upstream_wire
