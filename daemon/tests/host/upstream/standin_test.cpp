// The codec on the real road: each request encoded, sent by the game
// exchange to the stand-in's player services (which decode it with Python's
// protobuf and log its text form), and the answer decoded and checked as
// the operations check it.

#include <gtest/gtest.h>

#include <sodium.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>

#include "auth/game.h"
#include "auth/sign_in_config.h"
#include "economy/quote_checks.h"
#include "economy/sparks_purchase_checks.h"
#include "host/messaging/operations.h"
#include "host/router/router.h"
#include "host/upstream_wire/upstream_wire.h"
#include "item_purchase/records.h"
#include "json/codec.h"
#include "support.h"
#include "tests/support/platform_standin.h"

namespace vantor::upstream_wire {
namespace {

namespace asio = boost::asio;
using upstream_test::parse;

// What call() hands back. It is all defaults, with status 0, when encoding or sending failed. When
// only decoding failed, the real status is kept beside a default value.
struct Exchange {
    std::uint16_t status = 0;
    json::Value value;
};

class UpstreamStandIn : public ::testing::Test {
protected:
    // Google Test runs this before it constructs any fixture object. The cfg_ initializer depends
    // on that order, because config() dereferences standin_ during construction.
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    // The tests assert exact log sizes and index the log from 0, so one test's calls must not be
    // left for the next.
    void SetUp() override { standin_->reset(); }

    static auth::SignInConfig config() {
        environment::Endpoints endpoints{standin_->origin(),   standin_->origin(), standin_->origin(), "key", {},
                                         standin_->ca_bundle()};
        return *auth::SignInConfig::for_endpoints(std::move(endpoints));
    }

    void script(const std::string& json) { standin_->call("POST", "/player/script", json); }
    // Holds one entry per call to the player services, in call order, so log[0] belongs to the
    // first exchange of the test.
    json::Value player_log() { return parse(standin_->call("GET", "/player/log", "")); }

    // Drives a coroutine to its end on the calling thread, so tests can treat asynchronous sends
    // as plain calls. An exception thrown inside the coroutine comes out of future.get().
    template <typename T>
    T run(asio::awaitable<T> work) {
        // An io_context that ran out of work in an earlier call stays stopped until restarted.
        // Without this, run_one() would return at once each time and the loop would spin forever.
        io_.restart();
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io_.run_one();
        return future.get();
    }

    // Encoded, sent and decoded as the game client does it; the answer's
    // bytes are wiped once decoded.
    Exchange call(const model::UpstreamRequest& request) {
        // Failures here use EXPECT plus an early return, since the ASSERT macros only work in
        // functions returning void. A test therefore goes on after a failed call and sees an empty
        // Exchange.
        auto body = encode_request_body(request);
        EXPECT_TRUE(body) << request.path;
        if (!body) return {};
        std::string target = request.path;
        char separator = '?';
        // The first pair is joined with '?' and later ones with '&', so a limit of 2 gives
        // "?limit=2". Names and values are appended as they stand, without percent-encoding, so
        // they must already fit in a URL.
        for (const auto& [name, value] : request.query) {
            target += separator + name + "=" + value;
            separator = '&';
        }
        auth::game::GameCall call{request.method,
                                  target,
                                  std::chrono::milliseconds(5000),
                                  "tok",
                                  {{"X-Vantor-Build-ID", "build_1"}, {"X-Vantor-Release-ID", "release_1"}},
                                  request.idempotency_key,
                                  std::nullopt,
                                  1 << 20};
        // The body stays absent unless the encoder produced protobuf, which is how the friends GET
        // reaches the log with an empty body and a null content type. The span only views
        // body->bytes, so body must live until run() returns.
        if (body->kind == EncodedBody::Kind::protobuf) call.body = std::span<const std::uint8_t>(body->bytes);
        auto answer = run(auth::game::send_game_request(call, cfg_));
        EXPECT_TRUE(answer) << request.path;
        if (!answer) return {};
        auto decoded = decode_response(request, answer->status, answer->body);
        // Decoding has to come first, and the decoded value must own its data, since it is
        // returned after these bytes are zeroed.
        sodium_memzero(answer->body.data(), answer->body.size());
        EXPECT_TRUE(decoded) << request.path;
        return {answer->status, decoded ? std::move(*decoded) : json::Value()};
    }

