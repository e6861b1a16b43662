// The route gate: requests in, the routed path, query and headers out or
// nothing, and the component encoding against Python's urllib.

#include "host/upstream_wire/route_gate.h"

#include <gtest/gtest.h>

#include "host/core/python_peer.h"
#include "host/core/upstream.h"
#include "json/value.h"

namespace vantor::upstream_wire {
namespace {

using model::UpstreamRequest;

// A text that doesn't parse is reported and the test goes on with a default json::Value.
// ASSERT_TRUE can't be used here, because it returns without a value.
json::Value parse(std::string_view text) {
    auto value = json::parse_content(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// One row of a table: a request in parts, then the expected outcome. Rows fill it by position, so
// a new field belongs after identity; placed earlier it would shift the values of the rows. A row
// may stop before identity, as the ticket read row does, and then gets false. The const char*
// fields own nothing, so the strings behind them have to live until run_table returns.
struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::map<std::string, std::string> query;
    const char* body;  // null: none
    const char* key;   // null: none
    std::map<std::string, std::string> headers;
    // The routed target (path with query) and whether the identity headers
    // go with it; null: refused.
    const char* target;
    bool identity = false;
};

// The colon in the default id makes its two spellings differ, studio:game1 and studio%3Agame1, so
// a row can tell which one a route takes and gives back. The result of make is dereferenced
// unchecked, so the arguments have to be ones it accepts.
model::UpstreamIdentity identity(std::string game = "studio:game1", bool multiplayer = true) {
    return *model::UpstreamIdentity::make(model::GameBinding{std::move(game), "build-1", multiplayer, false}, "rel.1",
                                          "windows");
}

// Body and key are set only when the row has them, so null stays an absent field: a world join
// with the body {} is routed, one without a body is refused. The path is copied as written, so %3A
// in a row reaches the gate as these three characters.
UpstreamRequest request_of(const Case& c) {
    UpstreamRequest r;
    r.method = c.method;
    r.path = c.path;
    r.query = c.query;
    if (c.body) r.body = parse(c.body);
    if (c.key) r.idempotency_key = c.key;
    r.headers = c.headers;
    return r;
}

// The double quotes are part of the header value. The accept and decline rows show the rule for
// the number within: 7 and 17 are routed; 0, 07 and a number of 21 digits are refused.
const std::map<std::string, std::string> kIfMatch7{{"If-Match", "\"7\""}};

// One cancel row uses this key and is refused, while the same request with k1 is routed, so the
// key alone decides.
const std::string kLongKey(257, 'k');

// Two digits, the high half first: 0xC3 gives c3, and 0x0A gives 0a with the leading zero that
// bytes.fromhex needs. The parameter is unsigned because a negative char shifted right would index
// before the table.
std::string fmt_hex(unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    return {kHex[c >> 4], kHex[c & 0x0F]};
}

// Sends the rows one at a time through game_request_path with the same identity. A failed EXPECT
// lets the next row run, but a row refused against its expectation ends the table at the ASSERT,
// since the lines after it dereference routed. The name goes with each message because the failing
// line is the same for every row.
void run_table(const std::vector<Case>& cases, const model::UpstreamIdentity& who) {
    for (const auto& c : cases) {
        auto routed = game_request_path(who, request_of(c));
        if (c.target == nullptr) {
            EXPECT_FALSE(routed) << c.name << " went to " << (routed ? routed->path : "");
            continue;
        }
        ASSERT_TRUE(routed) << c.name;
        // Path and query are compared as one text, with the query encoded and in key order, and a
        // target has to be written that way. The leave status row lists gameId first, yet its
        // target starts with connectionGeneration.
        EXPECT_EQ(host::core::build_path_with_query(routed->path, routed->query), c.target) << c.name;
        // Whole maps are compared, so an extra header fails as well as a missing one. Rows with
        // identity send no headers, and the gate adds them; the accept row has to get its own
        // If-Match back unchanged.
        if (c.identity)
            EXPECT_EQ(routed->headers, identity_headers(who)) << c.name;
        else
            EXPECT_EQ(routed->headers, c.headers) << c.name;
    }
}

// A routed row is followed by variants with a detail changed, so a refusal points at a rule.
// Result bodies are checked by value, not just by shape: a loss of 0.6 passes and 1.5 doesn't, 5
// samples pass and 33 don't. The idempotency key is part of the rule too: results with a key are
// refused, and so is a ticket without one.
TEST(RouteGate, MatchmakingAndMeasurementRoutes) {
    // Two rows point into this string, so it has to outlive the run_table call. Its empty
    // regionPreferences is accepted; other rows refuse nine regions and the same region twice.
    const std::string ticket_body = R"({"queue":"duo","regionPreferences":[]})";
    // The path /v1/qos/regions names no game, so the gate puts the bound one in, encoded:
    // /v1/games/studio%3Agame1/regions. A ticket path comes out as it went in, abc%3Adef included,
    // but an id with an encoded slash or the cut escape %2 is refused. World joins name the game
    // themselves: both spellings of the bound id are accepted and kept as written, and another id
    // is refused. A leave names the game in its body, where it has to match as well.
    run_table(
        {
            {"regions",
             "GET",
             "/v1/qos/regions",
             {{"queue", "duo"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/regions?queue=duo",
             true},
            {"regions without queue", "GET", "/v1/qos/regions", {}, nullptr, nullptr, {}, nullptr},
            {"regions, queue not a slug", "GET", "/v1/qos/regions", {{"queue", "Duo"}}, nullptr, nullptr, {}, nullptr},
            {"regions with a body", "GET", "/v1/qos/regions", {{"queue", "duo"}}, "{}", nullptr, {}, nullptr},
            {"results",
             "POST",
             "/v1/qos/results",
             {},
             R"({"challengeId":"ch-1","results":[{"region":"eu","samples":5,"medianRttMs":20,"jitterMs":10,"loss":0.6}]})",
             nullptr,
             {},
             "/v1/games/studio%3Agame1/qos-results"},
            {"results with a key",
             "POST",
             "/v1/qos/results",
             {},
             R"({"challengeId":"ch-1","results":[{"region":"eu","samples":5,"medianRttMs":20,"jitterMs":10,"loss":0}]})",
             "k1",
             {},
             nullptr},
            {"results, loss 1.5",
             "POST",
             "/v1/qos/results",
             {},
             R"({"challengeId":"ch-1","results":[{"region":"eu","samples":5,"medianRttMs":20,"jitterMs":10,"loss":1.5}]})",
             nullptr,
             {},
             nullptr},
            {"results, median 0",
             "POST",
             "/v1/qos/results",
             {},
             R"({"challengeId":"ch-1","results":[{"region":"eu","samples":5,"medianRttMs":0,"jitterMs":10,"loss":0}]})",
             nullptr,
             {},
             nullptr},
            {"results, 33 samples",
             "POST",
             "/v1/qos/results",
             {},
             R"({"challengeId":"ch-1","results":[{"region":"eu","samples":33,"medianRttMs":2,"jitterMs":1,"loss":0}]})",
             nullptr,
             {},
             nullptr},
            {"results, method tcp",
             "POST",
             "/v1/qos/results",
             {},
             R"({"challengeId":"ch-1","results":[{"region":"eu","samples":3,"medianRttMs":2,"jitterMs":1,"loss":0,"method":"tcp"}]})",
             nullptr,
             {},
             nullptr},
            {"ticket create",
             "POST",
             "/v1/matchmaking/tickets",
             {},
             ticket_body.c_str(),
             "k1",
             {},
             "/v1/games/studio%3Agame1/tickets:matchmake",
             true},
            {"party ticket",
             "POST",
             "/v1/matchmaking/tickets",
             {},
             R"({"queue":"duo","regionPreferences":["eu"],"source":{"kind":"account_party"}})",
             "k1",
             {},
             "/v1/games/studio%3Agame1/tickets:matchmake",
             true},
            {"ticket, other source",
             "POST",
             "/v1/matchmaking/tickets",
             {},
             R"({"queue":"duo","regionPreferences":[],"source":{"kind":"lobby"}})",
             "k1",
             {},
             nullptr},
            {"ticket, nine regions",
             "POST",
             "/v1/matchmaking/tickets",
             {},
             R"({"queue":"duo","regionPreferences":["a","b","c","d","e","f","g","h","i"]})",
             "k1",
             {},
             nullptr},
            {"ticket, region twice",
             "POST",
             "/v1/matchmaking/tickets",
             {},
             R"({"queue":"duo","regionPreferences":["eu","eu"]})",
             "k1",
             {},
             nullptr},
            {"ticket without key", "POST", "/v1/matchmaking/tickets", {}, ticket_body.c_str(), nullptr, {}, nullptr},
            {"ticket without body", "POST", "/v1/matchmaking/tickets", {}, nullptr, "k1", {}, nullptr},
            {"ticket read",
             "GET",
             "/v1/matchmaking/tickets/t-1",
             {},
             nullptr,
             nullptr,
             {},
             "/v1/matchmaking/tickets/t-1"},
            {"ticket read with a key", "GET", "/v1/matchmaking/tickets/t-1", {}, nullptr, "k1", {}, nullptr},
            {"ticket read, encoded colon",
             "GET",
             "/v1/matchmaking/tickets/abc%3Adef",
             {},
             nullptr,
             nullptr,
             {},
             "/v1/matchmaking/tickets/abc%3Adef"},
            {"ticket read, encoded slash",
             "GET",
             "/v1/matchmaking/tickets/abc%2Fdef",
             {},
             nullptr,
             nullptr,
             {},
             nullptr},
            {"ticket read, bad escape", "GET", "/v1/matchmaking/tickets/abc%2", {}, nullptr, nullptr, {}, nullptr},
            {"cancel",
             "POST",
             "/v1/matchmaking/tickets/t-1:cancel",
             {},
             nullptr,
             "k1",
             {},
             "/v1/matchmaking/tickets/t-1:cancel"},
            {"cancel with a body", "POST", "/v1/matchmaking/tickets/t-1:cancel", {}, "{}", "k1", {}, nullptr},
            {"cancel with If-Match",
             "POST",
             "/v1/matchmaking/tickets/t-1:cancel",
             {},
             nullptr,
             "k1",
             kIfMatch7,
             nullptr},
            {"reissue",
             "POST",
             "/v1/matchmaking/tickets/t-1:reissue",
             {},
             nullptr,
             "k1",
             {},
             "/v1/matchmaking/tickets/t-1:reissue"},
            {"accept",
             "POST",
             "/v1/matchmaking/tickets/t-1:accept",
             {},
             R"({"proposalId":"p-1"})",
             "k1",
             kIfMatch7,
             "/v1/matchmaking/tickets/t-1:accept"},
            {"decline",
             "POST",
             "/v1/matchmaking/tickets/t-1:decline",
             {},
             R"({"proposalId":"p-1"})",
             "k1",
             {{"If-Match", "\"17\""}},
             "/v1/matchmaking/tickets/t-1:decline"},
            {"accept without If-Match",
             "POST",
             "/v1/matchmaking/tickets/t-1:accept",
             {},
             R"({"proposalId":"p-1"})",
             "k1",
             {},
             nullptr},
            {"accept, quoted 0",
             "POST",
             "/v1/matchmaking/tickets/t-1:accept",
             {},
             R"({"proposalId":"p-1"})",
             "k1",
             {{"If-Match", "\"0\""}},
             nullptr},
            {"accept, leading zero",
             "POST",
             "/v1/matchmaking/tickets/t-1:accept",
             {},
             R"({"proposalId":"p-1"})",
             "k1",
             {{"If-Match", "\"07\""}},
             nullptr},
            {"accept, 21 digits",
             "POST",
             "/v1/matchmaking/tickets/t-1:accept",
             {},
             R"({"proposalId":"p-1"})",
             "k1",
             {{"If-Match", "\"123456789012345678901\""}},
             nullptr},
            {"accept, other header",
             "POST",
             "/v1/matchmaking/tickets/t-1:accept",
             {},
             R"({"proposalId":"p-1"})",
             "k1",
             {{"If-Match", "\"7\""}, {"X-Other", "1"}},
             nullptr},
            {"world join",
             "POST",
             "/v1/games/studio%3Agame1/worlds/w-1:join",
             {},
             "{}",
             "k1",
             {},
             "/v1/games/studio%3Agame1/worlds/w-1:join",
             true},
            {"world join, id as written",
             "POST",
             "/v1/games/studio:game1/worlds/w-1:join",
             {},
             R"({"connectionGeneration":7})",
             "k1",
             {},
             "/v1/games/studio:game1/worlds/w-1:join",
             true},
            {"world join, generation 0",
             "POST",
             "/v1/games/studio:game1/worlds/w-1:join",
             {},
             R"({"connectionGeneration":0})",
             "k1",
             {},
             nullptr},
            {"world join without body",
             "POST",
             "/v1/games/studio:game1/worlds/w-1:join",
             {},
             nullptr,
             "k1",
             {},
             nullptr},
            {"world join of another game", "POST", "/v1/games/other/worlds/w-1:join", {}, "{}", "k1", {}, nullptr},
            {"leave",
             "POST",
             "/v1/sessions/s-1:leave",
             {},
             R"({"gameId":"studio:game1","connectionGeneration":5})",
             "k1",
             {},
             "/v1/sessions/s-1:leave"},
            {"leave of another game",
             "POST",
             "/v1/sessions/s-1:leave",
             {},
             R"({"gameId":"other","connectionGeneration":5})",
             "k1",
             {},
             nullptr},
            {"leave status",
             "GET",
             "/v1/sessions/s-1:leave",
             {{"gameId", "studio:game1"}, {"connectionGeneration", "5"}},
             nullptr,
             nullptr,
             {},
             "/v1/sessions/s-1:leave?connectionGeneration=5&gameId=studio%3Agame1"},
            {"leave status, generation 05",
             "GET",
             "/v1/sessions/s-1:leave",
             {{"gameId", "studio:game1"}, {"connectionGeneration", "05"}},
             nullptr,
             nullptr,
             {},
             nullptr},
            {"leave, encoded slash in the id",
             "POST",
             "/v1/sessions/a%2Fb:leave",
             {},
             R"({"gameId":"studio:game1","connectionGeneration":5})",
             "k1",
             {},
             nullptr},
        },
        identity());
}

// The limit rows fix both ends and the spelling: 1 and 100 are routed, 0 and 101 are refused, and
// so are 010 and +5, which a lenient parser would read as 10 and 5. A query key that the route
// doesn't know, such as x, refuses the request instead of being dropped.
TEST(RouteGate, QueriesListsAndGameScopedRoutes) {
    // A query value can move into the path: ranking=season.1 becomes
    // /rankings/season.1/leaderboard, with no query left. The cursor x/y~z is encoded as x%2Fy~z,
    // while one with a space is refused. Routes that name the game differ in the spelling they
    // take: analytics goes with studio%3Agame1 and not with studio:game1, whereas the purchase
    // rows use the plain form.
    run_table(
        {
            {"items",
             "GET",
             "/v1/store/items",
             {{"limit", "10"}, {"cursor", "x/y~z"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/store/items?cursor=x%2Fy~z&limit=10"},
            {"items, cursor with a space",
             "GET",
             "/v1/store/items",
             {{"limit", "10"}, {"cursor", "x/y z"}},
             nullptr,
             nullptr,
             {},
             nullptr},
            {"items, limit 1",
             "GET",
             "/v1/store/items",
             {{"limit", "1"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/store/items?limit=1"},
            {"items, limit 100",
             "GET",
             "/v1/store/items",
             {{"limit", "100"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/store/items?limit=100"},
            {"items, limit 0", "GET", "/v1/store/items", {{"limit", "0"}}, nullptr, nullptr, {}, nullptr},
            {"items, limit 101", "GET", "/v1/store/items", {{"limit", "101"}}, nullptr, nullptr, {}, nullptr},
            {"items, limit 010", "GET", "/v1/store/items", {{"limit", "010"}}, nullptr, nullptr, {}, nullptr},
            {"items, limit +5", "GET", "/v1/store/items", {{"limit", "+5"}}, nullptr, nullptr, {}, nullptr},
            {"items, other key", "GET", "/v1/store/items", {{"limit", "5"}, {"x", "1"}}, nullptr, nullptr, {}, nullptr},
            {"items with If-Match", "GET", "/v1/store/items", {{"limit", "5"}}, nullptr, nullptr, kIfMatch7, nullptr},
            {"inventory",
             "GET",
             "/v1/economy/inventory",
             {{"limit", "5"}, {"floorEventSequence", "0"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/inventory?floorEventSequence=0&limit=5"},
            {"ranking leaderboard",
             "GET",
             "/v1/rankings/leaderboard",
             {{"ranking", "season.1"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/rankings/season.1/leaderboard",
             true},
            {"queue leaderboard",
             "GET",
             "/v1/matchmaking/leaderboard",
             {{"queue", "duo"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/queues/duo/leaderboard"},
            {"queue rating",
             "GET",
             "/v1/matchmaking/rating",
             {{"queue", "duo"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/queues/duo/rating"},
            {"party", "GET", "/v1/party", {}, nullptr, nullptr, {}, "/v1/games/studio%3Agame1/party", true},
            {"party data",
             "PUT",
             "/v1/party/data/mode",
             {},
             R"({"value":"","expectedVersion":1})",
             "k1",
             {},
             "/v1/games/studio%3Agame1/party/data/mode",
             true},
            {"party data, version 0",
             "PUT",
             "/v1/party/data/mode",
             {},
             R"({"value":"x","expectedVersion":0})",
             "k1",
             {},
             nullptr},
            {"presence",
             "PUT",
             "/v1/presence",
             {},
             R"({"leaseGeneration":1,"revision":2})",
             nullptr,
             {},
             "/v1/games/studio%3Agame1/presence"},
            {"presence GET", "GET", "/v1/presence", {}, nullptr, nullptr, {}, nullptr},
            {"player data",
             "GET",
             "/v1/player-data",
             {},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio%3Agame1/player-data",
             true},
            {"analytics, encoded id",
             "POST",
             "/v1/games/studio%3Agame1/analytics/events",
             {},
             R"({"batchId":"b","sentAt":"t","events":[]})",
             "k1",
             {},
             "/v1/games/studio%3Agame1/analytics/events"},
            {"analytics, id as written",
             "POST",
             "/v1/games/studio:game1/analytics/events",
             {},
             R"({"batchId":"b","sentAt":"t","events":[]})",
             "k1",
             {},
             nullptr},
            {"purchase list",
             "GET",
             "/v1/games/studio:game1/economy/purchase-requests",
             {{"limit", "10"}, {"state", "unacknowledged"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/studio:game1/economy/purchase-requests?limit=10&state=unacknowledged",
             true},
            {"purchase ack",
             "POST",
             "/v1/games/studio:game1/economy/purchase-requests/req_1:ack",
             {},
             R"({"version":3})",
             "k1",
             {},
             "/v1/games/studio:game1/economy/purchase-requests/req_1:ack",
             true},
            {"purchase of another game",
             "POST",
             "/v1/games/other/economy/purchase-requests/req_1:ack",
             {},
             R"({"version":3})",
             "k1",
             {},
             nullptr},
            {"unknown route", "GET", "/v1/games/studio%3Agame1/secrets", {}, nullptr, nullptr, {}, nullptr},
            {"POST presence",
             "POST",
             "/v1/presence",
             {},
             R"({"leaseGeneration":1,"revision":2})",
             nullptr,
             {},
             nullptr},
            {"a key of 257 bytes",
             "POST",
             "/v1/matchmaking/tickets/t-1:cancel",
             {},
             nullptr,
             kLongKey.c_str(),
             {},
             nullptr},
        },
        identity());
}

// The routed channel paths end in messages or state and come out unchanged; members is refused.
// The last row writes the game id as studio%3Agame1 and is refused, although a world join accepts
// both spellings.
TEST(RouteGate, WorldChannelsOfTheBoundGame) {
    const std::string base = "/v1/games/studio:game1/worlds/w-1/channels/lobby/";
    const std::string messages = base + "messages", state = base + "state";
    const std::string post = R"({"text":"hello","session":{"sessionId":"s-1","generation":2}})";
    const std::string spaces = R"({"text":"   ","session":{"sessionId":"s-1","generation":2}})";
    // In a raw string the backslash stays, so the JSON holds the escape as six characters and
    // c_str() doesn't cut the text short. The NUL byte appears when the body is parsed, and the
    // gate refuses it.
    const std::string nul = R"({"text":"a\u0000b","session":{"sessionId":"s-1","generation":2}})";
    // One character over the bound that longest just meets; the two rows together fix the limit at
    // 4000.
    const std::string long_text =
        R"({"text":")" + std::string(4001, 'x') + R"(","session":{"sessionId":"s-1","generation":2}})";
    const std::string longest =
        R"({"text":")" + std::string(4000, 'x') + R"(","session":{"sessionId":"s-1","generation":2}})";
    // The full query of a page, which other rows vary. A limit of 2 is routed and 3 is refused.
    // The state route refuses this map because of the limit, since sessionId and generation alone
    // are accepted there.
    const std::map<std::string, std::string> page{{"sessionId", "s-1"}, {"generation", "2"}, {"limit", "2"}};
    // The query is taken by value, so page stays as it is for the next row. Indexing replaces or
    // adds: a new limit of 3 takes the place of 2, while cursor becomes a fourth key. The nested
    // call gives a query with both cursor and after, which the gate refuses.
    auto with = [](std::map<std::string, std::string> query, std::string key, std::string value) {
        query[key] = value;
        return query;
    };
    // The rows have to stay inside this call. Some targets point into temporary strings, such as
    // messages plus its query, which live until the full expression ends, that is until run_table
    // has returned. With the rows in a named vector these pointers would dangle before the first
    // check.
    run_table(
        {
            {"post", "POST", messages.c_str(), {}, post.c_str(), "k1", {}, messages.c_str(), true},
            {"post of 4000 characters",
             "POST",
             messages.c_str(),
             {},
             longest.c_str(),
             "k1",
             {},
             messages.c_str(),
             true},
            {"post of spaces", "POST", messages.c_str(), {}, spaces.c_str(), "k1", {}, nullptr},
            {"post with NUL", "POST", messages.c_str(), {}, nul.c_str(), "k1", {}, nullptr},
            {"post of 4001 characters", "POST", messages.c_str(), {}, long_text.c_str(), "k1", {}, nullptr},
            {"post without key", "POST", messages.c_str(), {}, post.c_str(), nullptr, {}, nullptr},
            {"post with If-Match", "POST", messages.c_str(), {}, post.c_str(), "k1", kIfMatch7, nullptr},
            {"page",
             "GET",
             messages.c_str(),
             page,
             nullptr,
             nullptr,
             {},
             (messages + "?generation=2&limit=2&sessionId=s-1").c_str(),
             true},
            {"page, limit 3", "GET", messages.c_str(), with(page, "limit", "3"), nullptr, nullptr, {}, nullptr},
            {"page, cursor and after",
             "GET",
             messages.c_str(),
             with(with(page, "cursor", "c"), "after", "4"),
             nullptr,
             nullptr,
             {},
             nullptr},
            {"page, generation 0",
             "GET",
             messages.c_str(),
             with(page, "generation", "0"),
             nullptr,
             nullptr,
             {},
             nullptr},
            {"state",
             "GET",
             state.c_str(),
             {{"sessionId", "s-1"}, {"generation", "2"}},
             nullptr,
             nullptr,
             {},
             (state + "?generation=2&sessionId=s-1").c_str(),
             true},
            {"state with a limit", "GET", state.c_str(), page, nullptr, nullptr, {}, nullptr},
            {"another last segment", "GET", (base + "members").c_str(), page, nullptr, nullptr, {}, nullptr},
            {"the game id encoded is not the bound game's prefix",
             "GET",
             "/v1/games/studio%3Agame1/worlds/w-1/channels/lobby/state",
             {{"sessionId", "s-1"}, {"generation", "2"}},
             nullptr,
             nullptr,
             {},
             nullptr},
        },
        identity());
}

// World join and leave name solo, the bound game, so a foreign game can't be the reason for their
// refusal; the flag is. Player data is refused here as well, while store items and the inventory
// still go.
TEST(RouteGate, WithoutTheMultiplayerFlagOnlyTheSoloRoutesGo) {
    run_table(
        {
            {"party", "GET", "/v1/party", {}, nullptr, nullptr, {}, nullptr},
            {"presence", "PUT", "/v1/presence", {}, R"({"leaseGeneration":1,"revision":2})", nullptr, {}, nullptr},
            {"player data", "GET", "/v1/player-data", {}, nullptr, nullptr, {}, nullptr},
            {"regions", "GET", "/v1/qos/regions", {{"queue", "duo"}}, nullptr, nullptr, {}, nullptr},
            {"queue rating", "GET", "/v1/matchmaking/rating", {{"queue", "duo"}}, nullptr, nullptr, {}, nullptr},
            {"ticket",
             "POST",
             "/v1/matchmaking/tickets",
             {},
             R"({"queue":"duo","regionPreferences":[]})",
             "k1",
             {},
             nullptr},
            {"world join", "POST", "/v1/games/solo/worlds/w-1:join", {}, "{}", "k1", {}, nullptr},
            {"leave",
             "POST",
             "/v1/sessions/s-1:leave",
             {},
             R"({"gameId":"solo","connectionGeneration":5})",
             "k1",
             {},
             nullptr},
            {"items",
             "GET",
             "/v1/store/items",
             {{"limit", "5"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/solo/store/items?limit=5"},
            {"inventory",
             "GET",
             "/v1/economy/inventory",
             {{"limit", "5"}},
             nullptr,
             nullptr,
             {},
             "/v1/games/solo/inventory?limit=5"},
        },
        identity("solo", false));
}

TEST(RouteGate, IdentityRefusesAnUpperCasePlatformOrAReleaseIdStartingWithADash) {
    // One binding serves the three calls, so the other arguments decide: Windows fails where
    // windows passes, and -rel fails where rel passes. Without the last call, a binding that is
    // refused for itself would go unnoticed.
    const model::GameBinding binding{"game", "build", true, false};
    EXPECT_FALSE(model::UpstreamIdentity::make(binding, "rel", "Windows"));
    EXPECT_FALSE(model::UpstreamIdentity::make(binding, "-rel", "windows"));
    EXPECT_EQ(identity_headers(*model::UpstreamIdentity::make(binding, "rel", "windows")),
              (std::map<std::string, std::string>{
                  {"X-Vantor-Build-ID", "build"}, {"X-Vantor-Platform", "windows"}, {"X-Vantor-Release-ID", "rel"}}));
}

// The inputs go to Python as lines of hex, are quoted there and come back as the lines that
// encode_component has to match. Inputs, hex and lines are tied together by index, so nothing may
// be dropped or reordered between them.
TEST(RouteGate, ComponentEncodingMatchesPythonsQuote) {
    // Some samples stay as they are, like ~-._ and A0z9. Others change: a+b%c becomes a%2Bb%25c,
    // and a letter of two UTF-8 bytes becomes two escapes, %C3%A9.
    std::vector<std::string> inputs = {"studio:game1", "x/y z", "a+b%c", "~-._", "caf\xC3\xA9", "?#&=", "A0z9"};
    std::string all;
    // The counter is an int because an 8-bit one would wrap and never reach 256. Without zero and
    // the newline the string has 254 bytes.
    for (int b = 1; b < 256; ++b)
        if (b != '\n') all.push_back(static_cast<char>(b));
    // This has to be the last input: the loop below leaves the last index out of the decoding
    // check.
    inputs.push_back(all);
    std::vector<std::string> hex;
    for (const auto& input : inputs) {
        std::string h;
        // Hex also protects spaces at the ends of an input from the strip() in the script.
        for (unsigned char c : input) h += fmt_hex(c);
        hex.push_back(h);
    }
    // The safe argument replaces quote's default, which would leave the slash alone: with it x/y z
    // gives x%2Fy%20z. The comparison is exact, so the upper-case hex digits that Python writes
    // are required too.
    const auto lines = test::python_lines(
        "import sys, urllib.parse\n"
        "for line in open(sys.argv[1]):\n"
        "    print(urllib.parse.quote(bytes.fromhex(line.strip()), safe='-._~'))\n",
        hex, "component_encoding");
    // With a different count, lines[i] could belong to another input or lie past the end, so the
    // test stops here.
    ASSERT_EQ(lines.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(encode_component(inputs[i]), lines[i]) << i;
        // Every byte once is no UTF-8, which decoding refuses.
        if (i + 1 < inputs.size()) {
            // The decoder gets Python's text and not our own output, so a mistake shared by
            // encoder and decoder can't cancel out.
            EXPECT_EQ(decode_component(lines[i]), inputs[i]) << i;
        }
    }
    // C3 opens a sequence of two bytes and the second is missing. The escape is well formed; the
    // decoded text isn't.
    EXPECT_FALSE(decode_component("%C3"));  // not UTF-8
    EXPECT_FALSE(decode_component("%G1"));
}

TEST(RouteGate, TargetsEncodeKeysAndValuesInKeyOrder) {
    // The query is a map, so limit, written first, comes out after cursor. A space turns into %20
    // and not into the plus sign of form encoding, and the slash is escaped in a value but not in
    // the path.
    EXPECT_EQ(host::core::build_path_with_query("/v1/x", {{"limit", "10"}, {"cursor", "x/y z"}}),
              "/v1/x?cursor=x%2Fy%20z&limit=10");
    // An empty query adds no question mark, which the rows without a query, such as party, rely
    // on.
    EXPECT_EQ(host::core::build_path_with_query("/v1/x", {}), "/v1/x");
}

TEST(RouteGate, ResponseLimits) {
    UpstreamRequest r;
    r.path = "/v1/games/g/regions";
    // 131072 is 128 times 1024. The limit is found from the routed path with the game in it, not
    // from /v1/qos/regions.
    EXPECT_EQ(response_limit_for(r), 131072u);
}

}  // namespace
}  // namespace vantor::upstream_wire
