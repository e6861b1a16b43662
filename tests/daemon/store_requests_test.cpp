// The signed-in store commands as a desktop client meets them: the real
// daemon signed in on the platform stand-in, asked over its socket.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using testing::LiveDaemon;
using testing::PlatformStandIn;
using testing::TempDir;

// A JSON string literal of the text.
std::string quote(std::string_view text) {
    // Bodies and commands are nested JSON, so text often passes through here before being put
    // inside another literal. Among control characters the newline alone gets an escape; others
    // must not be passed in, as JSON forbids them raw.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

class StoreRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standin_ = new PlatformStandIn();
        home_ = new TempDir();
        daemon_ = new LiveDaemon(*standin_, home_->path() / "data");
        player_ = daemon_->seed_session().user_id;
        ASSERT_TRUE(daemon_->start_signed_in());
    }
    static void TearDownTestSuite() {
        // Reverse order of creation, so the daemon goes while its folder and its platform still
        // exist.
        delete daemon_;
        delete home_;
        delete standin_;
    }
    // Scripted answers and logged requests start afresh, so a test can count requests from zero.
    // Tests that loop over cases call reset again for each case.
    void SetUp() override { standin_->reset(); }

    // The body travels as a JSON string inside the script's own JSON, hence the second quoting.
    // Several scripts for one path are answered in the order they were added, which the tests with
    // repeated requests depend on.
    static void script(std::string_view path, int status, std::string_view body) {
        standin_->script(R"({"path": )" + quote(path) + R"(, "status": )" + std::to_string(status) + R"(, "body": )" +
                         quote(body) + "}");
    }
    static json::Value ask(const std::string& command) { return daemon_->request(command); }
    // The requests the stand-in saw, but for the social service's own,
    // which run beside every signed-in test.
    static std::vector<json::Value> store_requests() {
        std::vector<json::Value> out;
        // The parsed log is kept in a named value because the loop walks its array by reference;
        // matching entries are copied out before it goes.
        const json::Value log = json::parse_content(standin_->log()).value();
        for (const auto& entry : log.as_array())
            if (!entry.find("path")->as_string().starts_with("/v1/social/")) out.push_back(entry);
        return out;
    }
    // The requests the stand-in saw on this path.
    static std::vector<json::Value> seen(std::string_view path) {
        // Compares the decoded path. The escaped spelling is in raw_path and the query in
        // raw_query, so tests of encoding look there after finding the entry here.
        std::vector<json::Value> out;
        const json::Value log = json::parse_content(standin_->log()).value();
        for (const auto& entry : log.as_array())
            if (entry.find("path")->as_string() == path) out.push_back(entry);
        return out;
    }
    // Headers are logged as pairs of name and value. The logged name is lowered before it is
    // compared, so `name` must be given in lower case. The first match is returned, and nullopt
    // means that the header was not sent.
    static std::optional<std::string> header(const json::Value& entry, std::string_view name) {
        for (const auto& pair : entry.find("headers")->as_array()) {
            std::string got = pair.as_array()[0].as_string();
            for (auto& c : got) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (got == name) return pair.as_array()[1].as_string();
        }
        return std::nullopt;
    }
    // The rejection's problem, or empty for any other answer.
    static std::string problem(const json::Value& answer, std::string_view rejected) {
        // An answer that is no object, has no state or has another state gives empty text, so a
        // comparison with an expected problem fails instead of reading a missing field.
        const json::Value* state = answer.kind() == json::Kind::object ? answer.find("state") : nullptr;
        if (!state || state->as_string() != rejected) return "";
        return answer.find("problem")->as_string();
    }

    // Static because gtest makes a new fixture object for every test, while these have to last for
    // the whole suite.
    static PlatformStandIn* standin_;
    static TempDir* home_;
    static LiveDaemon* daemon_;
    static std::string player_;
};

// Static members that are not inline need one definition outside the class.
PlatformStandIn* StoreRequests::standin_ = nullptr;
TempDir* StoreRequests::home_ = nullptr;
LiveDaemon* StoreRequests::daemon_ = nullptr;
std::string StoreRequests::player_;

// ---- passport ----

constexpr std::string_view kPassportPath = "/v1/passport/me/items";

// `obtained` can be replaced by something that is no time, to see what becomes of such an item.
std::string item(std::string_view owned, std::string_view obtained = "2026-01-02T03:04:05Z") {
    return R"({"ownedItemId":")" + std::string(owned) + R"(","definitionId":"def-1","obtainedAt":")" +
           std::string(obtained) + R"(","presentation":{"name":"Hat"}})";
}

TEST_F(StoreRequests, PassportPageAsThePlayer) {
    // own-2 has "yesterday" as its time and is dropped, while own-1 and own-3 stay: one unreadable
    // item does not spoil the page.
    script(kPassportPath, 200,
           R"({"items":[)" + item("own-1") + "," + item("own-2", "yesterday") + "," + item("own-3") +
               R"(],"nextCursor":"c-2"})");
    // 2,048 bytes is the longest cursor accepted; PassportRefusals has one byte more refused.
    const std::string cursor(2048, 'c');
    auto answer = ask(R"({"passport":{"player_id":)" + quote(player_) + R"(,"cursor":)" + quote(cursor) + "}}");
    const json::Value* page = answer.find("passport");
    ASSERT_NE(page, nullptr) << json::to_text(answer);
    EXPECT_EQ(page->find("playerId")->as_string(), player_);
    const auto& items = page->find("items")->as_array();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].find("ownedItemId")->as_string(), "own-1");
    EXPECT_EQ(items[1].find("ownedItemId")->as_string(), "own-3");
    EXPECT_EQ(page->find("nextCursor")->as_string(), "c-2");
    auto requests = seen(kPassportPath);
    ASSERT_EQ(requests.size(), 1u);
    // The page size is the daemon's own, as the command names none. The cursor is made of plain
    // letters, so it appears in the query unchanged.
    EXPECT_EQ(requests[0].find("raw_query")->as_string(), "limit=20&cursor=" + cursor);
    // A missing header becomes empty text, so it fails the check and is not read through an empty
    // optional.
    EXPECT_TRUE(header(requests[0], "authorization").value_or("").starts_with("Bearer "));
}

