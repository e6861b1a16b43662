// A launched game's player session against the platform stand-in over TLS,
// with a real account service on a clock the test moves: the authorized
// send and the answers it takes, its deadline, the session ending or changing
// while a call is out, the launch's cancel signal, the checked send, and the
// spawn gate with the run time on a thread of its own.

#include "daemon/tests/auth/game/session_fixture.h"

#include <gtest/gtest.h>

namespace vantor::auth::game {
namespace {

TEST_F(PlayerSessionTest, SendsWithTheSessionsTokenAndTheRequestsParts) {
    auto current = sign_in();
    auto session = player(current);
    answer({.status = 201, .cache_control = std::nullopt, .body_hex = "0a03616263"});
    auto post = request();
    post.method = "POST";
    post.body = std::vector<std::uint8_t>{0x08, 0x2a};
    post.headers = identity_headers(session);
    post.idempotency_key = "idem_1";
    auto sent = run(send(session, std::move(post)));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 201);
    EXPECT_EQ(sent->body, bytes_of("0a03616263"));
    EXPECT_FALSE(sent->no_store);

    auto log = calls();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find("method")->as_string(), "POST");
    EXPECT_EQ(log[0].find("authorization")->as_string(), "Bearer pt_game_token");
    EXPECT_EQ(log[0].find("idempotency_key")->as_string(), "idem_1");
    EXPECT_EQ(log[0].find("content_type")->as_string(), "application/protobuf");
    EXPECT_EQ(log[0].find("body_hex")->as_string(), "082a");
    std::map<std::string, std::string> headers;
    for (const auto& pair : log[0].find("headers")->as_array())
        headers[pair.as_array()[0].as_string()] = pair.as_array()[1].as_string();
    EXPECT_EQ(headers["Accept"], "application/protobuf");
    EXPECT_EQ(headers["X-Vantor-Platform"], "windows");
    EXPECT_EQ(headers["X-Vantor-Release-ID"], "rel_1");
    EXPECT_EQ(headers["X-Vantor-Build-ID"], "build_1");

    // Without a body: no content type; identity known in part: its headers only.
    session.release_id.reset();
    EXPECT_EQ(identity_headers(session), (std::vector<std::pair<std::string, std::string>>{
                                             {"X-Vantor-Platform", "windows"}, {"X-Vantor-Build-ID", "build_1"}}));
    answer({});
    ASSERT_TRUE(run(send(session, request())));
    EXPECT_TRUE(calls()[1].find("content_type")->is_null());
}

TEST_F(PlayerSessionTest, TakesOnlyExactProtocolBufferAnswersWithinTheLimit) {
    struct Case {
        Answer answer;
        std::uint64_t limit;
        std::optional<FailureKind> failure;  // nothing: answered
    } cases[] = {
        {{}, 131072, std::nullopt},
        {{.status = 503, .cache_control = std::nullopt}, 131072, std::nullopt},  // the status is not judged here
        {{.content_type = "application/protobuf; x"}, 131072, kInvalid},
        {{.content_type = "Application/protobuf"}, 131072, kInvalid},
        {{.content_type = "application/json"}, 131072, kInvalid},
        {{.content_type = std::nullopt}, 131072, kInvalid},
        {{.body_hex = "0102030405"}, 4, kInvalid},
        {{.body_hex = "01020304"}, 4, std::nullopt},
    };
    auto current = sign_in();
    auto session = player(current);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.content_type.value_or("(none)") + " " + c.answer.body_hex);
        answer(c.answer);
        auto call = request();
        call.response_limit = c.limit;
        auto sent = run(send(session, std::move(call)));
        ASSERT_EQ(sent.has_value(), !c.failure.has_value());
        if (sent) {
            EXPECT_EQ(sent->status, c.answer.status);
            EXPECT_EQ(sent->body, bytes_of(c.answer.body_hex));
            EXPECT_EQ(sent->no_store, c.answer.cache_control.has_value());
        } else {
            EXPECT_EQ(sent.error(), *c.failure);
        }
    }
    // A request that cannot be formed is invalid, and not sent.
    standin_->reset();
    auto bad = request();
    bad.method = "GE T";
    EXPECT_EQ(run(send(session, std::move(bad))).error(), kInvalid);
    EXPECT_TRUE(calls().empty());
}

