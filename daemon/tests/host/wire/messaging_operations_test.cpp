/*
 * Tests how a messaging call's JSON becomes an upstream HTTP request and how the upstream answer
 * is checked on its way back. Requests come from build_upstream_request, and is_canonical_request
 * must then recognise what was built. Answers pass through map_upstream_response, which hands them
 * on unchanged or refuses them, except that a permission list is also filtered. Consent requests
 * and inventory pages have checks of their own. Refused requests are compared with a complete
 * HostProblem, not only tested for failure.
 */
#include "host/messaging/operations.h"

#include <gtest/gtest.h>

namespace vantor::messaging {
namespace {

using model::UpstreamRequest;

const model::GameBinding kBinding{"game_1", "build_1", true, false};
// Holds the same binding that the requests are built from, so the recogniser and the builder agree
// on game_1. It must stay below kBinding, because constants in one file are initialised in order.
const model::UpstreamIdentity kIdentity{kBinding, "release_1", "windows"};

// The text must be well-formed JSON, since the parse result is dereferenced unchecked. The
// refusals tested below come from trees that parse but break a messaging rule.
json::Value tree(std::string_view text) { return *json::parse_tree(text); }

std::expected<UpstreamRequest, host::HostProblem> build(std::string_view operation, std::string_view request,
                                                        std::string_view key = "") {
    return build_upstream_request(kBinding, operation, tree(request), key);
}

// A limit out of range, a malformed player id and an unknown operation all give this one problem,
// so the caller learns that the request was refused but not which field caused it.
const host::HostProblem kInvalidRequest =
    host::HostProblem::make(400, "invalid_request", "messaging request is invalid");
// Status 502 instead of 400, because here the upstream answer is at fault and not the caller's
// request.
const host::HostProblem kInvalidAnswer =
    host::HostProblem::make(502, "upstream_invalid", "messaging response is invalid");

// Reads become GETs with their paging values in the query, and without a body or an idempotency
// key. A missing limit is filled in per operation: 20 for friends, 2 for conversations and
// messages. The largest limit differs too, as friends may ask for 100 while conversations are
// refused at 3.
TEST(MessagingOperations, Pages) {
    auto friends = build("friends_page", "{}");
    ASSERT_TRUE(friends);
    EXPECT_EQ(friends->method, "GET");
    EXPECT_EQ(friends->path, "/v1/games/game_1/player-friends");
    EXPECT_EQ(friends->query, (std::map<std::string, std::string>{{"limit", "20"}}));
    EXPECT_EQ(friends->body, std::nullopt);
    EXPECT_EQ(friends->idempotency_key, std::nullopt);
    EXPECT_TRUE(build("friends_page", R"({"limit":100})"));
    EXPECT_EQ(build("conversations_page", "{}")->query.at("limit"), "2");

    // Exactly 2048 characters, the longest cursor accepted. The refused row appends one more '~'
    // to reach 2049.
    const std::string long_cursor(2048, '~');
    // A cursor and an after value exclude each other, though each is accepted alone. Player ids
    // end up in the path, so "p/q" would add a segment to it. The permissions read has no paging
    // and therefore refuses even a limit that other pages accept.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"friends_page", R"({"limit":101})"},
        {"friends_page", R"({"limit":0})"},
        {"conversations_page", R"({"limit":3})"},
        {"friends_page", R"({"cursor":""})"},
        {"friends_page", R"({"cursor":"a b"})"},
        {"friends_page", R"({"cursor":")" + long_cursor + R"(~"})"},
        {"messages_page", R"({"playerId":"p","cursor":"c","after":1})"},
        {"messages_page", R"({"playerId":"p","after":-1})"},
        {"messages_page", R"({"playerId":")" + std::string(161, 'p') + R"("})"},
        {"messages_page", R"({"playerId":"-p"})"},
        {"messages_page", R"({"playerId":"p/q"})"},
        {"get_game_permissions", R"({"limit":1})"},
        {"friends_page", R"({"extra":1})"},
        {"unknown_operation", "{}"},
    };
    for (const auto& [operation, request] : refused)
        EXPECT_EQ(build(operation, request), std::unexpected(kInvalidRequest)) << operation << " " << request;
    // The same cursor without the extra character passes, which shows that the refused row failed
    // on length and not on the '~'.
    EXPECT_TRUE(build("friends_page", R"({"cursor":")" + long_cursor + R"("})"));