TEST_F(StoreRequests, PassportRefusals) {
    struct Case {
        const char* what;
        std::string command;
        std::optional<std::string> body;  // the answer, when it should be asked
        int status = 200;
        const char* expected;
    };
    const std::string me = quote(player_);
    // The first four cases are refused from the command alone, so they have no body. The next
    // three are answers with status 200 whose content is wrong: an empty cursor, a numeric one, no
    // items. In the last four the status decides, and 403 alone is told apart from "unavailable".
    const Case cases[] = {
        {"cursor of 2,049 bytes", R"({"player_id":)" + me + R"(,"cursor":")" + std::string(2049, 'c') + "\"}",
         std::nullopt, 200, "invalid_request"},
        {"empty cursor", R"({"player_id":)" + me + R"(,"cursor":""})", std::nullopt, 200, "invalid_request"},
        {"another player", R"({"player_id":"someone-else"})", std::nullopt, 200, "sign_in_required"},
        {"player in other case", R"({"player_id":)" + quote("X" + player_), std::nullopt, 200, "sign_in_required"},
        {"empty next cursor", R"({"player_id":)" + me + "}", R"({"items":[],"nextCursor":""})", 200,
         "invalid_response"},
        {"numeric next cursor", R"({"player_id":)" + me + "}", R"({"items":[],"nextCursor":5})", 200,
         "invalid_response"},
        {"no items", R"({"player_id":)" + me + "}", R"({"nextCursor":null})", 200, "invalid_response"},
        {"403", R"({"player_id":)" + me + "}", "{}", 403, "forbidden"},
        {"404", R"({"player_id":)" + me + "}", "{}", 404, "unavailable"},
        {"409", R"({"player_id":)" + me + "}", "{}", 409, "unavailable"},
        {"500", R"({"player_id":)" + me + "}", "{}", 500, "unavailable"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        if (c.body) script(kPassportPath, c.status, *c.body);
        std::string command = c.command;
        // The "player in other case" row ends with a quoted string and leaves out its closing
        // brace, which is added here.
        if (command.back() != '}') command += "}";
        auto answer = ask(R"({"passport":)" + command + "}");
        EXPECT_EQ(problem(answer, "passport_rejected"), c.expected) << c.what << ": " << json::to_text(answer);
        // The count separates the two kinds of refusal: none sent when the daemon refuses by
        // itself, exactly one when the platform's answer is refused. It also shows that a 500 is
        // not tried again.
        EXPECT_EQ(seen(kPassportPath).size(), c.body ? 1u : 0u) << c.what;
    }
}

TEST_F(StoreRequests, PassportEmptyPageHasNoCursor) {
    script(kPassportPath, 200, R"({"items":[]})");
    auto answer = ask(R"({"passport":{"player_id":)" + quote(player_) + "}}");
    const json::Value* page = answer.find("passport");
    ASSERT_NE(page, nullptr) << json::to_text(answer);
    EXPECT_TRUE(page->find("items")->as_array().empty());
    const json::Value* next = page->find("nextCursor");
    // A missing nextCursor and a null one mean the same to the client, so either is accepted here.
    EXPECT_TRUE(!next || next->is_null());
    // Without a cursor in the command the parameter is left out, not sent empty.
    EXPECT_EQ(seen(kPassportPath)[0].find("raw_query")->as_string(), "limit=20");
}

// ---- web game ----

constexpr std::string_view kGame = "game_01HZX3M8Q9ABCDEFGHJKMNPQRS";
// The id is 31 bytes: the prefix "game_" and 26 upper-case letters and digits. The refusals below
// change one of these properties at a time.
const std::string kListingPath = "/v1/store/listings/" + std::string(kGame);
// The host's first label is the id without "game_", in lower case. A launch address has to be on
// this host to be accepted.
const std::string kOrigin = "https://01hzx3m8q9abcdefghjkmnpqrs.play.vantor.games";

// `play` is inserted as raw JSON, so it can be an object or null. The name begins with two blanks,
// which lets the launch test see that the title is passed on untrimmed.
std::string listing(std::string_view play) {
    return R"({"game":{"gameId":")" + std::string(kGame) + R"(","name":"  Web Game"},"play":)" + std::string(play) +
           "}";
}

TEST_F(StoreRequests, WebGameLaunchRecord) {
    // The path has to agree with the flag: /g/ without threads, /gt/ with them. After that come
    // the game id, the version id and a final slash.
    for (bool threads : {false, true}) {
        standin_->reset();
        const std::string url = kOrigin + (threads ? "/gt/" : "/g/") + std::string(kGame) + "/v-1/";
        script(kListingPath, 200,
               listing(R"({"versionId":"v-1","threads":)" + std::string(threads ? "true" : "false") + R"(,"url":")" +
                       url + "\"}"));
        auto answer =
            ask(R"({"web_game":{"player_id":)" + quote(player_) + R"(,"game_id":")" + std::string(kGame) + "\"}}");
        const json::Value* launch = answer.find("launch");
        ASSERT_NE(launch, nullptr) << json::to_text(answer);
        EXPECT_EQ(launch->find("url")->as_string(), url);
        EXPECT_EQ(launch->find("title")->as_string(), "  Web Game");
        EXPECT_EQ(launch->find("playerId")->as_string(), player_);
        EXPECT_EQ(launch->find("gameId")->as_string(), kGame);
    }
}

TEST_F(StoreRequests, WebGameRefusals) {
    struct Case {
        const char* what;
        std::string game;
        std::optional<std::string> body;
        int status = 200;
        const char* expected;
    };
    const std::string g(kGame);
    const std::string good = kOrigin + "/g/" + g + "/v-1/";
    const Case cases[] = {
        {"lower case", "game_01hzx3m8q9abcdefghjkmnpqrs", std::nullopt, 200, "invalid_request"},
        {"30 bytes", g.substr(0, 30), std::nullopt, 200, "invalid_request"},
        {"32 bytes", g + "A", std::nullopt, 200, "invalid_request"},
        {"other prefix", "gme_" + g.substr(4), std::nullopt, 200, "invalid_request"},
        {"letter I", g.substr(0, 30) + "I", std::nullopt, 200, "invalid_request"},
        {"play null", g, listing("null"), 200, "not_found"},
        {"other host", g,
         listing(R"({"versionId":"v-1","threads":false,"url":"https://01hzx3m8q9abcdefghjkmnpqrs.example/g/)" + g +
                 R"(/v-1/"})"),
         200, "invalid_response"},
        {"no final slash", g,
         listing(R"({"versionId":"v-1","threads":false,"url":")" + good.substr(0, good.size() - 1) + "\"}"), 200,
         "invalid_response"},
        {"g with threads", g, listing(R"({"versionId":"v-1","threads":true,"url":")" + good + "\"}"), 200,
         "invalid_response"},
        {"404", g, "{}", 404, "not_found"},
        {"429", g, "{}", 429, "rate_limited"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        // Built from the case's own id, even a malformed one, so a request wrongly sent for it
        // would be counted below.
        const std::string path = "/v1/store/listings/" + c.game;
        if (c.body) script(path, c.status, *c.body);
        auto answer = ask(R"({"web_game":{"player_id":)" + quote(player_) + R"(,"game_id":)" + quote(c.game) + "}}");
        EXPECT_EQ(problem(answer, "game_page_rejected"), c.expected) << c.what << ": " << json::to_text(answer);
        EXPECT_EQ(seen(path).size(), c.body ? 1u : 0u) << c.what;
    }
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// ---- discovery ----

