// Direct messages against the platform stand-in: the actions on the outbox
// and their short wait, the sender's order, back-off and final failures on
// a manual clock, marking read and reading threads.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>

#include "daemon/tests/clock/manual_clock.h"
#include "daemon/tests/social/service_fixture.h"
#include "social/messages.h"
#include "social/outbox.h"
#include "tests/support/peer_script.h"

namespace vantor::social {
namespace {

Outgoing queued(std::string id, std::string peer, std::optional<SendFailure> failure = std::nullopt) {
    return Outgoing{.id = std::move(id),
                    .peer_id = std::move(peer),
                    .text = "text of the message",
                    .created_at = "2026-01-01T00:00:00.000Z",
                    .failure = failure};
}

class Messages : public SocialServiceTest {
protected:
    void SetUp() override {
        SocialServiceTest::SetUp();
        standin_->call("POST", "/social/token", R"({"token": "token-me", "playerId": "me"})");
        model(R"("players": {"p1": {"displayName": "One"}, "p2": {"displayName": "Two"}})");
    }
    void model(const std::string& members) {
        standin_->call("POST", "/social/model", R"({"playerId": "me", )" + members + "}");
    }
    json::Value state() { return *json::parse_tree(standin_->call("GET", "/social/state?playerId=me", "")); }
    // Signed in with the home answered; the presence heartbeat's first
    // request is let through before the log is cleared.
    void begin(SocialTimings timings = {.refresh_spacing = 10ms}) {
        start(timings);
        sign_in("me");
        ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
        ASSERT_TRUE(run_until([this](const Snapshot&) {
            return std::ranges::count(targets(), "/v1/social/presence") == 1 &&
                   social_->core().state.presence_published;
        }));
    }
    std::future<protocol::Response> act_later(Action action) {
        io_.restart();
        return asio::co_spawn(io_, social_->handle_command("me", std::move(action)), asio::use_future);
    }
    protocol::Response act(Action action) { return run(social_->handle_command("me", std::move(action))); }
    // Runs the run time until the test passes, 10 s at most.
    bool spin_until(const std::function<bool()>& done) { return testing::run_until(io_, done); }
    static std::optional<Problem> problem_of(const protocol::Response& answer) {
        if (const auto* rejected = std::get_if<protocol::response::SocialRejected>(&answer)) return rejected->problem;
        return std::nullopt;
    }
    static const Reply* reply_of(const protocol::Response& answer) {
        const auto* replied = std::get_if<protocol::response::SocialReply>(&answer);
        return replied ? &replied->reply : nullptr;
    }
    // Message posts since the last reset: peer, text and key.
    struct Post {
        std::string peer, body, key;
    };
    std::vector<Post> posts() {
        std::vector<Post> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) {
            const std::string path = entry.find("path")->as_string();
            if (entry.find("method")->as_string() != "POST" || !path.ends_with("/messages")) continue;
            Post post{.peer = path.substr(25, path.size() - 25 - 9),
                      .body = testing::from_hex(entry.find("body_hex")->as_string()),
                      .key = ""};
            for (const auto& header : entry.find("headers")->as_array()) {
                if (header.as_array()[0].as_string() == "Idempotency-Key") post.key = header.as_array()[1].as_string();
            }
            out.push_back(std::move(post));
        }
        return out;
    }
    std::size_t homes() {
        std::size_t n = 0;
        for (const auto& target : targets()) n += target == "/v1/social/home";
        return n;
    }
    std::vector<std::optional<SendFailure>> failures() {
        std::vector<std::optional<SendFailure>> out;
        for (const auto& m : snapshot().outbox) out.push_back(m.failure);
        return out;
    }
    std::filesystem::path file() { return *outbox_path(dir_.path(), "me"); }
    std::vector<Outgoing> saved() {
        if (!std::filesystem::exists(file())) return {};
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return json::read_text<OutboxRecord>(text.str())->messages;
    }
};

TEST_F(Messages, SendsTheTrimmedTextUnderItsIdAndAnswersSent) {
    begin();
    standin_->reset();
    auto answer = act(action::SendMessage{.player_id = "p1", .text = "  hello there \n"});
    ASSERT_TRUE(reply_of(answer)) << static_cast<int>(*problem_of(answer));
    const auto& sent = std::get<reply::Sent>(*reply_of(answer)).message;
    EXPECT_EQ(sent.text, "hello there");
    EXPECT_EQ(sent.sender_id, "me");
    const auto all = posts();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].peer, "p1");
    EXPECT_EQ(all[0].body, R"({"text":"hello there"})");
    EXPECT_EQ(all[0].key.size(), 36u);
    EXPECT_TRUE(snapshot().outbox.empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The pass asked for one refresh.
    EXPECT_TRUE(spin_until([&] { return homes() == 1; }));

    // Refused before anything is queued or sent.
    const std::string long_text(4001, 'x');
    for (const auto& [peer, text] : std::vector<std::pair<std::string, std::string>>{{"p1", long_text},
                                                                                     {"p1", "   \t "},
                                                                                     {"p1", std::string("a\0b", 3)},
                                                                                     {"me", "hi"},
                                                                                     {"a/b", "hi"},
                                                                                     {"", "hi"}}) {
        EXPECT_EQ(problem_of(act(action::SendMessage{.player_id = peer, .text = text})), Problem::invalid_request)
            << peer;
    }
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_TRUE(snapshot().outbox.empty());
    // 4,000 characters of two bytes each pass.
    std::string wide;
    for (int i = 0; i < 4000; ++i) wide += "\xc3\xa9";
    EXPECT_TRUE(reply_of(act(action::SendMessage{.player_id = "p1", .text = wide})));
}

