// The inbox actions against the stand-in: notifications page by page and
// completed from the snapshot, read and dismiss, and reports with their
// checks, body, echo and already-open answer.

#include <gtest/gtest.h>

#include "daemon/tests/social/service_fixture.h"
#include "social/inbox.h"
#include "tests/support/peer_script.h"

namespace vantor::social {
namespace {

std::string notification(const std::string& id, const std::string& kind, const std::string& player,
                         const std::string& destination_kind = "player") {
    return R"({"id": ")" + id + R"(", "createdAt": "2026-03-01T10:00:00Z", "kind": ")" + kind +
           R"(", "destination": {"playerId": ")" + player + R"(", "kind": ")" + destination_kind + R"("}})";
}

class Inbox : public SocialServiceTest {
protected:
    void SetUp() override {
        SocialServiceTest::SetUp();
        standin_->call("POST", "/social/token", R"({"token": "token-me", "playerId": "me"})");
        // Only p1 is a friend, so n1 can be matched to a known player and n2, which points at p9,
        // cannot. The two notifications are there to cover both outcomes.
        standin_->call("POST", "/social/model",
                       R"({"playerId": "me", "friends": [{"playerId": "p1", "displayName": "One", "handle": "one",
                           "presence": {"state": "online"}}],
                           "notifications": [)" +
                           notification("n1", "friend_request", "p1") + ", " +
                           notification("n2", "friend_accepted", "p9") + "]}");
        start(SocialTimings{.refresh_spacing = 10ms});
        sign_in("me");
        EXPECT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
        // A stopped io_context returns from run_for at once, so it has to be restarted before the
        // background can be given its time.
        io_.restart();
        io_.run_for(150ms);  // the background's first requests
        // Clears the logged requests but not the model: the tests still find n1 and n2 afterwards.
        standin_->reset();
    }
    protocol::Response act(Action action) { return run(social_->handle_command("me", std::move(action))); }
    // An answer that is no rejection gives nullopt, so comparing the result with an expected
    // Problem also fails when the action unexpectedly succeeds.
    static std::optional<Problem> problem_of(const protocol::Response& answer) {
        if (const auto* rejected = std::get_if<protocol::response::SocialRejected>(&answer)) return rejected->problem;
        return std::nullopt;
    }
    // Looks through two variants, the response and then the reply inside it, and gives null if
    // either holds something else. The pointer leads into the answer, so the answer must stay in a
    // named variable while the reply is read; a temporary will do only for a null check within the
    // same expression.
    template <typename T>
    static const T* reply_of(const protocol::Response& answer) {
        const auto* replied = std::get_if<protocol::response::SocialReply>(&answer);
        return replied ? std::get_if<T>(&replied->reply) : nullptr;
    }
    // The requests since the last reset but the background's.
    std::vector<json::Value> sent() {
        std::vector<json::Value> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) {
            const std::string target = entry.find("raw_path")->as_string();
            // Background requests may fall anywhere between the actions. Leaving out these three
            // paths lets the tests compare the exact order and number of the rest.
            if (target == "/v1/social/home" || target == "/v1/social/presence" ||
                target == "/v1/social/realtime:authorize")
                continue;
            out.push_back(entry);
        }
        return out;
    }
    // Joins method, target and decoded body with single spaces. A request without a body therefore
    // ends in a space, as in "POST /v1/social/notifications/n1/read ", and the expected strings
    // must keep it.
    static std::string line(const json::Value& entry) {
        std::string target = entry.find("raw_path")->as_string();
        if (const auto& query = entry.find("raw_query")->as_string(); !query.empty()) target += "?" + query;
        return entry.find("method")->as_string() + " " + target + " " +
               testing::from_hex(entry.find("body_hex")->as_string());
    }
    // Only the logged name is lowercased, so the name asked for must already be in lower case. The
    // first match wins, and a missing header gives an empty string, which fails the key length
    // check.
    static std::string header(const json::Value& entry, const std::string& name) {
        for (const auto& pair : entry.find("headers")->as_array()) {
            std::string n = pair.as_array().at(0).as_string();
            // The cast matters because tolower is undefined for negative values, which a plain
            // char can hold.
            for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (n == name) return pair.as_array().at(1).as_string();
        }
        return "";
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& entry : sent()) out.push_back(line(entry));
        return out;
    }
    // Counts from the full target list, since sent() filters these requests out.
    std::size_t homes() {
        std::size_t n = 0;
        for (const auto& target : targets()) n += target == "/v1/social/home";
        return n;
    }
    json::Value state() { return *json::parse_tree(standin_->call("GET", "/social/state?playerId=me", "")); }
};