constexpr std::string_view kQueuesPath = "/v1/me/discovery-queues";
constexpr std::string_view kEventsPath = "/v1/me/discovery-events";

// The log holds a request body as hex, two digits to a byte: "7b7d" gives "{}". Writing the
// condition as i + 1 < size keeps an empty body from wrapping round, as size() - 1 would.
std::string bytes_of(const json::Value& entry) {
    const std::string hex = entry.find("body_hex")->as_string();
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Ids count up from g-0, so queue_items(2) gives g-0 and g-1. `extra` is one more item as raw
// JSON, with a comma before it only when others precede it.
std::string queue_items(int count, std::string_view extra = "") {
    std::string items = "[";
    for (int i = 0; i < count; ++i)
        items += (i ? "," : "") + std::string(R"({"gameId":"g-)") + std::to_string(i) + "\"}";
    if (!extra.empty()) items += (count ? "," : "") + std::string(extra);
    return R"({"items":)" + items + "]}";
}

TEST_F(StoreRequests, DiscoveryStartCreatesAndReadsTheQueue) {
    // The queue id holds a slash and a question mark, which would change the path and start a
    // query if the daemon put it into the next address as it is.
    script(kQueuesPath, 200, R"({"queueId":"q/1?x"})");
    script(
        "/v1/me/discovery-queues/q/1?x", 200,
        R"({"items":[{"gameId":"g-1"},{"name":"none"},{"gameId":7},{"gameId":".g"},{"gameId":"g-1"},{"gameId":"g-2"}]})");
    auto answer = ask(R"({"discovery":{"player_id":)" + quote(player_) + R"(,"action":{"kind":"start"}}})");
    const json::Value* discovery = answer.find("discovery");
    ASSERT_NE(discovery, nullptr) << json::to_text(answer);
    EXPECT_EQ(discovery->find("queueId")->as_string(), "q/1?x");
    // Two of the six items are left: one has no id, one has a number for it, ".g" is not a valid
    // id, and the second g-1 is a repeat. The order of first appearance is kept.
    EXPECT_EQ(json::to_text(*discovery->find("gameIds")), R"(["g-1","g-2"])");
    auto created = seen(kQueuesPath);
    ASSERT_EQ(created.size(), 1u);
    // Compared byte for byte, so key order and spacing count as well as the values.
    EXPECT_EQ(bytes_of(created[0]), R"({"platform":"windows","size":12})");
    EXPECT_EQ(header(created[0], "idempotency-key").value_or("").size(), 43u);
    auto read = seen("/v1/me/discovery-queues/q/1?x");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].find("raw_path")->as_string(), "/v1/me/discovery-queues/q%2F1%3Fx");
    EXPECT_EQ(read[0].find("raw_query")->as_string(), "limit=12");
}

