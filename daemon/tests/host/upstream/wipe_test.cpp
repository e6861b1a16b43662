// A program of its own: every block freed while watching is searched for the
// marker, so each answer's secret must be gone from memory that is released.

#include <gtest/gtest.h>

#include <sodium.h>

#include "host/router/router.h"
#include "host/upstream_wire/upstream_wire.h"
#include "support.h"
#include "tests/support/freed_memory.h"

namespace vantor::upstream_wire {
namespace {

namespace freed = testing::freed_memory;

// At 46 characters the marker is longer than the inline buffer of the common std::string
// implementations, so a string holding it keeps it in a heap block, where the watch can find it
// once freed.
constexpr std::string_view kMarker = "join-ticket-marker-0123456789-abcdefghijklmnop";

// Composing the text and the message can itself leave the marker in freed blocks, so the body has
// to be built before a watch begins.
std::vector<std::uint8_t> ticket_body() {
    return upstream_test::body_from_text(
        "TicketResponse", "ticket_id: \"t\" status: \"allocated\" join_ticket: \"" + std::string(kMarker) + "\"");
}

// Counts what decoding one answer leaves behind. The body arrives as an argument, so the blocks
// freed while building it are released before the watch starts. With wipe_answer false the decoded
// value is released as it is, which gives the comparison case.
int freed_holding_marker(const model::UpstreamRequest& request, std::vector<std::uint8_t> body, bool wipe_answer) {
    freed::watch(kMarker);
    {
        // The inner scope releases the answer before stop() is called; an answer still alive at
        // that point would not be searched at all.
        auto answer = decode_response(request, 200, body);
        EXPECT_TRUE(answer);
        if (answer && wipe_answer) json::wipe_json_value(*answer);
        sodium_memzero(body.data(), body.size());
    }
    return freed::stop();
}

TEST(UpstreamWipe, ReleasedTicketAnswersHoldNoJoinTicket) {
    // Both requests below decode the same TicketResponse bytes, so the ticket lookup and the join
    // route are each held to the same result.
    const auto get_ticket = upstream_test::request("GET", "/v1/matchmaking/tickets/t");
    // The watch sees an answer released without its wipe.
    EXPECT_GT(freed_holding_marker(get_ticket, ticket_body(), false), 0);
    EXPECT_EQ(freed_holding_marker(get_ticket, ticket_body(), true), 0);
    const auto join = upstream_test::request("POST", "/v1/games/g/worlds/w:join");
    EXPECT_EQ(freed_holding_marker(join, ticket_body(), true), 0);
}

TEST(UpstreamWipe, RouterAnswersAndPayloads) {
    std::string image(300, 'i');
    image += kMarker;
    const auto body = upstream_test::body_from_text(
        "RouterImage", "request_id: \"abcdefgh\" mime_type: \"image/png\" image: \"" + image + "\"");
    // The body was built before this point and outlives the watch, so what gets searched is what
    // the decoder released plus the answer itself.
    freed::watch(kMarker);
    {
        auto answer = router::decode_response_body("/v1/games/g/router/image", body);
        EXPECT_EQ(answer.outcome, router::DecodedAnswer::Outcome::answer);
        json::wipe_json_value(answer.value);
    }
    EXPECT_EQ(freed::stop(), 0);

    // The game's request: its payload and the upstream body built from it.
    auto request_body = upstream_test::body_from_text(
        "RouterImageRequest", "request_id: \"abcdefgh\" prompt: \"p\" reference_image: \"" + image + "\"");
    freed::watch(kMarker);
    {
        // The marker passes from the protobuf bytes to the payload, to the prepared request and to
        // the encoded upstream body. The test wipes each of these results before the closing brace
        // releases them, so a remaining hit would come from a temporary that one of the three
        // calls freed.
        auto payload = router::payload_from_protobuf("request_router_image", request_body);
        ASSERT_TRUE(payload);
        auto prepared = router::prepare_request("request_router_image", *payload);
        ASSERT_TRUE(prepared);
        auto encoded = encode_request_body(*prepared);
        ASSERT_TRUE(encoded);
        sodium_memzero(encoded->bytes.data(), encoded->bytes.size());
        json::wipe_json_value(*prepared->body);
        json::wipe_json_value(*payload);
        sodium_memzero(request_body.data(), request_body.size());
    }
    EXPECT_EQ(freed::stop(), 0);
}

TEST(UpstreamWipe, RequestBodiesEncodedOrRefused) {
    const std::string text(kMarker);
    // The request (which holds the marker) outlives the watch; only what the
    // encoder made and released is searched.
    const auto sent =
        upstream_test::request("POST", "/v1/games/g/channels/c/messages",
                               R"({"text": ")" + text + R"(", "session": {"sessionId": "s", "generation": 1}})");
    // This request differs from the one above in lacking session.generation, which is enough for
    // the encoder to refuse it.
    const auto refused = upstream_test::request("POST", "/v1/games/g/channels/c/messages",
                                                R"({"text": ")" + text + R"(", "session": {"sessionId": "s"}})");
    freed::watch(kMarker);
    {
        auto body = encode_request_body(sent);
        ASSERT_TRUE(body);
        sodium_memzero(body->bytes.data(), body->bytes.size());
        // A refusal hands the caller nothing to wipe, so whatever the encoder had copied by then
        // it must clear itself.
        EXPECT_FALSE(encode_request_body(refused));
    }
    EXPECT_EQ(freed::stop(), 0);
}

}  // namespace
}  // namespace vantor::upstream_wire
