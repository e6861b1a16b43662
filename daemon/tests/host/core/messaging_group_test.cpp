// The messaging, consent and router groups on a host with a scripted
// platform: availability before the request is read, the scope and the
// identity of each answer, the friends watch, the consent key and the
// presenter's answers, and the private answers written for the game.

#include "host/core/messaging_group.h"

#include <gtest/gtest.h>

#include "host/core/dispatch.h"
#include "host/wire/messaging_answers.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/messaging.pb.h"

namespace vantor::host::core {
namespace {

// Text that does not parse fails the running test but still gives back a default value, so a bad
// literal shows up as a failure with its text and not as a read of an empty result.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// The text as the host writes it: members in byte order.
std::string canonical(std::string_view text) { return json::to_text(parse(text)); }

// Used both as the platform's answer and, through canonical, as the expected text. Its senderId is
// the player of the gate in Host and its sequence is above zero, the two things the refused
// receipts below change.
const std::string kReceipt = R"({"id":"m-1","sequence":4,"senderId":"usr_me","createdAt":"2030-01-01T00:00:00Z"})";

// Both lambdas set in the constructor capture this, so a Host has to stay where it was built: a
// copy or a move would leave them working on the old object. The tests therefore make a new one
// wherever they need a fresh state.
struct Host {
    Host() : host(gate, GameBinding{"game-1", "build-1", true, false}) {
        host.messaging_adapter = true;
        host.messaging_identity = model::UpstreamIdentity::make({"game-1", "build-1", true, false}, "rel-1", "windows");
        host.router_enabled = true;
        // Stands in for the platform. It records the request first and then decides how to answer,
        // so sent and calls are right even for a call that fails.
        execute = [this](model::UpstreamRequest request,
                         std::uint32_t) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            ++calls;
            sent = request;
            // Taken while the call is under way, because the group may put the flag back before
            // run returns and the value during the call could not be seen afterwards.
            watching_in_flight = host.friends_watch->load();
            // Resetting answer plays a platform that gives no answer at all, which the friends
            // test sees as 503 upstream_unavailable. A status with a bad body is a different case,
            // and goes through the line below.
            if (!answer) return std::unexpected(UpstreamFailure{});
            return UpstreamAnswer{status, parse(*answer)};
        };
        // Sends router operations one way and the rest to the messaging group. The router call
        // takes no idempotency key; for messaging a missing key becomes the empty text, which the
        // consent operation refuses.
        families.groups = [this](HostState& h, std::string_view name, json::Value request,
                                 std::optional<std::string_view> key) -> Outcome {
            if (is_router_operation(name)) return run_router_operation(h, name, request, execute);
            return run_messaging_operation(h, name, std::move(request), key.value_or(""), execute);
        };
    }
    // The answer's body, or "status code: message".
    std::string run(std::string_view name, std::string_view request, std::string_view key = "key-1") {
        // Goes through the same dispatch as a real operation, so the tests cover its order of
        // checks and not just the group's own function.
        auto outcome = dispatch_host_operation(host, name, parse(request), key, families);
        // Folds status, code and message into one text, so one comparison checks all three, as in
        // "502 upstream_invalid: messaging response is invalid". The retryable flag is not part of
        // it.
        if (!outcome)
            return std::to_string(outcome.error().status) + " " + outcome.error().code + ": " + outcome.error().message;
        // Checked on every answer that succeeds: the body must be marked as private JSON,
        // whichever operation made it.
        EXPECT_EQ(outcome->body_kind, AnswerBodyKind::private_json);
        return std::string(outcome->body.begin(), outcome->body.end());
    }
    // A header that was not sent reads as the empty text, so a missing one shows up as a gap in
    // the compared string.
    std::string header(const std::string& name) const {
        auto found = sent.headers.find(name);
        return found == sent.headers.end() ? "" : found->second;
    }