    // The game id matches the game_1 segment in every scripted path, and the build id matches the
    // header that call() sends.
    const model::GameBinding binding_{"game_1", "build_1", false, false};
    asio::io_context io_;
    auth::SignInConfig cfg_ = config();
    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* UpstreamStandIn::standin_ = nullptr;

// Takes three operations through the same steps: build the upstream request, exchange it, compare
// the decoded JSON, then map it as the operation would. The log at the end shows what was really
// sent.
TEST_F(UpstreamStandIn, MessagingCalls) {
    // The second friend has no handle or status on purpose. The decoded page must leave those keys
    // out rather than fill in defaults.
    script(R"({"path": "/v1/games/game_1/player-friends", "answer": "FriendsPage", "json": {"items": [
        {"playerId": "player_2", "displayName": "Ada", "handle": "ada", "status": "FRIEND_STATUS_IN_THIS_GAME"},
        {"playerId": "player_3", "displayName": "Bo"}], "nextCursor": "cursor_2"}})");
    auto friends = messaging::build_upstream_request(binding_, "friends_page", parse(R"({"limit": 2})"), "");
    ASSERT_TRUE(friends);
    auto page = call(*friends);
    EXPECT_EQ(page.status, 200);
    // The comparison is on text, so key order counts: displayName comes first here although the
    // script starts with playerId. The enum name FRIEND_STATUS_IN_THIS_GAME becomes in_this_game.
    EXPECT_EQ(json::to_text(page.value),
              R"({"items":[{"displayName":"Ada","handle":"ada","playerId":"player_2","status":"in_this_game"},)"
              R"({"displayName":"Bo","playerId":"player_3"}],"nextCursor":"cursor_2"})");
    EXPECT_TRUE(messaging::map_upstream_response(binding_, "friends_page", page.value));

    // Protobuf's JSON form writes 64-bit integers as strings, hence "7". The decoded receipt must
    // carry the plain number 7.
    script(R"({"path": "/v1/games/game_1/conversations/player_2/messages", "request": "MessageTextBody",
        "answer": "SendReceipt", "json": {"id": "msg_1", "sequence": "7", "senderId": "player_1",
        "createdAt": "2030-01-01T00:00:00Z"}})");
    // The arguments are split up: playerId goes into the path and only text into the body. The
    // last argument travels as the idempotency key, which the log shows as "key".
    auto send = messaging::build_upstream_request(
        binding_, "send_message", parse(R"({"playerId": "player_2", "text": "hello there"})"), "key_send_0001");
    ASSERT_TRUE(send);
    auto receipt = call(*send);
    EXPECT_EQ(json::to_text(receipt.value),
              R"({"createdAt":"2030-01-01T00:00:00Z","id":"msg_1","senderId":"player_1","sequence":7})");
    EXPECT_TRUE(messaging::map_upstream_response(binding_, "send_message", receipt.value));

    script(R"({"path": "/v1/games/game_1/conversations/player_2/read", "request": "ReadSequenceBody",
        "answer": "ReadReceipt", "json": {"playerId": "player_2", "lastReadSequence": "7"}})");
    auto read = messaging::build_upstream_request(binding_, "mark_messages_read",
                                                  parse(R"({"playerId": "player_2", "sequence": 7})"), "key_read_01");
    ASSERT_TRUE(read);
    auto read_receipt = call(*read);
    EXPECT_EQ(json::to_text(read_receipt.value), R"({"lastReadSequence":7,"playerId":"player_2"})");
    EXPECT_TRUE(messaging::map_upstream_response(binding_, "mark_messages_read", read_receipt.value));

    auto log = player_log().as_array();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].find("method")->as_string(), "GET");
    EXPECT_EQ(log[0].find("query")->as_string(), "limit=2");
    EXPECT_EQ(log[0].find("body")->as_string(), "");
    EXPECT_TRUE(log[0].find("content_type")->is_null());
    // This is protobuf's text form, one field per line with a trailing newline, so the \n is part
    // of the match.
    EXPECT_EQ(log[1].find("body")->as_string(), "text: \"hello there\"\n");
    EXPECT_EQ(log[1].find("content_type")->as_string(), "application/protobuf");
    EXPECT_EQ(log[1].find("key")->as_string(), "key_send_0001");
    EXPECT_EQ(log[2].find("method")->as_string(), "PUT");
    EXPECT_EQ(log[2].find("body")->as_string(), "sequence: 7\n");
}