TEST_F(PlayerSessionTest, CheckedSendTakesOnlyASuccessMarkedNoStore) {
    struct Case {
        Answer answer;
        std::optional<FailureKind> failure;
        std::uint16_t status;
    } cases[] = {
        {{.cache_control = "max-age=0, NO-STORE"}, std::nullopt, 200},
        {{.status = 204, .cache_control = " no-store ", .body_hex = ""}, std::nullopt, 204},
        {{.cache_control = std::nullopt}, kUnavailable, 200},
        {{.cache_control = "no-store=1"}, kUnavailable, 200},
        {{.cache_control = "private"}, kUnavailable, 200},
        {{.status = 401}, kUnavailable, 401},
        {{.status = 503}, kUnavailable, 503},
        {{.content_type = "application/protobuf; x"}, kInvalid, 0},
    };
    auto current = sign_in();
    auto session = player(current);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer.status) + " " + c.answer.cache_control.value_or("(none)"));
        answer(c.answer);
        auto checked = run(send_checked(session, request()));
        EXPECT_EQ(checked.status, c.status);
        ASSERT_EQ(checked.body.has_value(), !c.failure.has_value());
        if (checked.body)
            EXPECT_EQ(*checked.body, bytes_of(c.answer.body_hex));
        else
            EXPECT_EQ(checked.body.error(), *c.failure);
    }
}

TEST_F(PlayerSessionTest, NothingIsSentWithoutAUsableSessionOrOnceCancelled) {
    enum class Before { signed_out, other_generation, gate_closed, token_expired, cancelled, cancel_gone, stopped };
    for (auto before : {Before::signed_out, Before::other_generation, Before::gate_closed, Before::token_expired,
                        Before::cancelled, Before::cancel_gone, Before::stopped}) {
        SCOPED_TRACE(static_cast<int>(before));
        standin_->reset();
        answer({});
        auto current = sign_in(10s);
        auto cancel = std::make_unique<Cancel>(false);
        auto session = player(current, cancel->subscribe());
        switch (before) {
        case Before::signed_out: sign_out(current.generation); break;
        case Before::other_generation: session.generation += 1; break;
        case Before::gate_closed: current.gate.close(); break;
        case Before::token_expired: clock_->advance(10s); break;
        case Before::cancelled: cancel->publish(true); break;
        case Before::cancel_gone: cancel.reset(); break;
        case Before::stopped: run(service_->stop()); break;
        }
        EXPECT_EQ(run(send(session, request())).error(), kUnavailable);
        EXPECT_TRUE(calls().empty());
        if (before != Before::signed_out && before != Before::stopped) sign_out(current.generation);
    }
}

TEST_F(PlayerSessionTest, TheDeadlineIsTheBudgetOrTheTokensExpiryIfEarlier) {
    struct Case {
        std::chrono::seconds token_lasts;
        std::uint32_t deadline_ms;
        std::chrono::nanoseconds waited;
    } cases[] = {
        {2s, 20000, 2s},
        {3600s, 3000, 3s},
        {3600s, 1500, 1500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deadline_ms);
        standin_->reset();
        answer({.delay_ms = 30000});
        auto current = sign_in(c.token_lasts);
        auto session = player(current);
        auto result = start(session, request(c.deadline_ms));
        step_until([&] { return !clock_->sleeping().empty(); });
        EXPECT_EQ(clock_->sleeping(), (std::vector<std::chrono::nanoseconds>{c.waited}));
        step_until([&] { return calls().size() == 1; });
        clock_->advance(c.waited - 1ms);
        // The deadline looked again and sleeps on.
        step_until([&] { return clock_->caught_up(); });
        testing::run_ready(io_);
        EXPECT_EQ(clock_->sleeping(), (std::vector<std::chrono::nanoseconds>{c.waited}));
        EXPECT_FALSE(*result);
        clock_->advance(1ms);
        step_until([&] { return result->has_value(); });
        EXPECT_EQ((*result)->error(), kUnavailable);
        EXPECT_FALSE(completed(calls()[0]));
        sign_out(current.generation);
    }
}

TEST_F(PlayerSessionTest, AnAnswerArrivingAfterTheSessionEndedOrChangedIsDropped) {
    // The launch's own cancel signal stays quiet, so the answer arrives and
    // the second check drops it.
    enum class Change { signed_out, new_generation, gate_closed };
    for (auto change : {Change::signed_out, Change::new_generation, Change::gate_closed}) {
        SCOPED_TRACE(static_cast<int>(change));
        standin_->reset();
        answer({.delay_ms = 300});
        auto current = sign_in();
        Cancel cancel(false);
        auto session = player(current, cancel.subscribe());
        auto result = start(session, request());
        step_until([&] { return calls().size() == 1; });
        std::uint64_t last = current.generation;
        switch (change) {
        case Change::signed_out: sign_out(current.generation); break;
        case Change::new_generation:
            sign_out(current.generation);
            last = sign_in().generation;
            ASSERT_NE(last, current.generation);
            break;
        case Change::gate_closed: current.gate.close(); break;
        }
        step_until([&] { return result->has_value(); });
        EXPECT_EQ((*result)->error(), kUnavailable);
        EXPECT_TRUE(completed(calls()[0]));
        sign_out(last);
    }
}

