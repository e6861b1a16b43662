/*
 * Feeds protobuf answer bodies to decode_response for a given method, path and HTTP status, and
 * compares the JSON that comes back with golden text. Fixtures are written in protobuf text format
 * and turned into bytes by body_from_text; Case, answer_text and check then carry them to a string
 * comparison in which a refused answer becomes the word "refused". The type name in a case serves
 * to build the body and label the trace, and is not passed to the decoder. Statuses outside 200 to
 * 299 make the decoder read an error envelope instead. The tests share constants and helpers but
 * no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "host/upstream_wire/upstream_wire.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/wire.h"
#include "support.h"

namespace vantor::upstream_wire {
namespace {

using upstream_test::body_from_text;
using upstream_test::request;

// The first two members choose the route, the next two build the body, and json is the text the
// answer must print as. All are plain pointers, so text put together at run time and passed with
// c_str() has to outlive the case.
struct Case {
    const char* method;
    const char* path;
    const char* type;  // the fixture's message; empty: an empty body
    // With a named type, an empty text stands for a message with no field set, which protobuf
    // writes as zero bytes.
    const char* text;  // the fixture in protobuf text format
    const char* json;  // the golden answer; null: refused
};

// Runs one case through the decoder and turns both outcomes into a string, so that a table can
// compare them in one way. The golden texts start with a brace, so "refused" cannot be mistaken
// for an answer. c.json is not read here, which lets a caller that builds its expectation
// elsewhere leave it null.
std::string answer_text(const Case& c, std::uint16_t status = 200) {
    // The test looks at the first character of type, so type must point to a string, never be
    // null. An empty name skips body_from_text, which would have no message to look up.
    const auto body = *c.type ? body_from_text(c.type, c.text) : std::vector<std::uint8_t>{};
    auto answer = decode_response(request(c.method, c.path), status, body);
    return answer ? json::to_text(*answer) : "refused";
}

// EXPECT_EQ records a mismatch and carries on, so one run reports every broken row and not just
// the first. The status applies to the whole table.
void check(std::span<const Case> cases, std::uint16_t status = 200) {
    for (const auto& c : cases) {
        // The failure line in the source is the same for every row, so the trace is what tells
        // which case broke.
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.type + " {" + c.text + "}");
        EXPECT_EQ(answer_text(c, status), c.json ? c.json : "refused");
    }
}

// State 8 must come out as "refunded", provider 1 in the pack as "stripe" and provider 2 in the
// receipt as "apple". No payment is set, and the golden JSON has no payment key; error_code is set
// and so appears.
constexpr const char* kQuote = R"(request_id: "r" game_id: "g" game_name: "G" version: 1 state: 8 expires_at: "e"
    minimum_sparks: 10 packs { pack_id: "p" display_name: "P" sparks_amount: 100 provider: 1 currency: "usd"
    fiat_minor_amount: 499 } receipt { receipt_id: "rc" completed_at: "c" sparks_credited: 100 provider: 2 }
    error_code: "full_refund")";
// Members stand in alphabetical order, not field order: errorCode comes first although error_code
// is last in the fixture. Since the comparison is on text, the order of keys and the lack of
// spaces count as much as the values.
constexpr const char* kQuoteJson =
    R"({"errorCode":"full_refund","expiresAt":"e","gameId":"g","gameName":"G","minimumSparks":10,)"
    R"("packs":[{"currency":"usd","displayName":"P","fiatMinorAmount":499,"packId":"p","provider":"stripe",)"
    R"("sparksAmount":100}],"receipt":{"completedAt":"c","provider":"apple","receiptId":"rc","sparksCredited":100},)"
    R"("requestId":"r","state":"refunded","version":1})";
// line_sparks is 11 although 2 times 5 is 10, so a decoder that worked out the line total instead
// of copying it would fail. The bundle has no counterpart in the JSON. This fixture also feeds the
// recovery page and the direct entry point, so a change here must be matched in kCheckoutJson for
// all three uses.
constexpr const char* kCheckout = R"(request_id: "r" game_id: "g" game_name: "G" version: 2 state: 3 expires_at: "e"
    lines { offer_id: "o" item_id: "i" name: "N" quantity: 2 unit_sparks: 5 line_sparks: 11 } total_sparks: 10
    receipt { receipt_id: "rc" completed_at: "c" total_sparks: 10 items { offer_id: "o" owned_item_ids: "x"
    owned_item_ids: "y" } } bundle { key: "b" })";
// State 3 prints as "purchased", and the two owned_item_ids entries are gathered into one array in
// the order given.
constexpr const char* kCheckoutJson =
    R"({"expiresAt":"e","gameId":"g","gameName":"G","lines":[{"itemId":"i","lineSparks":11,"name":"N",)"
    R"("offerId":"o","quantity":2,"unitSparks":5}],"receipt":{"completedAt":"c","items":[{"offerId":"o",)"
    R"("ownedItemIds":["x","y"]}],"receiptId":"rc","totalSparks":10},"requestId":"r","state":"purchased",)"
    R"("totalSparks":10,"version":2})";

// One fixture (or more) per row of the answer route table, in its order.
TEST(UpstreamDecoding, EveryRowFromFixtures) {
    // The rows pin down how unset fields are shown, which differs from field to field. In the
    // first ticket match_id: "" and estimated_wait_seconds: 0 are written out and so appear; in
    // the next ones they are unset and vanish, while gameId, queue and version still print as ""
    // or 0. Others become null: batchId in 16, nextCursor in 21, and tags in 20, where an explicit
    // tags { } gives [] instead. An empty body gives {} on the ticket cancel route, but a ticket
    // of defaults on the world join route.
    const Case cases[] = {
        // 1
        {"POST", "/v1/games/g/qos-results", "QosProfileResponse",
         R"(status: "fresh" results { region: "eu" } received_at: "r" fresh_until: "f")",
         R"({"freshUntil":"f","receivedAt":"r","status":"fresh"})"},
        // 2
        {"POST", "/v1/matchmaking/tickets", "TicketResponse",
         R"(ticket_id: "t" game_id: "g" queue: "q" status: "allocated" version: 3 poll_after_ms: 5
            search_expires_at: "x" match_id: "" endpoint { host: "h" port: 7777 protocol: "udp" } join_ticket: "j"
            config_revision: -2 max_players: 8 error { code: "c" retryable: true } estimated_wait_seconds: 0)",
         R"({"configRevision":-2,"endpoint":{"host":"h","port":7777,"protocol":"udp"},"error":{"code":"c",)"
         R"("retryable":true},"estimatedWaitSeconds":0,"gameId":"g","joinTicket":"j","matchId":"","maxPlayers":8,)"
         R"("queue":"q","selectedRegion":"","status":"allocated","ticketId":"t","version":3})"},
        {"POST", "/v1/games/g/tickets:matchmake", "TicketResponse", R"(ticket_id: "t" proposal_version: 0)",
         R"({"gameId":"","proposalVersion":0,"queue":"","selectedRegion":"","status":"","ticketId":"t","version":0})"},
        // 3: an empty body is a ticket of defaults
        {"POST", "/v1/games/g/worlds/w:join", "", "",
         R"({"gameId":"","queue":"","selectedRegion":"","status":"","ticketId":"","version":0})"},
        // 4
        {"GET", "/v1/games/g/party", "GamePartySnapshot",
         R"(in_party: true version: 2 member_limit: 4 members { user_id: "u" display_name: "U" is_leader: true
            data { key: "b" value: "2" } data { key: "a" value: "1" } } data { key: "k" } search { })",
         R"({"data":{"k":""},"inParty":true,"memberLimit":4,"members":[{"data":{"a":"1","b":"2"},)"
         R"("displayName":"U","inGame":false,"isLeader":true,"userId":"u"}],"search":{"queue":""},"version":2})"},
        // 5
        {"GET", "/v1/qos/regions", "QosCatalogResponse",
         R"(queue: "q" build_id: "b" regions { name: "eu" https_beacon: "h" } challenge { id: "c" expires_at: "e" })",
         R"({"buildId":"b","challenge":{"expiresAt":"e","id":"c"},"queue":"q","regions":[{"httpsBeacon":"h",)"
         R"("name":"eu","udpBeacon":"","wssBeacon":""}]})"},
        // 6
        {"PUT", "/v1/games/g/party/members/me/data/k", "GamePartySnapshot", "version: 1",
         R"({"data":{},"inParty":false,"memberLimit":0,"members":[],"version":1})"},
        // 7
        {"PUT", "/v1/games/g/presence", "PresenceLeaseReceipt",
         R"(lease_generation: 1 revision: 2 updated_at: "u" expires_at: "e" replayed: true)",
         R"({"expiresAt":"e","leaseGeneration":1,"replayed":true,"revision":2,"updatedAt":"u"})"},
        {"DELETE", "/v1/games/g/presence", "", "",
         R"({"expiresAt":"","leaseGeneration":0,"replayed":false,"revision":0,"updatedAt":""})"},
        // 8
        {"GET", "/v1/matchmaking/tickets/t", "TicketResponse", R"(ticket_id: "t" status: "searching")",
         R"({"gameId":"","queue":"","selectedRegion":"","status":"searching","ticketId":"t","version":0})"},
        {"POST", "/v1/matchmaking/tickets/t:cancel", "", "", "{}"},
        {"POST", "/v1/matchmaking/tickets/t:cancel", "TicketResponse", R"(ticket_id: "t" status: "cancelled")",
         R"({"gameId":"","queue":"","selectedRegion":"","status":"cancelled","ticketId":"t","version":0})"},
        // 9
        {"GET", "/v1/rankings/r1/rating", "RankingResponse",
         R"(ranking_id: "r1" player_id: "p" rating { value: -5 games: 0 version: 1 })",
         R"({"playerId":"p","rankingId":"r1","rating":{"games":0,"value":-5,"version":1}})"},
        // 10
        {"GET", "/v1/rankings/r1/standing", "RankingStandingResponse",
         R"(ranking_id: "r1" rating { value: 1 games: 2 version: 3 } rank: 0 players: 9)",
         R"({"players":9,"rank":0,"rankingId":"r1","rating":{"games":2,"value":1,"version":3}})"},
        // 11
        {"GET", "/v1/rankings/r1/leaderboard", "RankingLeaderboardResponse",
         R"(ranking_id: "r1" entries { rank: 18446744073709551615 display_name: "a" value: -42
            games: 18446744073709551615 you: false } entries { rank: 2 })",
         R"({"entries":[{"displayName":"a","games":18446744073709551615,"rank":18446744073709551615,"value":-42,)"
         R"("you":false},{"displayName":"","games":0,"rank":2,"value":0}],"rankingId":"r1"})"},
        // 12
        {"GET", "/v1/ratings/q/rating", "GetRatingResponse", "value: 0 games: 0 version: 0",
         R"({"games":0,"value":0,"version":0})"},
        // 13
        {"GET", "/v1/queues/q/standing", "StandingResponse",
         R"(queue: "q" system: "s" value: -1 games: 1 players: 2 percentile: 0.25 rank: 3)",
         R"({"games":1,"percentile":0.25,"players":2,"queue":"q","rank":3,"system":"s","value":-1})"},
        {"GET", "/v1/queues/q/standing", "StandingResponse", "percentile: nan",
         R"({"games":0,"percentile":null,"players":0,"queue":"","system":"","value":0})"},
        // 14
        {"GET", "/v1/queues/q/leaderboard", "LeaderboardResponse", R"(queue: "q" system: "s")",
         R"({"entries":[],"queue":"q","system":"s"})"},
        // 15
        {"GET", "/v1/sessions/s:leave", "SessionLeaveStatus",
         R"(receipt { operation_id: "o" session_id: "s" connection_generation: 2 accepted_at: "a" } world_id: "w"
            proof: "")",
         R"({"proof":"","receipt":{"acceptedAt":"a","connectionGeneration":2,"operationId":"o","sessionId":"s"},)"
         R"("worldId":"w"})"},
        // 16
        {"POST", "/v1/games/g/analytics/events", "AnalyticsIngestResponse",
         R"(accepted: 3 duplicates: 1 status: "ok" request_id: "r")",
         R"({"accepted":3,"batchId":null,"duplicates":1,"requestId":"r","status":"ok"})"},
        // 17
        {"DELETE", "/v1/sessions/s:leave", "SessionLeaveReceipt", R"(operation_id: "o")",
         R"({"acceptedAt":"","connectionGeneration":0,"operationId":"o","sessionId":""})"},
        // 18
        {"POST", "/v1/games/g/economy/sparks-purchase-requests", "SparksPurchaseQuote", kQuote, kQuoteJson},
        {"GET", "/v1/games/g/economy/sparks-purchase-requests", "SparksPurchaseRecoveryPage", "",
         R"({"items":[],"nextCursor":""})"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:ack", "SparksPurchaseAcknowledged",
         R"(request_id: "r" version: 2 acknowledged: true)", R"({"acknowledged":true,"requestId":"r","version":2})"},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:approve", "SparksPurchaseApproved",
         R"(request { state: 1 payment { provider: 3 pack_id: "p" sparks_amount: 5 } } order_ref: "o"
            app_account_token: "a")",
         R"({"appAccountToken":"a","orderRef":"o","request":{"expiresAt":"","gameId":"","gameName":"",)"
         R"("minimumSparks":0,"packs":[],"payment":{"packId":"p","provider":"google_play","sparksAmount":5},)"
         R"("requestId":"","state":"awaiting_approval","version":0}})"},
        // 19
        {"POST", "/v1/games/g/economy/purchase-requests", "CheckoutQuote", kCheckout, kCheckoutJson},
        {"POST", "/v1/games/g/economy/purchase-requests/r:ack", "CheckoutAcknowledged", R"(request_id: "r")",
         R"({"acknowledged":false,"requestId":"r","version":0})"},
        // 20
        {"GET", "/v1/games/g/store/items", "StorePage",
         R"(items { item_id: "i" game_id: "g" name: "N" description: "D" slug: "s" media { asset_id: "a"
            kind: "image" url: "u" expires_at: "e" variants: "{\"w\": \"640\"}" } media { asset_id: "b" }
            price { sparks_amount: 5 zone_id: "z" list_sparks_amount: 9 sale_ends_at: "x" } }
            items { item_id: "j" tags { } price { offer_id: "o" } background_color: "#fff" }
            next_cursor: "c" sections { key: "k" })",
         R"({"items":[{"description":"D","gameId":"g","itemId":"i","media":[{"assetId":"a","expiresAt":"e",)"
         R"("kind":"image","url":"u","variants":{"w":"640"}},{"assetId":"b","expiresAt":"","kind":"","url":""}],)"
         R"("name":"N","price":{"offerId":null,"sparksAmount":5,"zoneId":"z"},"slug":"s","tags":null},)"
         R"({"backgroundColor":"#fff","description":"","gameId":"","itemId":"j","media":[],"name":"",)"
         R"("price":{"offerId":"o","sparksAmount":0,"zoneId":""},"tags":[]}],"nextCursor":"c"})"},
        // 21
        {"GET", "/v1/games/g/channels/c/state", "ChannelState", R"(revision: 4 cursor: "c")",
         R"({"cursor":"c","revision":4})"},
        {"POST", "/v1/games/g/channels/c/messages", "ChannelReceipt",
         R"(id: "m" conversation_id: "c" sequence: 1 author_kind: "player" player_id: "" created_at: "t"
            expires_at: "x")",
         R"({"authorKind":"player","conversationId":"c","createdAt":"t","expiresAt":"x","id":"m","playerId":"",)"
         R"("sequence":1})"},
        {"GET", "/v1/games/g/channels/c/messages", "ChannelPage",
         R"(revision: 2 items { id: "m" author_kind: "system" text: "hello" })",
         R"({"items":[{"authorKind":"system","conversationId":"","createdAt":"","expiresAt":"","id":"m",)"
         R"("sequence":0,"text":"hello"}],"nextCursor":null,"revision":2})"},
        // 22
        {"GET", "/v1/games/g/permissions", "GamePermissions",
         R"(game_id: "g" build_id: "b" revision: 3 permissions { permission: 7 }
            permissions { permission: 2 state: 2 declared: true })",
         R"({"buildId":"b","gameId":"g","permissions":[{"declared":true,"permission":"social.messages.read",)"
         R"("state":"granted"}],"revision":3})"},
        {"GET", "/v1/games/g/player-friends", "FriendsPage",
         R"(items { player_id: "p" display_name: "P" handle: "" status: 4 } items { player_id: "q" display_name: "Q" })",
         R"({"items":[{"displayName":"P","handle":"","playerId":"p","status":"in_other_game"},)"
         R"({"displayName":"Q","playerId":"q"}],"nextCursor":null})"},
        {"GET", "/v1/games/g/conversations", "ConversationsPage",
         R"(items { player_id: "p" last_message { id: "m" sequence: 2 sender_id: "s" text: "hello" created_at: "t" }
            last_read_sequence: 18446744073709551615 unread: 1 } next_cursor: "n")",
         R"({"items":[{"displayName":"","lastMessage":{"createdAt":"t","id":"m","senderId":"s","sequence":2,)"
         R"("text":"hello"},"lastReadSequence":18446744073709551615,"playerId":"p","unread":1}],"nextCursor":"n"})"},
        {"POST", "/v1/games/g/conversations/p/messages", "SendReceipt",
         R"(id: "m" sequence: 3 sender_id: "s" created_at: "t")",
         R"({"createdAt":"t","id":"m","senderId":"s","sequence":3})"},
        {"GET", "/v1/games/g/conversations/p/messages", "MessagesPage", R"(items { id: "m" })",
         R"({"items":[{"createdAt":"","id":"m","senderId":"","sequence":0,"text":""}],"nextCursor":null})"},
        {"PUT", "/v1/games/g/conversations/p/read", "ReadReceipt", R"(player_id: "p")",
         R"({"lastReadSequence":0,"playerId":"p"})"},
    };
    // The table also covers values that need care on the way to JSON. The rank
    // 18446744073709551615 is 2^64 - 1 and must keep every digit, which a trip through a double
    // would lose. A NaN percentile prints as null, as JSON has no NaN. Map entries given as b, a
    // come out as a, b. The store's variants text is parsed and lands as an object, not a string.
    // Permission 7 is dropped without refusing the answer, while permission 2 becomes
    // social.messages.read. Fields such as poll_after_ms and sections do not reach the JSON.
    check(cases);
}

// Nests the checkout fixture twice in a page, so a quote inside a list has to print exactly as it
// does when it is the whole answer.
TEST(UpstreamDecoding, RecoveryPagesKeepTheirOrder) {
    // The case keeps a pointer into this string, so it has to stay alive and unchanged until
    // answer_text has run.
    const std::string two = std::string("items { ") + kCheckout + " } items { " + kCheckout + R"( } next_cursor: "n")";
    // json is null here without meaning a refusal: the case goes to answer_text and not to check,
    // and the expected text is joined from kCheckoutJson below.
    const Case c{"GET", "/v1/games/g/economy/purchase-requests", "CheckoutRecoveryPage", two.c_str(), nullptr};
    EXPECT_EQ(answer_text(c),
              std::string(R"({"items":[)") + kCheckoutJson + "," + kCheckoutJson + R"(],"nextCursor":"n"})");
}

TEST(UpstreamDecoding, RefusedAnswers) {
    // Two lists on either side of the size limit: 32 permissions must be accepted and 33 refused.
    // Both are declared outside the table because its cases point into them.
    std::string permissions32, permissions33;
    for (int i = 0; i < 33; ++i) {
        const char* entry = " permissions { permission: 1 state: 1 declared: false }";
        // The shorter list stops growing after i = 31, so it ends with 32 entries while the other
        // gets one more from i = 32. The entries are identical, so the accepted list also shows
        // that repeats are allowed.
        if (i < 32) permissions32 += entry;
        permissions33 += entry;
    }
    // Several rows leave out a part that the answer cannot do without: the challenge of a region
    // catalog, the rating of a ranking, the receipt of a leave status, the last message of a
    // conversation, the price of a store item. These are refused, not filled with defaults. A zero
    // is fine when written out: a rating with version: 0 passes in the table of accepted answers,
    // while value: 1 games: 1 with no version fails here.
    const Case cases[] = {
        {"GET", "/v1/qos/regions", "QosCatalogResponse", R"(regions { name: "eu" })", nullptr},
        {"GET", "/v1/qos/regions", "", "", nullptr},
        {"GET", "/v1/rankings/r/rating", "RankingResponse", R"(ranking_id: "r")", nullptr},
        {"GET", "/v1/rankings/r/standing", "RankingStandingResponse", R"(rating { value: 1 games: 1 })", nullptr},
        {"GET", "/v1/ratings/q/rating", "GetRatingResponse", "value: 1 games: 1", nullptr},
        {"GET", "/v1/sessions/s:leave", "SessionLeaveStatus", R"(world_id: "w")", nullptr},
        {"GET", "/v1/games/g/permission", "GamePermissions", "", nullptr},
        {"GET", "/v1/games/g/permissions", "GamePermissions", permissions33.c_str(), nullptr},
        {"GET", "/v1/games/g/permissions", "GamePermissions", "permissions { permission: 4 state: 1 }", nullptr},
        {"GET", "/v1/games/g/permissions", "GamePermissions", "permissions { permission: 0 state: 1 declared: true }",
         nullptr},
        {"GET", "/v1/games/g/permissions", "GamePermissions", "permissions { state: 1 declared: true }", nullptr},
        {"GET", "/v1/games/g/permissions", "GamePermissions", "permissions { permission: 1 state: 6 declared: true }",
         nullptr},
        {"GET", "/v1/games/g/player-friends", "FriendsPage",
         R"(items { player_id: "a" status: 1 } items { player_id: "b" status: 0 } items { player_id: "c" })", nullptr},
        {"GET", "/v1/games/g/conversations", "ConversationsPage", R"(items { player_id: "p" })", nullptr},
        {"POST", "/v1/games/g/economy/purchase-requests/r:accept", "CheckoutQuote", "state: 8", nullptr},
        {"POST", "/v1/games/g/economy/purchase-requests/r:accept", "CheckoutQuote", "state: 0", nullptr},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests", "SparksPurchaseQuote",
         "state: 1 packs { provider: 0 }", nullptr},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests", "SparksPurchaseQuote",
         "state: 1 packs { provider: 4 }", nullptr},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests", "SparksPurchaseQuote",
         "state: 1 payment { provider: 0 }", nullptr},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests", "SparksPurchaseQuote", "state: 9", nullptr},
        {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:approve", "SparksPurchaseApproved",
         R"(order_ref: "o")", nullptr},
        {"GET", "/v1/games/g/store/items", "StorePage", R"(items { item_id: "i" })", nullptr},
        {"GET", "/v1/games/g/store/items", "StorePage", R"(items { price { } media { variants: "{" } })", nullptr},
        {"GET", "/v1/games/g/elsewhere", "", "", nullptr},
        {"POST", "/v1/games/g/store/items", "", "", nullptr},
    };
    // Numbers without a known name refuse the whole answer. Pack providers 0 and 4 fail on either
    // side of the accepted 1 to 3, and so does Sparks state 9. State 8 is "refunded" for a Sparks
    // quote but is refused for a checkout quote, so the two state ranges must not be merged. A
    // friend with no status is accepted elsewhere, yet an explicit status: 0 on one friend sinks
    // the page. The method counts too: store/items answers a GET but refuses a POST.
    check(cases);
    // This one must be accepted, and a null json would make check expect a refusal, so it is run
    // through answer_text by hand. The exact JSON is left unchecked.
    const Case thirty_two{"GET", "/v1/games/g/permissions", "GamePermissions", permissions32.c_str(), nullptr};
    EXPECT_NE(answer_text(thirty_two), "refused");
    // Bodies that do not decode.
    const std::vector<std::uint8_t> truncated{0x0a, 0x05, 'a'}, bad_varint(11, 0xff), not_utf8{0x0a, 0x01, 0xff};
    // The first body announces five bytes for field 1 but carries one. The second is eleven 0xff
    // bytes, a varint that never ends, where protobuf allows ten at most. The third holds the
    // single byte 0xff, which cannot occur in UTF-8.
    for (const auto& body : {truncated, bad_varint, not_utf8}) {
        EXPECT_FALSE(decode_response(request("GET", "/v1/games/g/player-friends"), 200, body));
        // An error status leads to a different message, so the same bytes are tried there as well;
        // the refusal must not depend on which message is being read.
        EXPECT_FALSE(decode_response(request("GET", "/v1/games/g/x"), 409, body));
    }
}

// Shows that the status decides which message the body is read as. For the ticket route, 200 and
// 299 yield a ticket, while the codes just outside, 199 and 300, already yield a problem.
TEST(UpstreamDecoding, StatusesAndProblems) {
    // fix is set to an empty string and resets_at_unix_ms to a negative number, and both must
    // appear in the JSON. The bare error further down shows that the two keys vanish when unset.
    const auto problem = body_from_text("ProblemEnvelope", R"(error { code: "conflict" message: "m" request_id: "r"
        correlation_id: "c" retryable: true fix: "" resets_at_unix_ms: -5 })");
    const char* problem_json = R"({"error":{"code":"conflict","correlationId":"c","fix":"","message":"m",)"
                               R"("requestId":"r","resetsAtUnixMs":-5,"retryable":true}})";
    // A valid ticket body, used both ways: it must decode under a success status and be refused
    // under an error status.
    const auto ticket = body_from_text("TicketResponse", R"(ticket_id: "t")");
    const auto get_ticket = request("GET", "/v1/matchmaking/tickets/t");
    // Informational and redirect codes are in the list next to the 4xx and 5xx ones, because they
    // take the same path to the problem envelope.
    for (std::uint16_t status : {100, 199, 300, 404, 409, 429, 503}) {
        auto answer = decode_response(get_ticket, status, problem);
        // Stops the test on a refusal, since the next line dereferences the answer.
        ASSERT_TRUE(answer) << status;
        EXPECT_EQ(json::to_text(*answer), problem_json);
        EXPECT_FALSE(decode_response(get_ticket, status, ticket)) << status;
        // An error without a body is refused, so the caller gets no made-up problem. That differs
        // from success answers, where some routes accept an empty body.
        EXPECT_FALSE(decode_response(get_ticket, status, {})) << status;
    }
    // Both ends of the success range, so that narrowing it to 200 alone would be noticed.
    for (std::uint16_t status : {200, 299}) EXPECT_TRUE(decode_response(get_ticket, status, ticket)) << status;
    // Calls the conversion directly. The envelope holds an error with no fields set, which is
    // enough: the strings print as "" and retryable as false.
    EXPECT_EQ(json::to_text(*problem_to_json(body_from_text("ProblemEnvelope", "error { }"))),
              R"({"error":{"code":"","correlationId":"","message":"","requestId":"","retryable":false}})");

    // The analytics route has its own problem envelope. Its JSON has no correlationId but always
    // shows eventIndex, as null when unset, so a reader can tell "no particular event" from event
    // 0.
    const auto analytics = request("POST", "/v1/games/g/analytics/events");
    EXPECT_EQ(json::to_text(*decode_response(analytics, 429,
                                             body_from_text("AnalyticsProblemEnvelope", R"(error { code: "q" })"))),
              R"({"error":{"code":"q","eventIndex":null,"message":"","requestId":"","retryable":false}})");
    // The same envelope with the index set: 2 prints as a number where the case above has null.
    EXPECT_EQ(json::to_text(*decode_response(
                  analytics, 400, body_from_text("AnalyticsProblemEnvelope", R"(error { event_index: 2 })"))),
              R"({"error":{"code":"","eventIndex":2,"message":"","requestId":"","retryable":false}})");
    // Presence has a third envelope, with correlationId and a currentLeaseGeneration that prints
    // as 0 when unset, not as null and not left out.
    const auto presence = request("PUT", "/v1/games/g/presence");
    EXPECT_EQ(json::to_text(*decode_response(
                  presence, 409, body_from_text("PresenceProblemEnvelope", R"(error { code: "lease_conflict" })"))),
              R"({"error":{"code":"lease_conflict","correlationId":"","currentLeaseGeneration":0,"message":"",)"
              R"("requestId":"","retryable":false}})");
    // The rule on empty error bodies holds for this route's own envelope too.
    EXPECT_FALSE(decode_response(presence, 409, {}));
}

// Covers the entry point that takes a CheckoutQuote already decoded, with no method, path or
// status. It must agree with the route: the same fixture gives the same golden JSON.
TEST(UpstreamDecoding, PurchaseRequestEntry) {
    auto quote = *proto::decode<platform::v1::CheckoutQuote>(body_from_text("CheckoutQuote", kCheckout));
    EXPECT_EQ(json::to_text(*decode_purchase_request_response(quote)), kCheckoutJson);
    // State 8 is refused here just as it is through the accept route, so the check on states
    // belongs to the conversion of the quote and not to the route lookup alone.
    auto refunded = *proto::decode<platform::v1::CheckoutQuote>(body_from_text("CheckoutQuote", "state: 8"));
    EXPECT_FALSE(decode_purchase_request_response(refunded));
}

}  // namespace
}  // namespace vantor::upstream_wire