TEST_F(StoreRequests, DiscoveryQueueAnswers) {
    // `expected` serves both outcomes: text that starts with "[" is the list of ids, anything else
    // is the name of a problem.
    struct Case {
        const char* what;
        std::string created;
        std::optional<std::string> queue;  // the read's answer, when it is asked
        std::string expected;              // the game ids, or the problem
    };
    // A queue may hold 100 items, of which the first 12 are passed on; 101 make the whole answer
    // invalid. Unusable items are skipped, even if that leaves an empty list. A bad queue id is
    // fatal, and since the read needs it, the second request is not made.
    const Case cases[] = {
        {"100 items", R"({"queueId":"q1"})", queue_items(100),
         R"(["g-0","g-1","g-2","g-3","g-4","g-5","g-6","g-7","g-8","g-9","g-10","g-11"])"},
        {"101 items", R"({"queueId":"q1"})", queue_items(101), "invalid_response"},
        {"all skipped", R"({"queueId":"q1"})", R"({"items":[{},{"gameId":null}]})", "[]"},
        {"empty queue id", R"({"queueId":""})", std::nullopt, "invalid_response"},
        {"numeric queue id", R"({"queueId":5})", std::nullopt, "invalid_response"},
        {"dots only", R"({"queueId":".."})", std::nullopt, "invalid_response"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        script(kQueuesPath, 200, c.created);
        if (c.queue) script("/v1/me/discovery-queues/q1", 200, *c.queue);
        auto answer = ask(R"({"discovery":{"player_id":)" + quote(player_) + R"(,"action":{"kind":"start"}}})");
        if (c.expected.starts_with("[")) {
            ASSERT_NE(answer.find("discovery"), nullptr) << c.what << ": " << json::to_text(answer);
            EXPECT_EQ(json::to_text(*answer.find("discovery")->find("gameIds")), c.expected) << c.what;
        } else {
            EXPECT_EQ(problem(answer, "game_page_rejected"), c.expected) << c.what << ": " << json::to_text(answer);
        }
        // One request creates the queue and one reads it. Counting across paths, not just the
        // read's, also catches a read sent to a wrong address.
        EXPECT_EQ(store_requests().size(), c.queue ? 2u : 1u) << c.what;
    }
}

TEST_F(StoreRequests, DiscoveryFeedback) {
    script(kEventsPath, 200, "{}");
    auto answer = ask(R"({"discovery":{"player_id":)" + quote(player_) +
                      R"(,"action":{"kind":"feedback","queueId":"q1","gameId":"g:1","action":"not_interested"}}})");
    const json::Value* discovery = answer.find("discovery");
    ASSERT_NE(discovery, nullptr) << json::to_text(answer);
    // Feedback is answered in the same shape as a start, but with a null queue id and no games.
    EXPECT_TRUE(discovery->find("queueId")->is_null());
    EXPECT_TRUE(discovery->find("gameIds")->as_array().empty());
    auto sent = seen(kEventsPath);
    ASSERT_EQ(sent.size(), 1u);
    // The creation of a queue carries its key in this header; an event carries its own id in the
    // body instead.
    EXPECT_EQ(header(sent[0], "idempotency-key"), std::nullopt);
    auto body = json::parse_content(bytes_of(sent[0])).value();
    const auto& event = body.find("events")->as_array().at(0);
    EXPECT_EQ(event.find("eventId")->as_string().size(), 43u);
    EXPECT_EQ(event.find("queueId")->as_string(), "q1");
    EXPECT_EQ(event.find("gameId")->as_string(), "g:1");
    EXPECT_EQ(event.find("action")->as_string(), "not_interested");

    standin_->reset();
    // No body is scripted here. A bare 204 is not taken as success, unlike the 200 with an empty
    // object above.
    standin_->script(R"({"path": "/v1/me/discovery-events", "status": 204})");
    answer = ask(R"({"discovery":{"player_id":)" + quote(player_) +
                 R"(,"action":{"kind":"feedback","queueId":"q1","gameId":"g1","action":"open"}}})");
    EXPECT_EQ(problem(answer, "game_page_rejected"), "unavailable");

    // The fragments are placed in the middle of the action: an empty queue id, one with a blank in
    // it, and a game id that starts with a dot. The log must stay empty, as the ids are checked
    // before anything is sent.
    for (const char* action :
         {R"("queueId":"","gameId":"g1")", R"("queueId":"q 1","gameId":"g1")", R"("queueId":"q1","gameId":".g1")"}) {
        standin_->reset();
        answer = ask(R"({"discovery":{"player_id":)" + quote(player_) + R"(,"action":{"kind":"feedback",)" + action +
                     R"(,"action":"skip"}}})");
        EXPECT_EQ(problem(answer, "game_page_rejected"), "invalid_request") << action;
        EXPECT_TRUE(seen(kEventsPath).empty()) << action;
    }
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// ---- store events ----

TEST_F(StoreRequests, StoreEventsWithAndWithoutPlayer) {
    const std::string events = R"([{"action":"view","gameId":"g1","surface":"browse"}])";
    // `bearer` is the expected start of the authorization header, and nullopt demands that there
    // is none.
    struct Case {
        const char* what;
        std::string player;  // JSON
        bool sent;
        std::optional<std::string> bearer;
        const char* state;
    };
    // A null player is served, but the request must go out without the session's token although
    // the daemon is signed in. Naming some other player is refused, not treated as anonymous.
    const Case cases[] = {
        {"signed in", quote(player_), true, "Bearer ", "store_events"},
        {"anonymous", "null", true, std::nullopt, "store_events"},
        {"another player", quote("someone-else"), false, std::nullopt, "game_page_rejected"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        script("/v1/store/events", 200, "{}");
        auto answer = ask(R"({"store_events":{"player_id":)" + c.player + R"(,"events":)" + events + "}}");
        EXPECT_EQ(answer.find("state")->as_string(), c.state) << c.what << ": " << json::to_text(answer);
        auto sent = seen("/v1/store/events");
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.what;
        // With nothing sent there is no first entry to look at.
        if (!c.sent) continue;
        auto authorization = header(sent[0], "authorization");
        EXPECT_EQ(authorization.has_value(), c.bearer.has_value()) << c.what;
        if (c.bearer) {
            EXPECT_TRUE(authorization->starts_with(*c.bearer)) << c.what;
        }
    }
    // Builds a batch of 51 events, which is refused whole as an invalid request.
    std::string many = "[";
    for (int i = 0; i < 51; ++i)
        many += (i ? "," : "") + std::string(R"({"action":"view","gameId":"g1","surface":"browse"})");
    auto answer = ask(R"({"store_events":{"player_id":null,"events":)" + many + "]}}");
    EXPECT_EQ(problem(answer, "game_page_rejected"), "invalid_request") << json::to_text(answer);
}

// The client writes each event's keys in declaration order; the platform's
// store is sent them in byte order, absent ones left out.
TEST_F(StoreRequests, StoreEventsReachThePlatformWithKeysInByteOrder) {
    script("/v1/store/events", 200, "{}");
    // Neighbouring raw literals are joined by the compiler into one text. The keys are out of byte
    // order on purpose, and the third event has a null servedId.
    const std::string events =
        R"([{"action":"impression","gameId":"g1","surface":"front_page","servedId":"fps_abcd","row":"r1",)"
        R"("position":3},{"action":"view","gameId":"g2","surface":"library","list":"top-10","position":0},)"
        R"({"action":"play","gameId":"g3","surface":"search","servedId":null}])";
    auto answer = ask(R"({"store_events":{"player_id":)" + quote(player_) + R"(,"events":)" + events + "}}");
    ASSERT_EQ(answer.find("state")->as_string(), "store_events") << json::to_text(answer);
    auto sent = seen("/v1/store/events");
    ASSERT_EQ(sent.size(), 1u);
    // In the first event position and row move ahead of servedId and surface. The null servedId of
    // the third is left out, but the position 0 of the second stays, since zero is a value and not
    // an absence. The outer object is ordered too, with events before platform.
    EXPECT_EQ(bytes_of(sent[0]),
              R"({"events":[{"action":"impression","gameId":"g1","position":3,"row":"r1","servedId":"fps_abcd",)"
              R"("surface":"front_page"},{"action":"view","gameId":"g2","list":"top-10","position":0,)"
              R"("surface":"library"},{"action":"play","gameId":"g3","surface":"search"}],"platform":"windows"})");
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// ---- saved games ----

constexpr std::string_view kLibraryPath = "/v1/me/library/games";

// A page of `count` games from `first`, every third a favourite.
std::string library_page(int first, int count, std::string_view next) {
    // `next` is a ready JSON value with its own quotes, or empty to leave the cursor out. The
    // comma depends on the text built so far, not on i, because i starts at `first`: page 1 begins
    // with g-100.
    std::string items;
    for (int i = first; i < first + count; ++i)
        items += (items.empty() ? "" : ",") + std::string(R"({"game":{"gameId":"g-)") + std::to_string(i) +
                 R"("},"favorite":)" + (i % 3 == 0 ? "true" : "false") + "}";
    return R"({"items":[)" + items + "]" + (next.empty() ? "" : R"(,"nextCursor":)" + std::string(next)) + "}";
}

// Every scripted page points to a next one, so the daemon's own limit has to end the reading.
TEST_F(StoreRequests, SavedGamesStopAfterFivePages) {
    // Six pages are offered, one more than may be read. The cursors, such as "c =1", hold a blank
    // and an equals sign so that their encoding can be checked.
    for (int page = 0; page < 6; ++page)
        script(kLibraryPath, 200, library_page(page * 100, 100, R"("c =)" + std::to_string(page + 1) + "\""));
    auto answer = ask(R"({"saved_games":{"player_id":)" + quote(player_) + "}}");
    const json::Value* saved = answer.find("saved");
    ASSERT_NE(saved, nullptr) << json::to_text(answer);
    // The fifth page still named a next one, so the list is reported as incomplete and not as an
    // error.
    EXPECT_FALSE(saved->find("complete")->as_bool());
    // Five pages of 100 games. Favourites are in gameIds and the others in accountGameIds, so the
    // sum shows that none was lost in the split.
    EXPECT_EQ(saved->find("gameIds")->as_array().size() + saved->find("accountGameIds")->as_array().size(), 500u);
    EXPECT_EQ(saved->find("gameIds")->as_array()[0].as_string(), "g-0");
    auto requests = seen(kLibraryPath);
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].find("raw_query")->as_string(), "limit=100&sort=addedAt&direction=desc&hidden=false");
    // The first page's cursor "c =1" comes back form-encoded: the blank as a plus sign and the
    // equals sign as %3D. The other parameters are repeated on each page.
    EXPECT_EQ(requests[1].find("raw_query")->as_string(),
              "limit=100&sort=addedAt&direction=desc&hidden=false&cursor=c+%3D1");
}