    // Has to stay above host, whose constructor is given the gate: members are built in the order
    // they are declared. The id usr_me is the one a sent message's senderId must match.
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    HostState host;
    UpstreamExecutor execute;
    Families families;
    std::optional<std::string> answer = "{}";
    std::uint16_t status = 200;
    // Holds the last request alone, and stays at its default as long as calls is 0.
    model::UpstreamRequest sent;
    bool watching_in_flight = false;
    int calls = 0;
};

// Every request here is malformed on purpose, because that makes the order of the checks visible.
// With the feature off the answer must be 503; if the request were read first, it would be 400 on
// both hosts.
TEST(MessagingGroup, AvailabilityComesBeforeTheRequestsShape) {
    struct Case {
        std::string name;
        std::string request;
        std::string absent;
        std::string present;
    };
    // The faults are a limit that is text, a message without its text, an unknown permission and
    // an unexpected member. The consent case gives 400 on a host that has no presenter set, so the
    // permission list is read before the presenter is looked for.
    const std::vector<Case> cases = {
        {"friends_page", R"({"limit":"x"})", "503 capability_unavailable: messaging adapter is unavailable",
         "400 invalid_request: messaging request is invalid"},
        {"send_message", R"({"playerId":"usr_2"})", "503 capability_unavailable: messaging adapter is unavailable",
         "400 invalid_request: messaging request is invalid"},
        {"request_game_consent", R"({"permissions":["no.such"]})",
         "503 capability_unavailable: messaging adapter is unavailable",
         "400 invalid_request: messaging request is invalid"},
        {"get_router_status", R"({"x":1})", "503 capability_unavailable: Vantor Router is unavailable for this Host",
         "400 invalid_shape: operation payload is invalid"},
    };
    for (const auto& c : cases) {
        Host h;
        // Both switches go off together, so the loop need not know which of them a case depends
        // on.
        h.host.messaging_adapter = h.host.router_enabled = false;
        EXPECT_EQ(h.run(c.name, c.request), c.absent) << c.name;
        Host on;
        EXPECT_EQ(on.run(c.name, c.request), c.present) << c.name;
        // Neither refusal may reach the platform, so the two counts must add up to nothing.
        EXPECT_EQ(h.calls + on.calls, 0) << c.name;
    }
}

TEST(MessagingGroup, RequestsStayInTheGamesScopeWithItsIdentity) {
    Host h;
    h.answer = kReceipt;
    // The reply is compared in canonical form because the host writes members in byte order, which
    // is not the order of the literal.
    EXPECT_EQ(h.run("send_message", R"({"playerId":"usr_2","text":"hi"})", "send-1"), canonical(kReceipt));
    EXPECT_EQ(h.sent.method, "POST");
    // The game id comes from the host's binding and usr_2 from the request's playerId, which here
    // becomes part of the path.
    EXPECT_EQ(h.sent.path, "/v1/games/game-1/conversations/usr_2/messages");
    EXPECT_EQ(h.sent.idempotency_key, "send-1");
    EXPECT_EQ(
        h.header("X-Vantor-Platform") + " " + h.header("X-Vantor-Release-ID") + " " + h.header("X-Vantor-Build-ID"),
        "windows rel-1 build-1");
    // A host whose adapter has no identity sends nothing.
    Host bare;
    // The adapter itself stays on, so the request gets past the availability check and is stopped
    // by the missing identity: 400 and not 503.
    bare.host.messaging_identity.reset();
    EXPECT_EQ(bare.run("friends_page", "{}"), "400 invalid_request: messaging scope is invalid");
    EXPECT_EQ(bare.calls, 0);
}

// A wrong, missing or wrongly typed identity gives one and the same refusal. The receipt with
// sequence 0 has the right sender, so it passes that test and fails on the general one, which
// shows that the two are separate.
TEST(MessagingGroup, SenderAndReaderIdentityOfTheAnswers) {
    struct Case {
        std::string operation;
        std::string request;
        std::string answer;
        std::string expected;  // "ok" for the answer itself
    };
    const std::string sender = "502 upstream_invalid: message sender identity is invalid";
    const std::string reader = "502 upstream_invalid: read receipt identity is invalid";
    const std::string send = R"({"playerId":"usr_2","text":"hi"})";
    const std::string read = R"({"playerId":"usr_2","sequence":4})";
    const std::vector<Case> cases = {
        {"send_message", send, kReceipt, "ok"},
        {"send_message", send, R"({"id":"m-1","sequence":4,"senderId":"usr_2","createdAt":"2030-01-01T00:00:00Z"})",
         sender},
        {"send_message", send, R"({"id":"m-1","sequence":4,"createdAt":"2030-01-01T00:00:00Z"})", sender},
        {"send_message", send, R"({"id":"m-1","sequence":4,"senderId":7,"createdAt":"2030-01-01T00:00:00Z"})", sender},
        {"send_message", send, R"({"id":"m-1","sequence":0,"senderId":"usr_me","createdAt":"2030-01-01T00:00:00Z"})",
         "502 upstream_invalid: messaging response is invalid"},
        {"mark_messages_read", read, R"({"playerId":"usr_2","lastReadSequence":4})", "ok"},
        {"mark_messages_read", read, R"({"playerId":"usr_3","lastReadSequence":4})", reader},
        {"mark_messages_read", read, R"({"lastReadSequence":4})", reader},
        {"mark_messages_read", read, R"({"playerId":null,"lastReadSequence":4})", reader},
    };
    for (const auto& c : cases) {
        Host h;
        h.answer = c.answer;
        EXPECT_EQ(h.run(c.operation, c.request), c.expected == "ok" ? canonical(c.answer) : c.expected) << c.answer;
    }
    // Missing on both sides counts as null on both: the identity test
    // passes, and the receipt's own reader refuses it.
    Host h;
    // Calls the exchange directly, so that the request can lack playerId and the method and path
    // can be given by hand.
    h.answer = R"({"lastReadSequence":4})";
    model::UpstreamRequest prepared;
    prepared.method = "PUT";
    prepared.path = "/v1/games/game-1/conversations/usr_2/read";
    auto exchanged = messaging_exchange(h.host, "mark_messages_read", parse(R"({"sequence":4})"), prepared, h.execute);
    ASSERT_FALSE(exchanged);
    EXPECT_EQ(exchanged.error().message, "messaging response is invalid");
}

// Follows the flag through its states: on during the first page's call, off again when that call
// fails, on after a success, and still on when a later page fails.
TEST(MessagingGroup, TheFriendsWatchIsSetByTheFirstPageAndKeptOnceItSucceeded) {
    Host h;
    // A function and not a stored value, since the flag must be loaded again at each check.
    const auto watching = [&] { return h.host.friends_watch->load(); };
    h.answer.reset();
    // The first 24 characters are the status and the code, 4 for "503 " and 20 for the name; the
    // message after them is left open.
    EXPECT_EQ(h.run("friends_page", "{}").substr(0, 24), "503 upstream_unavailable");
    // On during the call and off after it: the flag is set before the request goes out and taken
    // back on failure. Setting it after the answer would fail here.
    EXPECT_TRUE(h.watching_in_flight);
    EXPECT_FALSE(watching());
    // Other operations leave it alone.
    h.answer = R"({"items":[]})";
    EXPECT_EQ(h.run("conversations_page", "{}"), R"({"items":[]})");
    EXPECT_FALSE(watching());
    h.answer = R"({"items":[{"playerId":"usr_2","displayName":"Two"}],"nextCursor":"c-2"})";
    EXPECT_EQ(h.run("friends_page", R"({"limit":5})"), canonical(*h.answer));
    // The number 5 in the request travels as the text "5" in the query.
    EXPECT_EQ(h.sent.query.at("limit"), "5");
    EXPECT_TRUE(watching());
    h.answer.reset();
    EXPECT_NE(h.run("friends_page", "{}").find("upstream_unavailable"), std::string::npos);
    EXPECT_TRUE(watching());
    // A refused page on a fresh host clears it again.
    Host fresh;
    // The platform answers 200 here, but the id has a space in it and the page is refused. For the
    // watch, an unreadable first page counts as a failed one.
    fresh.answer = R"({"items":[{"playerId":"bad id","displayName":"Two"}]})";
    EXPECT_EQ(fresh.run("friends_page", "{}"), "502 upstream_invalid: messaging response is invalid");
    EXPECT_FALSE(fresh.host.friends_watch->load());
}

// What the presenter was handed, kept for the checks after the call. The key is copied into a
// string because the view it came from need not outlive the call.
struct Presented {
    model::UpstreamIdentity identity;
    std::vector<Permission> permissions;
    std::string key;
};

TEST(MessagingGroup, ConsentKeysAndThePresentersAnswers) {
    Host h;
    std::vector<Presented> seen;
    // Captured by reference below, so a new value assigned to it changes the next answer without
    // setting the presenter again.
    ConsentReply reply{false, 0};
    h.host.consent_presenter = true;
    h.host.present_consent = [&](const model::UpstreamIdentity& identity, const std::vector<Permission>& permissions,
                                 std::string_view key) {
        seen.push_back({identity, permissions, std::string(key)});
        return reply;
    };
    const std::string ask = R"({"permissions":["social.friends.read","social.messages.send"]})";
    const std::string identity = "400 invalid_request: consent request identity is invalid";
    struct Case {
        std::string key;
        std::string expected;
    };
    // The bounds of a key: 1 to 128 characters, from '!' to '~'. So 128 pass and 129 do not, and
    // an empty key, a space, the byte 0x7f and bytes above ASCII are refused.
    const std::vector<Case> keys = {
        {std::string(128, 'k'), R"({"presentation":"presented"})"},
        {"!" + std::string(126, 'a') + "~", R"({"presentation":"presented"})"},
        {std::string(129, 'k'), identity},
        {"", identity},
        {"a b", identity},
        {"a\x7f", identity},
        {"caf\xc3\xa9", identity},
    };
    // A failure prints the key's length, since some of the keys hold bytes that do not print.
    for (const auto& c : keys) EXPECT_EQ(h.run("request_game_consent", ask, c.key), c.expected) << c.key.size();
    // Seven keys were tried and two accepted, so the five refused ones did not get as far as the
    // presenter.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].identity, *h.host.messaging_identity);
    EXPECT_EQ(seen[0].permissions,
              (std::vector<Permission>{Permission::social_friends_read, Permission::social_messages_send}));
    EXPECT_EQ(seen[0].key, std::string(128, 'k'));
    // The permission list is read before the key.
    EXPECT_EQ(h.run("request_game_consent", R"({"permissions":[]})", ""),
              "400 invalid_request: messaging request is invalid");

    // With the first member false, the second picks the word: 0 gives presented, 1 dismissed, 2
    // unavailable. With the first one true the operation fails, even though the second is 0 again.
    reply = {false, 1};
    EXPECT_EQ(h.run("request_game_consent", ask, "k-1"), R"({"presentation":"dismissed"})");
    reply = {false, 2};
    EXPECT_EQ(h.run("request_game_consent", ask, "k-2"), R"({"presentation":"unavailable"})");
    reply = {true, 0};
    // Dispatched without run, whose text would lose the retryable flag checked below.
    auto failed = dispatch_host_operation(h.host, "request_game_consent", parse(ask), "k-3", h.families);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 503);
    EXPECT_EQ(failed.error().code, "upstream_unavailable");
    EXPECT_EQ(failed.error().message, "consent presentation is unavailable");
    EXPECT_TRUE(failed.error().retryable);
    // Consent is settled by the presenter alone, so after all these requests the platform has not
    // been called once.
    EXPECT_EQ(h.calls, 0);