TEST_F(Inbox, NotificationsPageByPageCompletedFromTheSnapshot) {
    // With no cursor given, the request has only limit=50 and no cursor parameter.
    auto first = act(action::Notifications{});
    const auto* page = reply_of<reply::Notifications>(first);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items.size(), 2u);
    EXPECT_EQ(page->items[0].id, "n1");
    ASSERT_TRUE(page->items[0].player);  // the friend, from the snapshot
    EXPECT_EQ(page->items[0].player->display_name, "One");
    EXPECT_FALSE(page->items[1].player);  // nobody the snapshot knows
    EXPECT_FALSE(page->cursor);

    // The body is JSON inside a JSON string, hence the escaped quotes. Item x has an unknown kind
    // and no time or destination; it is dropped while n3 and the cursor survive. The space in "c
    // 2" is accepted as printable.
    standin_->script(
        R"({"path": "/v1/social/notifications", "status": 200, "body": "{\"items\": [)" +
        std::string(R"({\"id\": \"x\", \"kind\": \"bogus\"}, )") +
        R"({\"id\": \"n3\", \"createdAt\": \"2026-03-01T10:00:00Z\", \"kind\": \"friend_accepted\", \"destination\": {\"playerId\": \"p1\", \"kind\": \"player\"}}], \"nextCursor\": \"c 2\"}"})");
    auto second = act(action::Notifications{.cursor = "c1"});
    page = reply_of<reply::Notifications>(second);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items.size(), 1u);  // the unreadable item is left out
    EXPECT_EQ(page->items[0].id, "n3");
    EXPECT_EQ(page->cursor, "c 2");

    // The escape is undone twice: the script's JSON turns \\n into \n, and the body's JSON turns
    // that into a real line feed. The page itself is still accepted, only without a cursor.
    standin_->script(
        R"({"path": "/v1/social/notifications", "status": 200, "body": "{\"items\": [], \"nextCursor\": \"a\\nb\"}"})");
    auto third = act(action::Notifications{});
    page = reply_of<reply::Notifications>(third);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->cursor);  // not printable text
    // A missing items list spoils the whole answer, unlike a single bad item, which is merely
    // skipped.
    standin_->script(R"({"path": "/v1/social/notifications", "status": 200, "body": "{\"nextCursor\": \"a\"}"})");
    EXPECT_EQ(problem_of(act(action::Notifications{})), Problem::invalid_response);
    EXPECT_EQ(problem_of(act(action::Notifications{.cursor = "a\nb"})), Problem::invalid_request);

    // Five actions but four requests: the cursor with a line feed was refused before sending.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "GET /v1/social/notifications?limit=50 ",
                           "GET /v1/social/notifications?limit=50&cursor=c1 ",
                           "GET /v1/social/notifications?limit=50 ",
                           "GET /v1/social/notifications?limit=50 ",
                       }));
}

TEST_F(Inbox, ReadAndDismiss) {
    const auto homes_before = homes();
    // The reply comes only once another home request has been made, so the count has already grown
    // when act() returns.
    EXPECT_TRUE(reply_of<reply::Done>(act(action::ReadNotification{.id = "n1"})));
    EXPECT_GT(homes(), homes_before);  // done after the refresh
    EXPECT_TRUE(state().find("notifications")->as_array().at(0).find("readAt"));
    EXPECT_TRUE(reply_of<reply::Done>(act(action::DismissNotification{.id = "n2"})));
    EXPECT_EQ(state().find("notifications")->as_array().size(), 1u);

    const auto homes_after = homes();
    EXPECT_EQ(problem_of(act(action::ReadNotification{.id = "n9"})), Problem::not_found);
    EXPECT_EQ(homes(), homes_after);  // a failure answers at once
    // The id becomes a path segment. A slash would split it in two and an empty id would leave the
    // segment blank, so both are refused locally.
    EXPECT_EQ(problem_of(act(action::DismissNotification{.id = "a/b"})), Problem::invalid_request);
    EXPECT_EQ(problem_of(act(action::DismissNotification{.id = ""})), Problem::invalid_request);

    const auto requests = sent();
    std::vector<std::string> sent_lines;
    for (const auto& entry : requests) sent_lines.push_back(line(entry));
    // n9 is well formed, so it is sent and the server's answer decides; the two malformed ids
    // leave no line here.
    EXPECT_EQ(sent_lines, (std::vector<std::string>{
                              "POST /v1/social/notifications/n1/read ",
                              "POST /v1/social/notifications/n2/dismiss ",
                              "POST /v1/social/notifications/n9/read ",
                          }));
    // The key goes with every change sent, including the one for n9 that failed.
    for (const auto& entry : requests) EXPECT_EQ(header(entry, "idempotency-key").size(), 36u);
}

action::Report report(std::string id, std::string reason, std::optional<std::string> details = std::nullopt,
                      ReportTargetKind kind = ReportTargetKind::idea_comment) {
    return action::Report{
        .target = ReportTarget{.kind = kind, .id = std::move(id)}, .reason = std::move(reason), .details = details};
}