TEST_F(PlayerSessionTest, SigningOutEndsACallAtOnceThroughTheSessionsSignal) {
    answer({.delay_ms = 30000});
    auto current = sign_in();
    auto session = player(current);
    auto result = start(session, request());
    step_until([&] { return calls().size() == 1; });
    sign_out(current.generation);
    step_until([&] { return result->has_value(); });
    EXPECT_EQ((*result)->error(), kUnavailable);
    EXPECT_FALSE(completed(calls()[0]));
}

TEST_F(PlayerSessionTest, AnyChangeOfTheCancelSignalEndsTheCall) {
    enum class Signal { set, set_false, sender_gone };
    for (auto signal : {Signal::set, Signal::set_false, Signal::sender_gone}) {
        SCOPED_TRACE(static_cast<int>(signal));
        standin_->reset();
        answer({.delay_ms = 30000});
        auto current = sign_in();
        auto cancel = std::make_unique<Cancel>(false);
        auto session = player(current, cancel->subscribe());
        auto result = start(session, request());
        step_until([&] { return calls().size() == 1; });
        // Nothing left to run: the call waits for the answer.
        testing::run_ready(io_);
        EXPECT_FALSE(*result);
        switch (signal) {
        case Signal::set: cancel->publish(true); break;
        case Signal::set_false: cancel->publish(false); break;
        case Signal::sender_gone: cancel.reset(); break;
        }
        step_until([&] { return result->has_value(); });
        EXPECT_EQ((*result)->error(), kUnavailable);
        EXPECT_FALSE(completed(calls()[0]));
        // A later call takes a fresh receiver: the value it sees is not a change.
        if (signal == Signal::set_false) {
            answer({});
            EXPECT_TRUE(run(send(player(current, cancel->subscribe()), request())));
        }
        sign_out(current.generation);
    }
}

TEST_F(SpawnGateTest, StartsOnlyUnderAUsableSessionWithoutAStop) {
    using library::Problem;
    std::stop_source stopped;
    stopped.request_stop();
    struct Case {
        const char* name;
        std::optional<std::uint64_t> generation;
        std::stop_token stop;
        int start;  // 1 true, 0 false, -1 throws
        std::optional<Problem> expected;
        bool started;
    } cases[] = {
        {"usable", std::nullopt, {}, 1, std::nullopt, true},
        {"other generation", current_->generation + 1, {}, 1, Problem::sign_in_required, false},
        {"stop requested", std::nullopt, stopped.get_token(), 1, Problem::cancelled, false},
        {"start failed", std::nullopt, {}, 0, Problem::launch_failed, true},
        {"start threw", std::nullopt, {}, -1, Problem::launch_failed, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool started = false;
        auto outcome = spawn(
            [&] {
                started = true;
                if (c.start < 0) throw std::runtime_error("no process");
                return c.start == 1;
            },
            c.stop, c.generation);
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(started, c.started);
    }
    // Signed out: not started.
    on_runtime(service_->end_session(AccountTokenFailure{account::Problem::cancelled, {}, {}}, current_->generation));
    bool started = false;
    EXPECT_EQ(spawn([&] { return started = true; }), Problem::sign_in_required);
    EXPECT_FALSE(started);
}

TEST_F(SpawnGateTest, TheStartHoldsTheSessionLock) {
    std::atomic<bool> signed_out{false};
    bool signed_out_during_start = true;
    auto outcome = spawn([&] {
        asio::co_spawn(
            io_, service_->end_session(AccountTokenFailure{account::Problem::cancelled, {}, {}}, current_->generation),
            [&](std::exception_ptr) { signed_out = true; });
        // Long enough for the sign-out to finish, were it not held up.
        std::this_thread::sleep_for(300ms);
        signed_out_during_start = signed_out.load();
        return true;
    });
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_FALSE(signed_out_during_start);
    // Released when the gate returned: the sign-out then goes through.
    EXPECT_FALSE(on_runtime(service_->session_still_current(current_->generation)));
    for (int i = 0; i < 1000 && !signed_out; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(signed_out.load());
}

}  // namespace
}  // namespace vantor::auth::game