TEST_F(Messages, OnePassDeliversTheQueueInOrderAndAsksForOneRefresh) {
    ASSERT_TRUE(save_outgoing_messages(
        dir_.path(), "me",
        {queued("q-1", "p1"), queued("q-2", "p2"), queued("q-3", "p1"), queued("q-4", "p2", SendFailure::refused)}));
    std::vector<std::size_t> sizes;
    start(SocialTimings{.refresh_spacing = 10ms});
    auto watch = social_->snapshots().subscribe();
    sign_in("me");
    ASSERT_TRUE(spin_until([&] {
        const auto& s = std::get<protocol::response::Social>(watch.borrow_and_update()).social;
        if (s.player_id && (sizes.empty() || sizes.back() != s.outbox.size())) sizes.push_back(s.outbox.size());
        return s.outbox.size() == 1;
    }));
    std::vector<std::string> order;
    for (const auto& post : posts()) order.push_back(post.key);
    EXPECT_EQ(order, (std::vector<std::string>{"q-1", "q-2", "q-3"}));
    // The snapshot channel keeps only its latest value, so a poll may miss a
    // step; what it sees still shrinks, from at most the whole queue to one.
    ASSERT_FALSE(sizes.empty());
    EXPECT_LE(sizes.front(), 4u);
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end(), std::greater<>())) << ::testing::PrintToString(sizes);
    EXPECT_EQ(failures(), (std::vector<std::optional<SendFailure>>{SendFailure::refused}));
    EXPECT_EQ(saved(), snapshot().outbox);
    const auto model_now = state();
    const auto* threads = model_now.find("threads");
    EXPECT_EQ(threads->find("p1")->as_array().size(), 2u);
    EXPECT_EQ(threads->find("p2")->as_array().size(), 1u);
    // The session's own first request, then the pass's one, and no more.
    // Once the pass's refresh is served, nothing is left to ask for another.
    const auto refresh = social_->core().state.session->refresh;
    EXPECT_TRUE(spin_until([&] { return refresh->outcomes.current().generation >= 2; }));
    testing::run_ready(io_);
    EXPECT_EQ(refresh->generation, 2u);
}