    // An after of 0 is a real position and must reach the query as "0", not be dropped as if it
    // were absent. The id of 160 characters is the longest accepted, one below the refused 161.
    auto history = build("messages_page", R"({"playerId":")" + std::string(160, 'p') + R"(","after":0})");
    ASSERT_TRUE(history);
    EXPECT_EQ(history->path, "/v1/games/game_1/conversations/" + std::string(160, 'p') + "/messages");
    EXPECT_EQ(history->query, (std::map<std::string, std::string>{{"after", "0"}, {"limit", "2"}}));
    // A key given to a read is dropped and is not an error.
    auto permissions = build("get_game_permissions", "{}", "ignored key");
    ASSERT_TRUE(permissions);
    EXPECT_EQ(permissions->path, "/v1/games/game_1/permissions");
    EXPECT_EQ(permissions->idempotency_key, std::nullopt);
}

// The player id moves into the path, the remaining fields form the body, and the key travels in a
// field of its own. Sending is a POST, while marking as read is a PUT.
TEST(MessagingOperations, ChangingCalls) {
    auto send = build("send_message", R"({"playerId":"p","text":"  hi  "})", "key-1");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->method, "POST");
    EXPECT_EQ(send->path, "/v1/games/game_1/conversations/p/messages");
    // The spaces around the text survive. Text made only of spaces is refused below, but that
    // check must not trim what is sent.
    EXPECT_EQ(send->body, tree(R"({"text":"  hi  "})"));
    EXPECT_EQ(send->idempotency_key, "key-1");
    auto read = build("mark_messages_read", R"({"playerId":"p","sequence":7})", "k");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->method, "PUT");
    EXPECT_EQ(read->path, "/v1/games/game_1/conversations/p/read");
    EXPECT_EQ(read->body, tree(R"({"sequence":7})"));

    // Each step adds one character of two UTF-8 bytes, so the text has 4000 characters in 8000
    // bytes. Its acceptance shows that the limit counts characters. The refused row adds an "e" to
    // make 4001.
    std::string four_thousand;
    for (int i = 0; i < 4000; ++i) four_thousand += "\xc3\xa9";
    EXPECT_TRUE(build("send_message", R"({"playerId":"p","text":")" + four_thousand + R"("})", "k"));
    // The first three rows break the text rules: only blanks, one character too many, an embedded
    // NUL. The others keep a valid text and vary the key, so that only the key can cause the
    // refusal.
    const std::vector<std::pair<std::string, std::string>> refused{
        {R"({"playerId":"p","text":"   "})", "k"},
        {R"({"playerId":"p","text":")" + four_thousand + R"(e"})", "k"},
        {R"({"playerId":"p","text":"a\u0000b"})", "k"},
        {R"({"playerId":"p","text":"hi"})", ""},
        {R"({"playerId":"p","text":"hi"})", std::string(129, 'k')},
        {R"({"playerId":"p","text":"hi"})", "a key"},
    };
    for (const auto& [request, key] : refused)
        EXPECT_EQ(build("send_message", request, key), std::unexpected(kInvalidRequest)) << request << " " << key;
    // A key of 128 characters is the longest accepted; the refused table uses 129.
    EXPECT_TRUE(build("send_message", R"({"playerId":"p","text":"hi"})", std::string(128, 'k')));
    EXPECT_EQ(build("mark_messages_read", R"({"playerId":"p","sequence":-1})", "k"), std::unexpected(kInvalidRequest));
}