    Host bare;
    EXPECT_EQ(bare.run("request_game_consent", ask),
              "503 capability_unavailable: trusted consent presenter is unavailable");
    // A host shut down keeps its prompt until the host itself goes.
    h.host.shutdown();
    EXPECT_TRUE(h.host.present_consent);
}

// The two answers differ in game_id alone, so that is what the second is refused for, although its
// status is 200.
TEST(MessagingGroup, RouterCallsAreCheckedAgainstTheGame) {
    Host h;
    h.answer = R"({"game_id":"game-1","available":true,"characters":[],"kinds":[],"version":"1"})";
    EXPECT_EQ(h.run("get_router_status", "{}"), canonical(*h.answer));
    EXPECT_EQ(h.sent.path, "/v1/router/status");
    h.answer = R"({"game_id":"game-2","available":true,"characters":[],"kinds":[],"version":"1"})";
    EXPECT_EQ(h.run("get_router_status", "{}"), "502 upstream_invalid: Vantor Router response was invalid");
}

// The private answers' messages, read back with the generated classes.
TEST(MessagingAnswers, PagesReceiptsPermissionsAndConsent) {
    namespace v1 = platform::v1;
    // The operation's name picks the message to write, the JSON is its content, and the result is
    // the encoded bytes or an error.
    const auto encoded = [](std::string_view name, std::string_view result) {
        return wire::encode_messaging_answer(name, parse(result));
    };
    // The first friend has neither handle nor status and the second has both, so one page covers
    // the optional members present and absent.
    auto friends =
        encoded("friends_page",
                R"({"items":[{"playerId":"p","displayName":"D"},)"
                R"({"playerId":"q","displayName":"E","handle":"h","status":"in_this_game"}],"nextCursor":null})");
    ASSERT_TRUE(friends);
    v1::FriendsPage page;
    ASSERT_TRUE(page.ParseFromArray(friends->data(), static_cast<int>(friends->size())));
    ASSERT_EQ(page.items_size(), 2);
    EXPECT_FALSE(page.items(0).has_handle());
    EXPECT_FALSE(page.items(0).has_status());
    EXPECT_EQ(page.items(1).status(), v1::FRIEND_STATUS_IN_THIS_GAME);
    // A null cursor is written as no cursor at all, so the reader takes this for the last page.
    EXPECT_FALSE(page.has_next_cursor());
    // An unknown status word and a page without its items are errors; neither is turned into a
    // default value or an empty page.
    for (std::string_view refused :
         {R"({"items":[{"playerId":"p","displayName":"D","status":"away"}]})", R"({"nextCursor":"c"})"})
        EXPECT_EQ(encoded("friends_page", refused).error().code, "response_invalid") << refused;

    auto permissions = encoded("get_game_permissions",
                               R"({"gameId":"g","buildId":"b","revision":3,"permissions":)"
                               R"([{"permission":"device.microphone","state":"undeclared","declared":false}]})");
    ASSERT_TRUE(permissions);
    v1::GamePermissions record;
    ASSERT_TRUE(record.ParseFromArray(permissions->data(), static_cast<int>(permissions->size())));
    ASSERT_EQ(record.permissions_size(), 1);
    // Written even when false or first in their lists.
    EXPECT_EQ(record.permissions(0).permission(), v1::GAME_PERMISSION_DEVICE_MICROPHONE);
    EXPECT_EQ(record.permissions(0).state(), v1::PERMISSION_STATE_UNDECLARED);
    // The value is false, so reading it could not tell a written member from a missing one;
    // has_declared can.
    EXPECT_TRUE(record.permissions(0).has_declared());

    auto consent = encoded("request_game_consent", R"({"presentation":"unavailable"})");
    ASSERT_TRUE(consent);
    v1::ConsentResult result;
    ASSERT_TRUE(result.ParseFromArray(consent->data(), static_cast<int>(consent->size())));
    EXPECT_EQ(result.presentation(), v1::CONSENT_PRESENTATION_UNAVAILABLE);
    // The word must match in case and be text, and it must be there.
    for (std::string_view refused : {R"({"presentation":"Presented"})", R"({"presentation":1})", "{}"})
        EXPECT_FALSE(encoded("request_game_consent", refused)) << refused;
}

}  // namespace
}  // namespace vantor::host::core