TEST_F(StoreRequests, SavedGamesPages) {
    struct Case {
        const char* what;
        std::vector<std::string> pages;
        std::string expected;  // saved, other, complete; or the problem
    };
    // In "first occurrence wins", `a` is no favourite on the first page and stays so, though the
    // second page says otherwise. An id text that breaks the id rules, such as ".bad", is skipped.
    // A missing game object, an id that is no string or a missing favourite flag makes the whole
    // answer invalid.
    const Case cases[] = {
        {"empty library", {R"({"items":[]})"}, R"([] [] true)"},
        {"null cursor ends",
         {R"({"items":[{"game":{"gameId":"a"},"favorite":true}],"nextCursor":null})"},
         R"(["a"] [] true)"},
        {"first occurrence wins",
         {R"({"items":[{"game":{"gameId":"a"},"favorite":false},{"game":{"gameId":".bad"},"favorite":true}],"nextCursor":"n"})",
          R"({"items":[{"game":{"gameId":"a"},"favorite":true}]})"},
         R"([] ["a"] true)"},
        {"empty cursor", {R"({"items":[],"nextCursor":""})"}, "invalid_response"},
        {"long cursor", {R"({"items":[],"nextCursor":")" + std::string(2049, 'c') + "\"}"}, "invalid_response"},
        {"no game object", {R"({"items":[{"gameId":"a","favorite":true}]})"}, "invalid_response"},
        {"numeric id", {R"({"items":[{"game":{"gameId":5},"favorite":true}]})"}, "invalid_response"},
        {"no favourite flag", {R"({"items":[{"game":{"gameId":"a"}}]})"}, "invalid_response"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        // Pages are answered in the order scripted, so the second is reached through the first
        // one's cursor.
        for (const auto& page : c.pages) script(kLibraryPath, 200, page);
        auto answer = ask(R"({"saved_games":{"player_id":)" + quote(player_) + "}}");
        // The two lists and the flag are joined into one line, in the form of the table's
        // `expected`, so that one comparison covers all three.
        if (const json::Value* saved = answer.find("saved")) {
            EXPECT_EQ(json::to_text(*saved->find("gameIds")) + " " + json::to_text(*saved->find("accountGameIds")) +
                          " " + (saved->find("complete")->as_bool() ? "true" : "false"),
                      c.expected)
                << c.what;
        } else {
            EXPECT_EQ(problem(answer, "game_page_rejected"), c.expected) << c.what << ": " << json::to_text(answer);
        }
    }
}

// ---- remix ----

TEST_F(StoreRequests, RemixAsksThePlatformsInOrder) {
    const std::string path = "/v1/store/games/g:1/spin-release";
    // Four refusals with 404 come first, so the daemon has to go through its whole list before the
    // last platform has an answer.
    for (int i = 0; i < 4; ++i) script(path, 404, "{}");
    script(path, 200,
           R"({"gameId":"g:1","platform":"web","clientSha256":"sha256:)" + std::string(64, 'a') +
               R"(","artifactDelivery":{"url":"https://cdn.test/a","size":1}})");
    auto answer = ask(R"({"remix":{"player_id":)" + quote(player_) + R"(,"game_id":"g:1"}})");
    const json::Value* grant = answer.find("grant");
    ASSERT_NE(grant, nullptr) << json::to_text(answer);
    // The answer's digest begins with "sha256:", which is taken off before it reaches the client.
    EXPECT_EQ(grant->find("sha256")->as_string(), std::string(64, 'a'));
    // The size is taken from clientSize, which this answer lacks. The size given inside
    // artifactDelivery is not used in its place.
    EXPECT_TRUE(grant->find("size")->is_null());
    EXPECT_EQ(grant->find("url")->as_string(), "https://cdn.test/a");
    auto requests = seen(path);
    ASSERT_EQ(requests.size(), 5u);
    // The order in which platforms are asked. The game id is escaped in every request, its colon
    // as %3A.
    const char* platforms[] = {"macos", "windows", "ios", "android", "web"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].find("raw_query")->as_string(),
                  "platform=" + std::string(platforms[i]) + "&includeSource=true");
        EXPECT_EQ(requests[i].find("raw_path")->as_string(), "/v1/store/games/g%3A1/spin-release");
    }
}

TEST_F(StoreRequests, RemixAnswers) {
    const std::string path = "/v1/store/games/g1/spin-release";
    // macos is the first platform asked, so an answer that names it fits the first request and the
    // search can end there.
    const std::string head = R"({"gameId":"g1","platform":"macos",)";
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string expected;  // the grant, or the problem
    };
    // A 403 ends the search where a 404 would go on to the next platform. The answer has to name
    // the platform that was asked for. A remix source is passed on as it is, but not when it is
    // null or its prompt is empty or 16,001 characters long. A digest without the prefix is kept
    // unchanged, and here clientSize gives the size 7.
    const Case cases[] = {
        {"403 ends", 403, "{}", "forbidden"},
        {"other platform", 200, R"({"gameId":"g1","platform":"windows","remixSource":{"gameId":"g1","prompt":"p"}})",
         "invalid_response"},
        {"source", 200, head + R"("remixSource":{"gameId":"g1","prompt":"p"}})",
         R"({"remixSource":{"gameId":"g1","prompt":"p"}})"},
        {"null source", 200, head + R"("remixSource":null})", "invalid_response"},
        {"empty prompt", 200, head + R"("remixSource":{"gameId":"g1","prompt":""}})", "invalid_response"},
        {"long prompt", 200, head + R"("remixSource":{"gameId":"g1","prompt":")" + std::string(16001, 'p') + "\"}}",
         "invalid_response"},
        {"digest without prefix", 200, head + R"("clientSha256":"abc","clientSize":7,"artifactDelivery":{"url":"u"}})",
         R"({"sha256":"abc","size":7,"url":"u"})"},
        {"delivery a string", 200, head + R"("clientSha256":"abc","artifactDelivery":"u"})", "invalid_response"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        script(path, c.status, c.body);
        auto answer = ask(R"({"remix":{"player_id":)" + quote(player_) + R"(,"game_id":"g1"}})");
        if (const json::Value* grant = answer.find("grant")) {
            EXPECT_EQ(json::to_text(*grant), c.expected) << c.what;
        } else {
            EXPECT_EQ(problem(answer, "game_page_rejected"), c.expected) << c.what << ": " << json::to_text(answer);
        }
        // Holds for the bad answers too: an invalid response is not a reason to try the next
        // platform.
        EXPECT_EQ(seen(path).size(), 1u) << c.what;
    }
    // The id starts with a dot, so the daemon refuses it as an invalid request.
    auto answer = ask(R"({"remix":{"player_id":)" + quote(player_) + R"(,"game_id":".g1"}})");
    EXPECT_EQ(problem(answer, "game_page_rejected"), "invalid_request");
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// ---- game page ----