// Builder and recogniser state the same rules separately, so a change to one must be matched in
// the other. The first half feeds built requests to the recogniser, and the second half alters
// good requests in small ways that it must refuse.
TEST(MessagingOperations, TheRecogniserAcceptsWhatTheBuilderMakes) {
    // The rows reach each operation the builder is tested with, with and without optional values.
    // The sequence 18446744073709551615 is the largest unsigned 64-bit number, which a double
    // cannot hold exactly.
    const std::vector<std::tuple<std::string, std::string, std::string>> built{
        {"friends_page", "{}", ""},
        {"friends_page", R"({"cursor":"c~","limit":100})", ""},
        {"conversations_page", R"({"limit":1})", ""},
        {"messages_page", R"({"playerId":"p.q:r","after":0})", ""},
        {"messages_page", R"({"playerId":"p","cursor":"x"})", ""},
        {"send_message", R"({"playerId":"p","text":" hi "})", "key"},
        {"mark_messages_read", R"({"playerId":"p","sequence":18446744073709551615})", "key"},
        {"get_game_permissions", "{}", ""},
    };
    for (const auto& [operation, request, key] : built) {
        auto made = build(operation, request, key);
        ASSERT_TRUE(made) << operation << " " << request;
        EXPECT_TRUE(is_canonical_request(kIdentity, *made)) << operation << " " << request;
    }

    const auto friends = *build("friends_page", "{}");
    // Takes a fresh copy of the friends request for each change, so changes do not add up and a
    // refusal is owed to that one change.
    auto with = [&](auto change) {
        auto request = friends;
        change(request);
        return is_canonical_request(kIdentity, request);
    };
    // "+20" and "020" both mean 20 as numbers, but a canonical request has one spelling for each
    // value, the plain "20" that the builder writes.
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.query["limit"] = "+20"; }));
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.query["limit"] = "020"; }));
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.query["page"] = "1"; }));
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.body = tree("{}"); }));
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.idempotency_key = "key"; }));
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.method = "POST"; }));
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.path = "/v1/games/other/player-friends"; }));
    EXPECT_FALSE(with([](UpstreamRequest& r) { r.headers["X-Extra"] = "1"; }));
    // Reading history and sending a message share one path, so the method decides which shape
    // applies. As a POST this request has a query but neither body nor key, and does not fit a
    // send.
    auto history = *build("messages_page", R"({"playerId":"p"})");
    history.method = "POST";
    EXPECT_FALSE(is_canonical_request(kIdentity, history));
    auto send = *build("send_message", R"({"playerId":"p","text":"hi"})", "key");
    // The player id already stands in the path, and a body that repeats it is refused as not being
    // what the builder makes.
    send.body = tree(R"({"text":"hi","playerId":"p"})");
    EXPECT_FALSE(is_canonical_request(kIdentity, send));
    // The body is made valid again first, so the refusal that follows can only come from the
    // longer path.
    send.body = tree(R"({"text":"hi"})");
    send.path += "/x";
    EXPECT_FALSE(is_canonical_request(kIdentity, send));
}