TEST_F(Messages, FinalFailuresOfOneMessageLetThePassGoOn) {
    // 404 (nobody of that id), then a 422 for a message nobody waits for,
    // then a delivery.
    standin_->script(R"({"path": "/v1/social/conversations/p2/messages", "status": 422,
                         "body": "{\"error\": {\"code\": \"text_not_allowed\"}}"})");
    ASSERT_TRUE(
        save_outgoing_messages(dir_.path(), "me", {queued("q-1", "ghost"), queued("q-2", "p2"), queued("q-3", "p1")}));
    begin();
    ASSERT_TRUE(spin_until([&] { return snapshot().outbox.size() == 2; }));
    EXPECT_EQ(snapshot().outbox[0].id, "q-1");
    EXPECT_EQ(failures(),
              (std::vector<std::optional<SendFailure>>{SendFailure::recipient_unavailable, SendFailure::refused}));
    // Neither can go again; both can be discarded.
    EXPECT_EQ(problem_of(act(action::RetryMessage{.id = "q-1"})), Problem::not_found);
    EXPECT_EQ(problem_of(act(action::RetryMessage{.id = "q-2"})), Problem::not_found);
    EXPECT_TRUE(reply_of(act(action::DiscardMessage{.id = "q-1"})));
    EXPECT_TRUE(reply_of(act(action::DiscardMessage{.id = "nothing-here"})));
    EXPECT_EQ(saved().size(), 1u);
    EXPECT_TRUE(reply_of(act(action::DiscardMessage{.id = "q-2"})));
    EXPECT_FALSE(std::filesystem::exists(file()));

    // A 422 while the send waits: the message goes and the send hears why.
    standin_->script(R"({"path": "/v1/social/conversations/p2/messages", "status": 422,
                         "body": "{\"error\": {\"code\": \"text_not_allowed\"}}"})");
    EXPECT_EQ(problem_of(act(action::SendMessage{.player_id = "p2", .text = "no"})), Problem::text_not_allowed);
    EXPECT_TRUE(snapshot().outbox.empty());
    // The platform's answer without a text: the queued text is kept.
    standin_->script(R"({"path": "/v1/social/conversations/p2/messages", "status": 201,
                         "body": "{\"id\": \"m9\", \"sequence\": 4, \"senderId\": \"me\", \"createdAt\": \"2026-01-01T00:00:00Z\"}"})");
    auto answer = act(action::SendMessage{.player_id = "p2", .text = "kept"});
    ASSERT_TRUE(reply_of(answer));
    EXPECT_EQ(std::get<reply::Sent>(*reply_of(answer)).message.text, "kept");
}