const std::string kLibraryGame = "/v1/me/library/games/g:1";
const std::string kLikes = "/v1/store/games/g:1/likes";

// Player and game are quoted here, while `action` must already be a complete JSON object.
std::string game_page(std::string_view player, std::string_view action, std::string_view game = "g:1") {
    return R"({"game_page":{"player_id":)" + quote(player) + R"(,"game_id":)" + quote(game) + R"(,"action":)" +
           std::string(action) + "}}";
}

TEST_F(StoreRequests, SavingAGameOutsideTheLibraryAddsItFirst) {
    // Answers for the three library requests in turn: the change finds no such game, the game is
    // added, and the change is made again. The like count is read afterwards to complete the page.
    script(kLibraryGame, 404, "{}");
    script(kLibraryGame, 200, R"({"gameId":"g:1","operation":"add"})");
    script(kLibraryGame, 200, R"({"gameId":"g:1","operation":"patch"})");
    script(kLikes, 200, R"({"liked":true,"total":5})");
    auto answer = ask(game_page(player_, R"({"kind":"save","saved":true})"));
    const json::Value* page = answer.find("page");
    ASSERT_NE(page, nullptr) << json::to_text(answer);
    EXPECT_EQ(json::to_text(*page),
              R"({"playerId":")" + player_ + R"(","gameId":"g:1","saved":true,"liked":true,"likes":5})");
    auto library = seen(kLibraryGame);
    ASSERT_EQ(library.size(), 3u);
    const char* methods[] = {"PATCH", "PUT", "PATCH"};
    // All three requests carry one and the same key, so they belong to a single save. The first
    // request's key is the reference for the others.
    const auto key = header(library[0], "idempotency-key");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 43u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(library[i].find("method")->as_string(), methods[i]);
        EXPECT_EQ(library[i].find("raw_path")->as_string(), "/v1/me/library/games/g%3A1");
        EXPECT_EQ(header(library[i], "idempotency-key"), key);
    }
    // Saving returns the whole page, so the likes are read once as well.
    auto likes = seen(kLikes);
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_EQ(likes[0].find("raw_path")->as_string(), "/v1/store/games/g%3A1/likes");
}

TEST_F(StoreRequests, GamePageProblems) {
    struct Case {
        const char* what;
        std::string action;
        // Path, then status and body. Entries for one path are answered in the order listed.
        std::vector<std::pair<std::string, std::pair<int, std::string>>> scripts;
        std::string expected;
    };
    const std::string no_favourites = R"({"items":[]})";
    // A 409 means "not_addable" when it answers the add and "conflict" when it answers the change.
    // Unsaving a game that is not in the library succeeds, as there is nothing left to undo. If
    // both reads fail, the library's problem is reported and not that of the likes. Answers are
    // also compared with the request: an "add" in reply to a change, or liked:false in reply to a
    // like, is invalid.
    const Case cases[] = {
        {"add refused",
         R"({"kind":"save","saved":true})",
         {{kLibraryGame, {404, "{}"}}, {kLibraryGame, {409, "{}"}}},
         "not_addable"},
        {"unsave outside the library",
         R"({"kind":"save","saved":false})",
         {{kLibraryGame, {404, "{}"}}, {kLikes, {200, R"({"liked":false,"total":0})"}}},
         "saved:false"},
        {"change names another operation",
         R"({"kind":"save","saved":true})",
         {{kLibraryGame, {200, R"({"gameId":"g:1","operation":"add"})"}}},
         "invalid_response"},
        {"patch conflict", R"({"kind":"save","saved":true})", {{kLibraryGame, {409, "{}"}}}, "conflict"},
        {"both reads fail",
         R"({"kind":"read"})",
         {{"/v1/me/library/games", {403, "{}"}}, {kLikes, {500, "{}"}}},
         "forbidden"},
        {"like read fails",
         R"({"kind":"read"})",
         {{"/v1/me/library/games", {200, no_favourites}}, {kLikes, {429, "{}"}}},
         "rate_limited"},
        {"like answered otherwise",
         R"({"kind":"like","liked":true})",
         {{"/v1/me/library/games", {200, no_favourites}}, {kLikes, {200, R"({"liked":false,"total":1})"}}},
         "invalid_response"},
        {"read",
         R"({"kind":"read"})",
         {{"/v1/me/library/games", {200, R"({"items":[{"game":{"gameId":"g:1"},"favorite":true}]})"}},
          {kLikes, {200, R"({"liked":false,"total":2})"}}},
         "saved:true"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        for (const auto& [path, answer] : c.scripts) script(path, answer.first, answer.second);
        auto answer = ask(game_page(player_, c.action));
        if (const json::Value* page = answer.find("page")) {
            // Turned into text such as "saved:true" so that one `expected` column can hold either
            // a result or a problem.
            EXPECT_EQ(std::string("saved:") + (page->find("saved")->as_bool() ? "true" : "false"), c.expected)
                << c.what;
        } else {
            EXPECT_EQ(problem(answer, "game_page_rejected"), c.expected) << c.what << ": " << json::to_text(answer);
        }
    }
}

TEST_F(StoreRequests, CommentsAreCheckedAndSentTrimmed) {
    // The letter takes two bytes in UTF-8, so 498 of them are 996 bytes. That the comment is
    // accepted shows that the limit counts characters and not bytes.
    std::string body;
    for (int i = 0; i < 498; ++i) body += "\u00e9";
    const std::string padded = " " + body + "\n";  // 500 characters with its ends
    // Posting is followed by reads of the library and the likes, which the returned page needs, so
    // all three paths are scripted.
    script("/v1/store/games/g:1/comments", 200, R"({"id":"c-1","revision":3})");
    script("/v1/me/library/games", 200, R"({"items":[]})");
    script(kLikes, 200, R"({"liked":false,"total":0})");
    // 16 characters are accepted as a key; the refused list has one of 15.
    const std::string key(16, 'k');
    auto answer = ask(game_page(player_, R"({"kind":"comment","body":)" + quote(padded) + R"(,"key":")" + key + "\"}"));
    ASSERT_NE(answer.find("page"), nullptr) << json::to_text(answer);
    auto posted = seen("/v1/store/games/g:1/comments");
    ASSERT_EQ(posted.size(), 1u);
    // The client's own key is passed on unchanged, unlike a save, whose command holds no key.
    EXPECT_EQ(header(posted[0], "idempotency-key"), key);
    EXPECT_EQ(json::parse_content(bytes_of(posted[0])).value().find("bodyMarkdown")->as_string(), body);

    struct Refused {
        const char* what;
        std::string action;
    };
    // The first text shows that the length is taken before trimming: with its leading blank it has
    // 501 characters, and without it just 500, yet it is refused. The blank comment consists of
    // nothing but white space.
    const Refused refused[] = {
        {"501 characters", R"({"kind":"comment","body":)" + quote(padded + "x") + R"(,"key":")" + key + "\"}"},
        {"blank", R"({"kind":"comment","body":" \n ","key":")" + key + "\"}"},
        {"short key", R"({"kind":"comment","body":"hi","key":")" + std::string(15, 'k') + "\"}"},
    };
    for (const auto& r : refused) {
        standin_->reset();
        auto refusal = ask(game_page(player_, r.action));
        EXPECT_EQ(problem(refusal, "game_page_rejected"), "invalid_request") << r.what;
        // Refused before anything is sent, so not even the reads for the page take place.
        EXPECT_TRUE(store_requests().empty()) << r.what;
    }
    // An id may not start with a hyphen or be empty.
    for (const char* game : {"-g", ""}) {
        auto refusal = ask(game_page(player_, R"({"kind":"read"})", game));
        EXPECT_EQ(problem(refusal, "game_page_rejected"), "invalid_request") << game;
    }
    auto other = ask(game_page("someone-else", R"({"kind":"read"})"));
    EXPECT_EQ(problem(other, "game_page_rejected"), "sign_in_required");
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// ---- front page ----