TEST(MessagingOperations, Answers) {
    auto check = [](std::string_view operation, std::string_view answer) {
        return map_upstream_response(kBinding, operation, tree(answer));
    };
    // The time has a space where RFC 3339 examples usually show a "T". It is accepted, as the
    // passing messages_page row with this message shows.
    const std::string message =
        R"({"id":"m","sequence":1,"senderId":"s","text":"hi","createdAt":"2025-01-01 10:00:00Z"})";
    // A no-break space in a handle is refused just like a plain one. Messages come at most two to
    // a page, so three copies fail where one passes. A message's sequence starts at 1, while
    // lastReadSequence may be 0.
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"friends_page", R"({"items":[{"playerId":"p","displayName":""}]})", true},
        {"friends_page", R"({"items":[{"playerId":"p","displayName":"D","handle":""}]})", false},
        {"friends_page", R"({"items":[{"playerId":"p","displayName":"D","handle":"a b"}]})", false},
        {"friends_page", R"({"items":[{"playerId":"p","displayName":"D","handle":"a\u00a0b"}]})", false},
        {"friends_page", R"({"items":[{"playerId":"p","displayName":"D","handle":"ab"}],"nextCursor":"n"})", true},
        {"friends_page", R"({"items":[],"nextCursor":""})", false},
        {"friends_page", R"({"items":[],"extra":1})", false},
        {"conversations_page", R"({"items":[]})", true},
        {"conversations_page",
         R"({"items":[{"playerId":"p","displayName":"D","lastMessage":)" + message +
             R"(,"lastReadSequence":0,"unread":-1}]})",
         false},
        {"messages_page", R"({"items":[)" + message + "]}", true},
        {"messages_page", R"({"items":[)" + message + "," + message + "," + message + "]}", false},
        {"messages_page",
         R"({"items":[{"id":"m","sequence":0,"senderId":"s","text":"hi","createdAt":"2025-01-01T10:00:00Z"}]})", false},
        {"send_message", R"({"id":"m","sequence":1,"senderId":"s","createdAt":"2025-01-01T10:00:00+02:00"})", true},
        {"send_message", R"({"id":"m","sequence":1,"senderId":"s","createdAt":"yesterday"})", false},
        {"mark_messages_read", R"({"playerId":"p","lastReadSequence":0})", true},
        {"other", "{}", false},
    };
    for (const auto& [operation, answer, passes] : cases) {
        auto result = check(operation, answer);
        EXPECT_EQ(result.has_value(), passes) << operation << " " << answer;
        if (result) {
            EXPECT_EQ(*result, tree(answer));
        } else {
            EXPECT_EQ(result.error(), kInvalidAnswer);
        }
    }
    // Builds 101 friends in the short array form, with a comma before each one but the first. Each
    // entry is readable alone, so it is the count, one above 100, that gets the page refused.
    std::string hundred_one = R"({"items":[)";
    for (int i = 0; i < 101; ++i) hundred_one += std::string(i ? "," : "") + R"(["p","D"])";
    EXPECT_FALSE(check("friends_page", hundred_one + "]}"));
}

// An entry whose permission is not known to the host is dropped from the answer, and the rest is
// kept. That leniency covers the name only: another build, a repeated permission, an unknown
// state, an extra field or a negative revision refuses the whole answer.
TEST(MessagingOperations, Permissions) {
    auto permissions = [](std::string entries, std::string build = "build_1") {
        return R"({"gameId":"game_1","buildId":")" + build + R"(","revision":3,"permissions":[)" + entries + "]}";
    };
    const std::string chat = R"({"permission":"game.chat.send","state":"granted","declared":true})";
    const std::string camera = R"({"permission":"device.camera","state":"granted","declared":true})";
    auto filtered = map_upstream_response(kBinding, "get_game_permissions", tree(permissions(camera + "," + chat)));
    ASSERT_TRUE(filtered);
    EXPECT_EQ(*filtered, tree(permissions(chat)));
    EXPECT_TRUE(map_upstream_response(kBinding, "get_game_permissions", tree(permissions(""))));
    // One entry plus 32 more makes 33. All of them would be filtered out, and an empty list
    // passes, so the refusal shows that the count is checked before the filter runs.
    std::string many = camera;
    for (int i = 0; i < 32; ++i) many += "," + camera;
    EXPECT_FALSE(map_upstream_response(kBinding, "get_game_permissions", tree(permissions(many))));
    for (const auto& bad : {permissions(chat, "build_2"), permissions(chat + "," + chat),
                            permissions(R"({"permission":"game.chat.send","state":"asked","declared":true})"),
                            permissions(R"({"permission":"game.chat.send","state":"granted","declared":true,"x":1})"),
                            std::string(R"({"gameId":"game_1","buildId":"build_1","revision":-1,"permissions":[]})")}) {
        EXPECT_FALSE(map_upstream_response(kBinding, "get_game_permissions", tree(bad))) << bad;
    }

    EXPECT_EQ(build_consent_request(tree(R"({"permissions":["device.microphone"]})")),
              std::vector<host::Permission>{host::Permission::device_microphone});
    // The outer array is the request written by position, and the inner one is its list of
    // permissions.
    EXPECT_EQ(build_consent_request(tree(R"([["game.chat.send","social.friends.read"]])")),
              (std::vector<host::Permission>{host::Permission::game_chat_send, host::Permission::social_friends_read}));
    // Consent is stricter than the answer filter: device.camera is refused here and not dropped.
    // The microphone has to be asked for alone, although two other permissions may be combined, as
    // the accepted request above does.
    for (auto bad :
         {R"({"permissions":["device.microphone","game.chat.send"]})", R"({"permissions":[]})",
          R"({"permissions":["game.chat.send","game.chat.send"]})", R"({"permissions":["device.camera"]})"}) {
        EXPECT_EQ(build_consent_request(tree(bad)), std::unexpected(kInvalidRequest)) << bad;
    }
}