TEST_F(Messages, ThePlatformDownBacksOffThenMarksEveryWaitingMessageRetryable) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    begin();
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 503, "times": 100, "body": ""})");
    auto send = act_later(action::SendMessage{.player_id = "p1", .text = "one"});
    ASSERT_TRUE(spin_until([&] { return posts().size() == 1; }));
    // A second message waits behind the first.
    auto second = act_later(action::SendMessage{.player_id = "p2", .text = "two"});
    ASSERT_TRUE(spin_until([&] { return snapshot().outbox.size() == 2; }));
    // Attempts 1, 2, 4, 8, 16, 30 and 30 s after each other: each back-off
    // is seen asleep before the clock moves past it.
    auto asleep_for = [&](std::chrono::seconds d) {
        const auto sleeping = clock->sleeping();
        return std::ranges::find(sleeping, std::chrono::nanoseconds(d)) != sleeping.end();
    };
    std::size_t attempts = 1;
    for (const auto d : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        ASSERT_TRUE(spin_until([&] { return posts().size() == attempts && asleep_for(d); })) << d.count();
        clock->advance(d);
        ++attempts;
    }
    ASSERT_TRUE(spin_until([&] { return !snapshot().outbox.empty() && snapshot().outbox[0].failure; }));
    // A final failure: no back-off sleeps for another attempt.
    testing::run_ready(io_);
    EXPECT_FALSE(asleep_for(30s));
    EXPECT_EQ(posts().size(), 8u);
    // The reply wait ended first: queued.
    ASSERT_TRUE(spin_until([&] { return send.wait_for(0s) == std::future_status::ready; }));
    const auto answer = send.get();
    ASSERT_TRUE(reply_of(answer));
    EXPECT_EQ(std::get<reply::Queued>(*reply_of(answer)).id, snapshot().outbox[0].id);
    EXPECT_EQ(failures(), (std::vector<std::optional<SendFailure>>{SendFailure::retryable, SendFailure::retryable}));
    EXPECT_EQ(saved(), snapshot().outbox);
    for (const auto& post : posts()) {
        EXPECT_EQ(post.peer, "p1");
        EXPECT_EQ(post.key, snapshot().outbox[0].id);
    }
    ASSERT_EQ(second.wait_for(0s), std::future_status::ready);

    // Retrying one message of a recipient sends them; a new message to p2
    // brings p2's back before itself.
    standin_->reset();
    const std::string first_id = snapshot().outbox[0].id;
    auto retried = act_later(action::RetryMessage{.id = first_id});
    ASSERT_TRUE(spin_until([&] { return retried.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(reply_of(retried.get()));
    auto third = act_later(action::SendMessage{.player_id = "p2", .text = "three"});
    ASSERT_TRUE(spin_until([&] { return third.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(reply_of(third.get()));
    std::vector<std::string> bodies;
    for (const auto& post : posts()) bodies.push_back(post.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"text":"one"})", R"({"text":"two"})", R"({"text":"three"})"}));
    EXPECT_TRUE(snapshot().outbox.empty());
}

TEST_F(Messages, ARetryAfterPastTheWindowEndsAtOnce) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    begin();
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 429,
                         "headers": [["Retry-After", "200"]], "body": ""})");
    EXPECT_EQ(problem_of(act(action::SendMessage{.player_id = "p1", .text = "one"})), Problem::rate_limited);
    EXPECT_EQ(failures(), (std::vector<std::optional<SendFailure>>{SendFailure::retryable}));
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(Messages, ADiscardDuringTheBackOffAbandonsTheDelivery) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    begin();
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 503, "body": ""})");
    auto first = act_later(action::SendMessage{.player_id = "p1", .text = "one"});
    ASSERT_TRUE(spin_until([&] { return posts().size() == 1; }));
    auto second = act_later(action::SendMessage{.player_id = "p2", .text = "two"});
    ASSERT_TRUE(spin_until([&] { return snapshot().outbox.size() == 2; }));
    // The sender is in its back-off before the clock moves.
    ASSERT_TRUE(spin_until([&] {
        const auto sleeping = clock->sleeping();
        return std::ranges::find(sleeping, std::chrono::nanoseconds(1s)) != sleeping.end();
    }));
    const std::string id = snapshot().outbox[0].id;
    EXPECT_TRUE(reply_of(act(action::DiscardMessage{.id = id})));
    clock->advance(1s);
    ASSERT_TRUE(spin_until([&] { return second.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(reply_of(second.get()));
    ASSERT_EQ(posts().size(), 2u);
    EXPECT_EQ(posts()[1].peer, "p2");
    EXPECT_TRUE(snapshot().outbox.empty());
    // The discarded message's send still waits for an outcome that never
    // comes: queued at the end of the reply wait.
    clock->advance(20s);
    ASSERT_TRUE(spin_until([&] { return first.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(std::holds_alternative<reply::Queued>(*reply_of(first.get())));
}

TEST_F(Messages, SigningOutDuringTheBackOffEndsTheWaitAndThePass) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    begin();
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 503, "times": 10, "body": ""})");
    auto send = act_later(action::SendMessage{.player_id = "p1", .text = "one"});
    ASSERT_TRUE(spin_until([&] { return posts().size() == 1; }));
    ASSERT_TRUE(std::filesystem::exists(file()));
    run(social_->handle_sign_out());
    sign_out();
    ASSERT_TRUE(spin_until([&] { return send.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(problem_of(send.get()), Problem::sign_in_required);
    clock->advance(5s);
    // Whatever the clock woke has gone on.
    ASSERT_TRUE(spin_until([&] { return clock->caught_up(); }));
    testing::run_ready(io_);
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(Messages, ARestrictionAnswerEndsTheSessionAndKeepsTheMessageRetryable) {
    begin();
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 403,
                         "body": "{\"error\": {\"code\": \"social_restricted\"}}"})");
    EXPECT_EQ(problem_of(act(action::SendMessage{.player_id = "p1", .text = "one"})), Problem::social_restricted);
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::social_restricted; }));
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].failure, SendFailure::retryable);
    // The ended session sends nothing more: a retry queues the message for
    // the next session and its wait ends at once.
    EXPECT_EQ(problem_of(act(action::RetryMessage{.id = saved()[0].id})), Problem::sign_in_required);
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(Messages, TwentyFiveQueuedIsFullUntilOneGoes) {
    std::vector<Outgoing> full;
    for (int i = 0; i < 25; ++i) full.push_back(queued("q-" + std::to_string(i), "ghost", SendFailure::refused));
    ASSERT_TRUE(save_outgoing_messages(dir_.path(), "me", full));
    begin();
    EXPECT_EQ(problem_of(act(action::SendMessage{.player_id = "p1", .text = "26th"})), Problem::outbox_full);
    EXPECT_EQ(saved(), full);
    EXPECT_TRUE(reply_of(act(action::DiscardMessage{.id = "q-3"})));
    EXPECT_TRUE(reply_of(act(action::SendMessage{.player_id = "p1", .text = "now"})));
    EXPECT_EQ(saved().size(), 24u);
}