// The limits are pinned from both sides: an id of 161 characters is refused and one of 160 sent, a
// reason of 65 refused and one of 64 sent. The details with a NUL are built with an explicit
// length of 3, because a plain literal would end at the NUL and pass as "a".
TEST_F(Inbox, ReportChecksAndBodies) {
    // Refused before anything is sent.
    const std::vector<action::Report> refused = {
        report("t.1", "spam"),
        report("", "spam"),
        report(std::string(161, 't'), "spam"),
        report("t1", std::string(65, 'r')),
        report("t1", "   "),
        report("t1", "spam", std::string(4001, 'd')),
        report("t1", "spam", std::string("a\0b", 3)),
    };
    for (const auto& r : refused) EXPECT_EQ(problem_of(act(r)), Problem::invalid_request) << r.target.id;
    EXPECT_TRUE(sent().empty());

    // The reason is 66 characters as given and 64 once trimmed, so trimming must come before the
    // length check. Details of blanks alone count as none, and the body below has no details
    // field.
    auto answer = act(report("t1", " " + std::string(64, 'r') + "\n", "  "));
    const auto* reported = reply_of<reply::Reported>(answer);
    ASSERT_TRUE(reported);
    EXPECT_FALSE(reported->already_open);
    answer = act(report(std::string(160, 'u'), "abuse", " said things ", ReportTargetKind::user));
    reported = reply_of<reply::Reported>(answer);
    ASSERT_TRUE(reported);
    // Object keys appear in alphabetical order in the body, which is what makes an exact text
    // comparison possible.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"(POST /v1/social/reports {"reason":")" + std::string(64, 'r') +
                               R"(","target":{"id":"t1","kind":"idea_comment"}})",
                           R"(POST /v1/social/reports {"details":"said things","reason":"abuse","target":{"id":")" +
                               std::string(160, 'u') + R"(","kind":"user"}})",
                       }));
}

TEST_F(Inbox, ReportAnswers) {
    // A second report of the same target under another key: already open.
    ASSERT_TRUE(reply_of<reply::Reported>(act(report("t1", "spam"))));
    // The added details make this a different change with its own key, so the server sees a new
    // report on a target that already has one.
    auto answer = act(report("t1", "spam", "more"));
    const auto* again = reply_of<reply::Reported>(answer);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->already_open);

    // An echo of another target is unreadable, and the key is kept for the
    // repeat; after its success the next identical report has a new key.
    standin_->script(
        R"({"path": "/v1/social/reports", "status": 201, "body": "{\"target\": {\"kind\": \"game\", \"id\": \"t9\"}}"})");
    EXPECT_EQ(problem_of(act(report("t2", "spam", std::nullopt, ReportTargetKind::game))), Problem::invalid_response);
    standin_->script(
        R"({"path": "/v1/social/reports", "status": 201, "body": "{\"target\": {\"kind\": \"idea\", \"id\": \"t2\"}}"})");
    // Here the id matches and the kind does not; the echo before had the right kind and the wrong
    // id. Either mismatch alone makes the answer invalid.
    EXPECT_EQ(problem_of(act(report("t2", "spam", std::nullopt, ReportTargetKind::game))), Problem::invalid_response);
    standin_->script(
        R"({"path": "/v1/social/reports", "status": 201, "body": "{\"target\": {\"kind\": \"game\", \"id\": \"t2\"}}"})");
    EXPECT_TRUE(reply_of<reply::Reported>(act(report("t2", "spam", std::nullopt, ReportTargetKind::game))));
    EXPECT_TRUE(reply_of<reply::Reported>(act(report("t2", "spam", std::nullopt, ReportTargetKind::game))));
    standin_->script(
        R"({"path": "/v1/social/reports", "status": 403, "body": "{\"error\": {\"code\": \"forbidden\"}}"})");
    EXPECT_EQ(problem_of(act(report("t3", "spam"))), Problem::forbidden);

    const auto requests = sent();
    // Indexes in order: 0 and 1 are the t1 reports, 2 the wrong id, 3 the wrong kind, 4 the
    // matching echo, 5 the repeat after success, 6 the forbidden one. The count is asserted
    // because the keys are indexed below.
    ASSERT_EQ(requests.size(), 7u);
    std::vector<std::string> keys;
    for (const auto& entry : requests) keys.push_back(header(entry, "idempotency-key"));
    EXPECT_NE(keys[0], keys[1]);  // different details, different change
    EXPECT_EQ(keys[2], keys[3]);
    EXPECT_EQ(keys[3], keys[4]);
    EXPECT_NE(keys[4], keys[5]);
}

}  // namespace
}  // namespace vantor::social