TEST(MessagingOperations, InventoryPages) {
    // The sequence is passed as text and pasted in as a raw number, and extra must bring its own
    // leading comma. Items are empty objects, so these cases test the page around the items and
    // not their content.
    auto page = [](std::size_t items, std::string_view sequence, std::string_view extra = "",
                   std::string_view schema = "vantor.items.inventory.v1") {
        std::string text = R"({"schema":")" + std::string(schema) + R"(","gameId":"game_1","items":[)";
        for (std::size_t i = 0; i < items; ++i) text += i ? ",{}" : "{}";
        return tree(text + R"(],"asOfEventSequence":)" + std::string(sequence) + std::string(extra) + "}");
    };
    const auto page_invalid = host::HostProblem::make(502, "upstream_invalid", "inventory page was invalid");
    const auto checkpoint_invalid =
        host::HostProblem::make(502, "upstream_invalid", "inventory checkpoint was invalid");
    EXPECT_EQ(validate_inventory_page(page(100, "1"), "game_1", std::nullopt), page(100, "1"));
    EXPECT_EQ(validate_inventory_page(page(101, "1"), "game_1", std::nullopt), std::unexpected(page_invalid));
    // 9007199254740991 is 2^53 - 1, the end of the range in which a double holds each integer
    // exactly. One more is refused with the checkpoint problem, even though it lies far above the
    // earlier sequence 5.
    EXPECT_TRUE(validate_inventory_page(page(0, "9007199254740991"), "game_1", std::nullopt));
    EXPECT_EQ(validate_inventory_page(page(0, "9007199254740992"), "game_1", 5), std::unexpected(checkpoint_invalid));
    // The last argument is the lowest sequence allowed: with 5, a page at 5 passes and a page at 4
    // is refused. Without a value there is no such floor.
    EXPECT_TRUE(validate_inventory_page(page(0, "5"), "game_1", 5));
    EXPECT_EQ(validate_inventory_page(page(0, "4"), "game_1", 5), std::unexpected(page_invalid));
    EXPECT_EQ(validate_inventory_page(page(0, "4", R"(,"nextCursor":"")"), "game_1", std::nullopt),
              std::unexpected(page_invalid));
    EXPECT_EQ(validate_inventory_page(page(0, "4", R"(,"nextCursor":"a b")"), "game_1", std::nullopt),
              std::unexpected(page_invalid));
    EXPECT_EQ(validate_inventory_page(page(0, "4"), "game_2", std::nullopt), std::unexpected(page_invalid));
    EXPECT_EQ(validate_inventory_page(page(0, "4", "", "vantor.items.inventory.v2"), "game_1", std::nullopt),
              std::unexpected(page_invalid));
}

}  // namespace
}  // namespace vantor::messaging