TEST_F(Messages, ASaveThatFailsChangesNothing) {
    begin();
    ASSERT_TRUE(save_outgoing_messages(dir_.path(), "me", {queued("q-1", "ghost", SendFailure::refused)}));
    social_->core().state.outbox = {queued("q-1", "ghost", SendFailure::refused)};
    // The folder is not a folder any more (root writes anywhere).
    const auto folder = file().parent_path();
    const auto aside = folder.parent_path() / "social-aside";
    std::filesystem::rename(folder, aside);
    std::ofstream(folder) << "in the way";
    EXPECT_EQ(problem_of(act(action::SendMessage{.player_id = "p1", .text = "x"})), Problem::storage_unavailable);
    EXPECT_EQ(problem_of(act(action::DiscardMessage{.id = "q-1"})), Problem::storage_unavailable);
    std::filesystem::remove(folder);
    std::filesystem::rename(aside, folder);
    EXPECT_EQ(social_->core().state.outbox.size(), 1u);
    EXPECT_EQ(saved().size(), 1u);
    EXPECT_TRUE(posts().empty());
}

TEST_F(Messages, MarkReadKeepsItsKeyAcrossATransientFailure) {
    begin();
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/conversations/p1/read", "status": 503, "body": ""})");
    EXPECT_EQ(problem_of(act(action::MarkRead{.player_id = "p1", .sequence = 7})), Problem::unavailable);
    auto answer = act(action::MarkRead{.player_id = "p1", .sequence = 7});
    ASSERT_TRUE(reply_of(answer));
    EXPECT_EQ(std::get<reply::Read>(*reply_of(answer)).last_read_sequence, 7);
    standin_->script(R"({"path": "/v1/social/conversations/p1/read", "status": 200,
                         "body": "{\"lastReadSequence\": -1}"})");
    EXPECT_EQ(problem_of(act(action::MarkRead{.player_id = "p1", .sequence = 8})), Problem::invalid_response);
    EXPECT_EQ(problem_of(act(action::MarkRead{.player_id = "p1", .sequence = -1})), Problem::invalid_request);
    EXPECT_EQ(problem_of(act(action::MarkRead{.player_id = "..", .sequence = 1})), Problem::invalid_request);

    std::vector<std::string> keys, bodies;
    const json::Value entries = log();
    for (const auto& entry : entries.as_array()) {
        if (entry.find("path")->as_string() != "/v1/social/conversations/p1/read") continue;
        bodies.push_back(testing::from_hex(entry.find("body_hex")->as_string()));
        for (const auto& header : entry.find("headers")->as_array())
            if (header.as_array()[0].as_string() == "Idempotency-Key") keys.push_back(header.as_array()[1].as_string());
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"sequence":7})", R"({"sequence":7})", R"({"sequence":8})"}));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]);
    // The success waited for a refresh.
    EXPECT_GE(homes(), 1u);
}