constexpr std::string_view kFrontPagePath = "/v1/store/front-page";

// A lineup with one row and one game. The platform can be changed to see whether the daemon
// compares it with the one it asked for.
std::string lineup(std::string_view platform = "windows") {
    return R"({"lineupId":"l1","servedId":"fps_1","platform":")" + std::string(platform) +
           R"(","rows":[{"key":"r1","kind":"shelf","title":"Top","items":[{"gameId":"game_front","name":"Front Game",)"
           R"("subtitle":"","description":"","tags":[],"supportedPlatforms":[],"accessModel":"free","media":[]}]}]})";
}

TEST_F(StoreRequests, FrontPageAnonymousAndSignedIn) {
    struct Case {
        const char* what;
        std::string player;  // JSON
        bool sent;
        bool bearer;
        std::string expected;  // "page" or the problem
    };
    // The front page can be read without an account, and then without the token although the
    // daemon is signed in. A player other than the signed-in one is refused without a request.
    const Case cases[] = {
        {"anonymous", "null", true, false, "page"},
        {"signed in", quote(player_), true, true, "page"},
        {"another player", quote("someone-else"), false, false, "sign_in_required"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        // Scripted for the refused case as well, so that a request wrongly made would be answered
        // and then show in the count.
        script(kFrontPagePath, 200, lineup());
        auto answer = ask(R"({"front_page":{"player_id":)" + c.player + "}}");
        if (const json::Value* page = answer.find("page")) {
            EXPECT_EQ(c.expected, "page") << c.what;
            EXPECT_EQ(page->find("rows")->as_array()[0].find("items")->as_array()[0].find("title")->as_string(),
                      "Front Game");
        } else {
            EXPECT_EQ(problem(answer, "game_page_rejected"), c.expected) << c.what << ": " << json::to_text(answer);
        }
        auto sent = seen(kFrontPagePath);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.what;
        if (!c.sent) continue;
        EXPECT_EQ(sent[0].find("raw_query")->as_string(), "platform=windows&includeImageVariants=true");
        EXPECT_EQ(header(sent[0], "authorization").has_value(), c.bearer) << c.what;
    }
}

TEST_F(StoreRequests, FrontPageAnswers) {
    std::string whole = lineup();
    // Pads the lineup to 4,194,304 bytes, which is 4 MiB. JSON allows white space after the value,
    // so the padded text still parses and size alone decides.
    whole.append(4194304 - whole.size(), ' ');
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string expected;
    };
    // Here 403 and 409 both become "unavailable", though the passport reports a 403 as
    // "forbidden". The platform's name must match in case. A body of exactly 4 MiB is read; one
    // byte more is treated as a failed request and not as an invalid answer.
    const Case cases[] = {
        {"403", 403, "{}", "unavailable"},
        {"409", 409, "{}", "unavailable"},
        {"404", 404, "{}", "not_found"},
        {"429", 429, "{}", "rate_limited"},
        {"other case", 200, lineup("Windows"), "invalid_response"},
        {"4 MiB", 200, whole, "page"},
        {"4 MiB and one", 200, whole + " ", "unavailable"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        script(kFrontPagePath, c.status, c.body);
        auto answer = ask(R"({"front_page":{"player_id":null}})");
        if (answer.find("page")) {
            EXPECT_EQ(c.expected, "page") << c.what;
        } else {
            EXPECT_EQ(problem(answer, "game_page_rejected"), c.expected) << c.what;
        }
    }
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// ---- the stand-in's own store ----

TEST_F(StoreRequests, TheStandInsStoreKeepsSavesLikesAndThrottles) {
    auto saved = ask(game_page(player_, R"({"kind":"save","saved":true})", "game_sample"));
    ASSERT_NE(saved.find("page"), nullptr) << json::to_text(saved);
    EXPECT_TRUE(saved.find("page")->find("saved")->as_bool());
    auto liked = ask(game_page(player_, R"({"kind":"like","liked":true})", "game_sample"));
    ASSERT_NE(liked.find("page"), nullptr) << json::to_text(liked);
    // A separate read, so that the saved and liked flags come from what the store kept and not
    // from the answers to the changes.
    auto read = ask(game_page(player_, R"({"kind":"read"})", "game_sample"));
    ASSERT_NE(read.find("page"), nullptr) << json::to_text(read);
    EXPECT_EQ(json::to_text(*read.find("page")),
              R"({"playerId":")" + player_ + R"(","gameId":"game_sample","saved":true,"liked":true,"likes":13})");
    auto library = ask(R"({"saved_games":{"player_id":)" + quote(player_) + "}}");
    ASSERT_NE(library.find("saved"), nullptr) << json::to_text(library);
    // Newest first; earlier tests may have added games of their own.
    EXPECT_EQ(library.find("saved")->find("gameIds")->as_array().at(0).as_string(), "game_sample");

    auto front = ask(R"({"front_page":{"player_id":null}})");
    ASSERT_NE(front.find("page"), nullptr) << json::to_text(front);
    EXPECT_EQ(front.find("page")->find("servedId")->as_string(), "fps_home_1");
    auto queue = ask(R"({"discovery":{"player_id":)" + quote(player_) + R"(,"action":{"kind":"start"}}})");
    ASSERT_NE(queue.find("discovery"), nullptr) << json::to_text(queue);
    auto passport = ask(R"({"passport":{"player_id":)" + quote(player_) + "}}");
    ASSERT_NE(passport.find("passport"), nullptr) << json::to_text(passport);
    auto remix = ask(R"({"remix":{"player_id":)" + quote(player_) + R"(,"game_id":"game_sample"}})");
    ASSERT_NE(remix.find("grant"), nullptr) << json::to_text(remix);

    // A 429 holds back the next batch without asking; Retry-After 1 lets
    // batches through a second later.
    standin_->call("POST", "/store/events/throttle", R"({"times": 1, "retry_after": "1"})");
    const std::string batch =
        R"({"store_events":{"player_id":null,"events":[{"action":"view","gameId":"g1","surface":"browse"}]}})";
    // The first batch meets the 429. The second gets the same problem from the daemon itself,
    // which the single logged request proves.
    EXPECT_EQ(problem(ask(batch), "game_page_rejected"), "rate_limited");
    EXPECT_EQ(problem(ask(batch), "game_page_rejected"), "rate_limited");
    EXPECT_EQ(seen("/v1/store/events").size(), 1u);
    // A little over the one second that the platform asked for, so that the next batch may go out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(ask(batch).find("state")->as_string(), "store_events");
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// The front page's games refresh the library's titles, on a daemon of its
// own whose journal holds the sample game under an old title.
TEST(FrontPageLibrary, ANewTitleReachesTheLibrary) {
    PlatformStandIn standin;
    TempDir home;
    const auto data = home.path() / "data";
    // The journal has to be in place before the daemon starts, since it is to begin with the old
    // title.
    std::filesystem::create_directories(data / "library");
    ::chmod(data.c_str(), 0700);
    // The record's key: the SHA-256 of "game_sample".
    const std::string sample = "e37c9f2ff2fcb1f944b3b2dd40dbf6423f5a090d0e293d7823d3a574b972ece4";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the daemon is built.
    std::ofstream(data / "library" / "journal.json")
        << R"({"version":7,"records":{")" + sample +
               R"(":{"gameId":"game_sample","title":"Old title","artwork":"/v1/store/games/game_sample/old",)"
               R"("status":"not_installed","priority":0,"players":{}}},)"
               R"("preferences":{"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,)"
               R"("scheduleStart":0,"scheduleEnd":0,"pauseUpdates":false},"location":null})";
    LiveDaemon daemon(standin, data);
    ASSERT_TRUE(daemon.start());
    // Watching starts before the front page is asked for, so the snapshot that follows the refresh
    // is not missed.
    daemon.watch_library();
    auto answer = daemon.request(R"({"front_page":{"player_id":null}})");
    ASSERT_NE(answer.find("page"), nullptr) << json::to_text(answer);
    // Signed out the snapshot lists no player's games, but the refresh is
    // journalled and published.
    auto title = [&] {
        // Reads the file anew on each call. Text that does not parse becomes a default value and a
        // missing record a null pointer, so the comparison fails without reading through nothing.
        std::ifstream in(data / "library" / "journal.json");
        std::stringstream text;
        text << in.rdbuf();
        auto journal = json::parse_tree(text.str()).value_or(json::Value());
        const json::Value* records = journal.kind() == json::Kind::object ? journal.find("records") : nullptr;
        const json::Value* record = records ? records->find(sample) : nullptr;
        return LiveDaemon::text_of(record, "title");
    };
    // Read once, without waiting: the new title must be on disk by the time the front page is
    // answered.
    EXPECT_EQ(title(), "Sample Game");
    bool published = false;
    // Snapshots arrive on their own, so this waits up to 200 times 20 ms, four seconds in all. Two
    // are needed, as the first alone would not show that a change was published.
    for (int i = 0; i < 200 && !published; ++i) {
        const auto snapshots = daemon.snapshots();
        published = snapshots.size() >= 2;
        if (!published) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(published);
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// ---- the store home read ahead ----

// A daemon started for a window reads the store home's first reads ahead;
// the window's own asks take those answers, each once.
TEST(StoreReadAhead, TheWindowsFirstAsksTakeTheReadsMadeAtStart) {
    for (const bool signed_in : {false, true}) {
        SCOPED_TRACE(signed_in ? "signed in" : "signed out");
        PlatformStandIn standin;
        TempDir home;
        LiveDaemon daemon(standin, home.path() / "data");
        // Raw JSON for the player_id field: null when signed out, a quoted id when signed in.
        std::string player = "null";
        if (signed_in) player = quote(daemon.seed_session().user_id);
        ::setenv("VANTOR_STORE_READ_AHEAD", "1", 1);
        // The variable is set for the start alone and removed before the assertion, so a failed
        // start cannot leave it behind for other tests.
        const bool started = signed_in ? daemon.start_signed_in() : daemon.start();
        ::unsetenv("VANTOR_STORE_READ_AHEAD");
        ASSERT_TRUE(started);

        auto logged = [&](std::string_view path) {
            std::vector<json::Value> out;
            const json::Value log = json::parse_content(standin.log()).value();
            for (const auto& entry : log.as_array())
                if (entry.find("path")->as_string() == path) out.push_back(entry);
            return out;
        };
        // The reads run in the background, so the log is polled up to 500 times at 10 ms, five
        // seconds at most. Asking sooner could make the daemon send requests of its own and spoil
        // the counts.
        for (int i = 0; i < 500 && (logged("/v1/store/front-page").empty() || logged("/v1/store/games").size() < 3);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto front = logged("/v1/store/front-page");
        // An exact count before the window has asked for anything: one front page and three
        // catalog reads, which match the four asks below.
        ASSERT_EQ(front.size(), 1u);
        ASSERT_EQ(logged("/v1/store/games").size(), 3u);
        bool bearer = false;
        for (const auto& pair : front[0].find("headers")->as_array())
            bearer |= pair.as_array()[0].as_string() == "Authorization";
        // The early read uses the session when there is one, so its answer fits the player that
        // the window names later.
        EXPECT_EQ(bearer, signed_in);

        // The front page, the plain catalog and two shelves. The player has to be the one for whom
        // the page was read.
        const std::string asks[] = {
            R"({"front_page":{"player_id":)" + player + "}}",
            R"({"catalog":{"cursor":null,"shelf":null}})",
            R"({"catalog":{"cursor":null,"shelf":"discounted"}})",
            R"({"catalog":{"cursor":null,"shelf":"under_ten"}})",
        };
        for (const auto& ask : asks) {
            auto answer = daemon.request(ask);
            EXPECT_TRUE(answer.find("page")) << ask << ": " << json::to_text(answer);
        }
        // The counts have not moved, so all four answers came from the reads made at start.
        EXPECT_EQ(logged("/v1/store/front-page").size(), 1u);
        EXPECT_EQ(logged("/v1/store/games").size(), 3u);
        // Once: the next asks read afresh.
        EXPECT_TRUE(daemon.request(asks[0]).find("page"));
        EXPECT_TRUE(daemon.request(asks[1]).find("page"));
        // Two repeated asks, two new requests: the front page goes from one to two and the catalog
        // from three to four.
        EXPECT_EQ(logged("/v1/store/front-page").size(), 2u);
        EXPECT_EQ(logged("/v1/store/games").size(), 4u);
    }
}

}  // namespace
}  // namespace vantor