TEST_F(UpstreamStandIn, EconomyCalls) {
    // The amounts agree with each other: 2 items at 50 make a line of 100, and that single line
    // makes the total of 100. Keep them in step when changing any of them.
    script(R"({"path": "/v1/games/game_1/economy/purchase-requests", "request": "CheckoutRequest",
        "answer": "CheckoutQuote", "json": {"requestId": "req_1", "gameId": "game_1", "gameName": "Sky Farm",
        "version": "1", "state": "CHECKOUT_STATE_AWAITING_APPROVAL", "expiresAt": "2030-01-01T00:00:00Z",
        "lines": [{"offerId": "offer_a", "itemId": "item_a", "name": "Hat", "quantity": "2", "unitSparks": "50",
        "lineSparks": "100"}], "totalSparks": "100"}})");
    auto checkout =
        call(upstream_test::request("POST", "/v1/games/game_1/economy/purchase-requests",
                                    R"({"requestId": "req_1", "lines": [{"offerId": "offer_a", "quantity": 2}]})"));
    auto quote = json::read_value<item_purchase::CheckoutQuote>(std::move(checkout.value));
    ASSERT_TRUE(quote);
    EXPECT_TRUE(economy::validate_quote(*quote));
    // The request compared here is derived from the quote itself, so this covers the quote's own
    // consistency and its game. What was actually sent is checked through the log below.
    EXPECT_TRUE(economy::quote_matches_request(*quote, "game_1", economy::quote_to_request(*quote)));

    script(R"({"path": "/v1/games/game_1/economy/sparks-purchase-requests/spr_1:approve",
        "request": "SparksPurchaseApproval", "answer": "SparksPurchaseApproved", "json": {"request": {
        "requestId": "spr_1", "gameId": "game_1", "gameName": "Sky Farm", "version": "2",
        "state": "SPARKS_PURCHASE_STATE_PENDING", "expiresAt": "2030-01-01T00:00:00Z", "minimumSparks": "100",
        "packs": [{"packId": "pack_1", "displayName": "Pile", "sparksAmount": "500", "provider": "PAYMENT_PROVIDER_STRIPE",
        "currency": "usd", "fiatMinorAmount": "499"}], "payment": {"provider": "PAYMENT_PROVIDER_STRIPE",
        "packId": "pack_1", "sparksAmount": "500"}}, "orderRef": "order_1"}})");
    auto approved =
        call(upstream_test::request("POST", "/v1/games/game_1/economy/sparks-purchase-requests/spr_1:approve",
                                    R"({"version": 1, "provider": "stripe", "packId": "pack_1"})"));
    EXPECT_EQ(approved.value.find("orderRef")->as_string(), "order_1");
    // The script sets no checkoutUrl, and an unset field must be missing from the decoded value,
    // not present as an empty string.
    EXPECT_EQ(approved.value.find("checkoutUrl"), nullptr);
    // find() returns a pointer into approved.value, so the nested request is copied before being
    // handed to read_value.
    auto sparks = json::read_value<economy::SparksPurchaseQuote>(json::Value(*approved.value.find("request")));
    ASSERT_TRUE(sparks);
    EXPECT_TRUE(economy::to_status(*sparks));

    auto log = player_log().as_array();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].find("body")->as_string(),
              "request_id: \"req_1\"\nlines {\n  offer_id: \"offer_a\"\n  quantity: 2\n}\n");
    // The lowercase "stripe" in the request JSON has to reach the wire as the full enum name, the
    // reverse of the mapping done on answers.
    EXPECT_EQ(log[1].find("body")->as_string(), "version: 1\nprovider: PAYMENT_PROVIDER_STRIPE\npack_id: \"pack_1\"\n");
}