TEST_F(Messages, ThreadsAndThePagesAfterASequence) {
    std::string thread = "[";
    for (int i = 1; i <= 70; ++i) {
        if (i > 1) thread += ",";
        thread += R"({"id": "m)" + std::to_string(i) + R"(", "sequence": )" + std::to_string(i) +
                  R"(, "senderId": "p1", "text": "t", "createdAt": "2026-01-01T00:00:00Z"})";
    }
    thread += "]";
    model(R"("players": {"p1": {"displayName": "One"}}, "threads": {"p1": )" + thread + "}");
    begin();
    auto pages = [&](Action action) { return std::get<reply::Thread>(*reply_of(act(std::move(action)))); };
    auto after5 = pages(action::ThreadAfter{.player_id = "p1", .after = 5});
    EXPECT_EQ(after5.messages.size(), 60u);
    EXPECT_EQ(after5.messages.front().sequence, 6);
    EXPECT_FALSE(after5.complete);
    EXPECT_FALSE(after5.cursor);
    auto after65 = pages(action::ThreadAfter{.player_id = "p1", .after = 65});
    EXPECT_EQ(after65.messages.size(), 5u);
    EXPECT_TRUE(after65.complete);
    auto first = pages(action::Thread{.player_id = "p1", .cursor = std::nullopt});
    EXPECT_EQ(first.messages.size(), 20u);
    EXPECT_EQ(first.cursor, "o20");
    auto next = pages(action::Thread{.player_id = "p1", .cursor = "o60"});
    EXPECT_EQ(next.messages.size(), 10u);
    EXPECT_FALSE(next.cursor);
    EXPECT_TRUE(next.complete);
    const std::vector<std::string> expected_targets{
        "/v1/social/conversations/p1/messages?after=5&limit=20",
        "/v1/social/conversations/p1/messages?limit=20&cursor=o20",
        "/v1/social/conversations/p1/messages?limit=20&cursor=o40",
    };
    auto all = targets();
    std::erase_if(all, [](const std::string& t) { return !t.starts_with("/v1/social/conversations/p1"); });
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3), expected_targets);

    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 200,
                         "body": "{\"items\": [{\"id\": 5}], \"nextCursor\": \"\"}"})");
    auto bad = pages(action::Thread{.player_id = "p1", .cursor = std::nullopt});
    EXPECT_TRUE(bad.messages.empty());
    EXPECT_FALSE(bad.cursor);
    EXPECT_TRUE(bad.complete);
    EXPECT_EQ(problem_of(act(action::Thread{.player_id = "p1", .cursor = "a\nb"})), Problem::invalid_request);
    EXPECT_EQ(problem_of(act(action::ThreadAfter{.player_id = "p1", .after = -1})), Problem::invalid_request);
    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 200,
                         "body": "{\"items\": [], \"nextCursor\": \"o20\"}"})");
    standin_->script(R"({"path": "/v1/social/conversations/p1/messages", "status": 503, "body": ""})");
    EXPECT_EQ(problem_of(act(action::ThreadAfter{.player_id = "p1", .after = 0})), Problem::unavailable);
}

TEST(OutboxSender, BackOffAndFinishing) {
    std::vector<int> delays;
    for (std::uint32_t n = 0; n < 8; ++n)
        delays.push_back(static_cast<int>(messages::retry_delay(n, 1s, 30s).count() / 1000));
    EXPECT_EQ(delays, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
    EXPECT_EQ(messages::retry_delay(40, 1ms, 1h), 65536ms);

    const std::vector<Outgoing> list{queued("a", "p"), queued("b", "q", SendFailure::refused), queued("c", "p")};
    const messages::Delivery delivered = DirectMessage{};
    auto failing = [](Problem p) { return messages::Delivery(std::unexpected(p)); };
    auto finished = messages::finish_list(list, "a", delivered, false);
    EXPECT_EQ(finished.outbox.size(), 2u);
    EXPECT_FALSE(finished.stop_pass);
    finished = messages::finish_list(list, "a", failing(Problem::unavailable), true);
    EXPECT_EQ(finished.told, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(finished.stop_pass);
    EXPECT_EQ(finished.outbox[2].failure, SendFailure::retryable);
    EXPECT_EQ(finished.outbox[1].failure, SendFailure::refused);
    struct Case {
        Problem problem;
        bool waited;
        std::optional<std::optional<SendFailure>> left;  // none: removed
    };
    for (const auto& c : std::vector<Case>{{Problem::text_not_allowed, true, std::nullopt},
                                           {Problem::text_not_allowed, false, SendFailure::refused},
                                           {Problem::not_found, true, SendFailure::recipient_unavailable},
                                           {Problem::invalid_request, false, SendFailure::refused},
                                           {Problem::forbidden, true, SendFailure::refused}}) {
        finished = messages::finish_list(list, "a", failing(c.problem), c.waited);
        EXPECT_FALSE(finished.stop_pass);
        EXPECT_EQ(finished.told, std::vector<std::string>{"a"});
        const auto at = std::ranges::find_if(finished.outbox, [](const Outgoing& m) { return m.id == "a"; });
        if (!c.left)
            EXPECT_EQ(at, finished.outbox.end());
        else
            EXPECT_EQ(at->failure, *c.left);
    }
}

}  // namespace
}  // namespace vantor::social