// Follows a reply from the game's protobuf body to a JSON payload, through the upstream exchange,
// and back to protobuf for the game. The payload is kept to the end because check_response needs
// it beside the answer.
TEST_F(UpstreamStandIn, RouterReply) {
    script(R"({"path": "/v1/games/game_1/router/character.reply", "request": "RouterCharacterReplyRequest",
        "answer": "RouterCharacterReply", "json": {"requestId": "req_reply_1", "exchangeId": "ex_1",
        "character": "guide", "text": "Welcome.", "toolCalls": [{"callId": "call_1", "name": "wave",
        "argsJson": "e30=", "runsOn": "client"}], "usage": {"inputTokens": "12", "outputTokens": "3"}}})");
    auto game_body = upstream_test::body_from_text("RouterCharacterReplyRequest",
                                                   R"(request_id: "req_reply_1" character: "guide" text: "Hi"
                                                      variables { key: "mood" value: "calm" } overrides_json: "{}")");
    auto payload = router::payload_from_protobuf("request_router_reply", game_body);
    ASSERT_TRUE(payload);
    auto prepared = router::prepare_request("request_router_reply", *payload);
    ASSERT_TRUE(prepared);
    // The check is made on the path as prepare_request left it. Only afterwards is the game added,
    // giving the /v1/games/game_1/router/character.reply path scripted above.
    ASSERT_TRUE(router::is_allowed_upstream_request(*prepared));
    prepared->path = *router::game_scoped_path(prepared->path, "game_1");
    auto answer = call(*prepared);
    auto response = router::check_response("request_router_reply", *payload, answer.value, "game_1");
    ASSERT_TRUE(response);
    // The answer's camelCase names come back in snake_case. The script sets two usage counters,
    // and the other three must appear as 0 instead of being left out.
    EXPECT_EQ(json::to_text(*response),
              R"({"character":"guide","exchange_id":"ex_1","request_id":"req_reply_1","text":"Welcome.",)"
              R"("tool_calls":[{"call_id":"call_1","name":"wave","args_json":"e30=","runs_on":"client"}],)"
              R"("usage":{"audio_ms":0,"characters":0,"images":0,"input_tokens":12,"output_tokens":3}})");
    EXPECT_TRUE(router::response_to_protobuf("request_router_reply", *response));
    auto log = player_log().as_array();
    ASSERT_EQ(log.size(), 1u);
    // No idempotency key is set on this route, and the log records that as a JSON null.
    EXPECT_EQ(log[0].find("key")->kind(), json::Kind::null);
    // The variables map prints as a key and value entry, while overrides_json crosses as an
    // ordinary string and is not expanded.
    EXPECT_EQ(log[0].find("body")->as_string(),
              "request_id: \"req_reply_1\"\ncharacter: \"guide\"\ntext: \"Hi\"\n"
              "variables {\n  key: \"mood\"\n  value: \"calm\"\n}\noverrides_json: \"{}\"\n");
}

TEST_F(UpstreamStandIn, ProblemsKeepTheirDetail) {
    // Scripts an error with "status" and "problem" in place of "answer". Each detail field must
    // survive decoding, with resetsAtUnixMs turning from a string into a number.
    script(R"({"path": "/v1/games/game_1/conversations/player_2/messages", "request": "MessageTextBody",
        "status": 409, "problem": {"error": {"code": "conversation_conflict", "message": "Try again",
        "requestId": "rq_1", "correlationId": "co_1", "retryable": true, "fix": "Reload the conversation",
        "resetsAtUnixMs": "1893456000000"}}})");
    auto answer = call(upstream_test::request("POST", "/v1/games/game_1/conversations/player_2/messages",
                                              R"({"text": "hello there"})"));
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(json::to_text(answer.value),
              R"({"error":{"code":"conversation_conflict","correlationId":"co_1","fix":"Reload the conversation",)"
              R"("message":"Try again","requestId":"rq_1","resetsAtUnixMs":1893456000000,"retryable":true}})");
    // A 429 with an empty body is no problem at all.
    standin_->script(R"({"path": "/v1/games/game_1/player-friends", "status": 429,
        "headers": [["Content-Type", "application/protobuf"]]})");
    // Sent directly instead of through call(), which expects decoding to succeed and would fail
    // the test on the very result wanted here.
    auth::game::GameCall get{"GET",
                             "/v1/games/game_1/player-friends",
                             std::chrono::milliseconds(5000),
                             "tok",
                             {},
                             std::nullopt,
                             std::nullopt,
                             4096};
    auto empty = run(auth::game::send_game_request(get, cfg_));
    // A 429 is still a completed exchange, so an answer must be present. Only the decoding below
    // is expected to yield nothing, despite the protobuf content type.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 429);
    EXPECT_FALSE(
        decode_response(upstream_test::request("GET", "/v1/games/game_1/player-friends"), empty->status, empty->body));
}

}  // namespace
}  // namespace vantor::upstream_wire
