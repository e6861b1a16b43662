#pragma once

// The account service of the player-session tests: real, signed in on the
// platform stand-in over TLS, on a clock the test moves; and the same with
// the run time on a thread of its own, as a launch job calls into it.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <list>
#include <stdexcept>
#include <thread>

#include "auth/auth.h"
#include "auth/game/player_session.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "daemon/tests/clock/manual_clock.h"
#include "game/spawn_gate.h"
#include "json/value.h"
#include "library/records.h"
#include "provider/tokens.h"
#include "session_store/session_store.h"
#include "tests/support/platform_standin.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::auth::game {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using Cancel = runtime::Watch<bool>;

const std::string kPath = "/v1/games/game_1/player-state";

// One scripted answer of the stand-in (tests/platform/session_answers.py).
struct Answer {
    std::uint16_t status = 200;
    std::optional<std::string> content_type = "application/protobuf";
    std::optional<std::string> cache_control = "no-store";
    std::string body_hex = "0801";
    int delay_ms = 0;
};

std::vector<std::uint8_t> bytes_of(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

class PlayerSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        standin_->reset();
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        environment::Endpoints endpoints{standin_->origin(), standin_->origin(), standin_->origin(),
                                         std::nullopt,       std::nullopt,       standin_->ca_bundle()};
        auto config = SignInConfig::for_endpoints(std::move(endpoints));
        ASSERT_TRUE(config);
        service_ = AuthService::create_with(std::make_shared<const SignInConfig>(std::move(*config)),
                                            std::make_shared<const session_store::SecureSessionStore>(store_), clock_);
    }
    void TearDown() override {
        service_.reset();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Runs the run time on this thread until `work` has ended.
    template <typename T>
    T run(asio::awaitable<T> work) {
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(0s) != std::future_status::ready) step();
        return future.get();
    }
    void step() {
        if (io_.stopped()) io_.restart();
        io_.run_one_for(10ms);
    }
    // Starts a call; the test then drives it with step().
    std::shared_ptr<std::optional<std::expected<SessionResponse, FailureKind>>> start(const PlayerSession& session,
                                                                                      SessionRequest request) {
        auto result = std::make_shared<std::optional<std::expected<SessionResponse, FailureKind>>>();
        asio::co_spawn(io_, send(session, std::move(request)), [result](std::exception_ptr e, auto value) {
            if (e) std::rethrow_exception(e);
            *result = std::move(value);
        });
        return result;
    }
    template <typename Done>
    void step_until(Done done) {
        ASSERT_TRUE(testing::run_until(io_, done));
    }

    SignedInAccount account(std::chrono::seconds lasts) {
        return SignedInAccount{
            .account_token = json::SecretText("pt_game_token"),
            .auth_access_token = json::SecretText("at_auth"),
            .auth_expires_at = clock_->now() + 3600s,
            .stored = Stored{json::SecretText("rt_usr_player"), "subject", "usr_player"},
            .user_id = "usr_player",
            .display_name = "Player",
            .handle = "",
            .account_expires_at = clock_->now() + lasts,
        };
    }
    CurrentSession sign_in(std::chrono::seconds lasts = 3600s) {
        // The attempt's generation; 0 when none could begin.
        auto generation = run([](AuthService& s) -> asio::awaitable<std::uint64_t> {
            auto begun = co_await s.begin_sign_in_attempt();
            co_return begun ? begun->generation : 0;
        }(*service_));
        EXPECT_NE(generation, 0u);
        EXPECT_TRUE(run(service_->install_session(account(lasts), generation)));
        return run(service_->current_session()).value();
    }
    void sign_out(std::uint64_t generation) {
        run(service_->end_session(AccountTokenFailure{account::Problem::cancelled, {}, {}}, generation));
    }
    PlayerSession player(const CurrentSession& current, std::optional<Cancel::Receiver> cancel = std::nullopt) {
        return PlayerSession{io_.get_executor(), current.gate, cancel.value_or(current.ended),
                             current.generation, "rel_1",      "build_1",
                             "game_1",           service_,     {}};
    }
    static SessionRequest request(std::uint32_t deadline_ms = 20000) {
        return SessionRequest{.body = std::nullopt,
                              .method = "GET",
                              .path = kPath,
                              .headers = {},
                              .idempotency_key = std::nullopt,
                              .response_limit = 131072,
                              .deadline_ms = deadline_ms};
    }

    static void answer(const Answer& a, const std::string& path = kPath) {
        json::Object spec{{"path", path},
                          {"status", json::Value::from_u64(a.status)},
                          {"content_type", a.content_type ? json::Value(*a.content_type) : json::Value(nullptr)},
                          {"cache_control", a.cache_control ? json::Value(*a.cache_control) : json::Value(nullptr)},
                          {"body_hex", a.body_hex},
                          {"delay_ms", json::Value::from_u64(static_cast<std::uint64_t>(a.delay_ms))}};
        standin_->call("POST", "/session/answer", json::to_text(json::Value(std::move(spec))));
    }
    static json::Array calls() { return json::parse_tree(standin_->call("GET", "/session/log", ""))->as_array(); }
    static bool completed(const json::Value& call) { return call.find("completed")->as_bool(); }

    testing::TempDir home_;
    session_store::SecureSessionStore store_{session_store::storage_key("production", "/data/player-session")};
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    asio::io_context io_;
    std::shared_ptr<AuthService> service_;
    inline static testing::PlatformStandIn* standin_ = nullptr;
};

// ---- The spawn gate: the run time on a thread of its own, the gate called
// from the test's thread as the launch job calls it ----

class SpawnGateTest : public PlayerSessionTest {
protected:
    void SetUp() override {
        PlayerSessionTest::SetUp();
        current_ = sign_in();
        runtime_ = std::thread([this] { io_.run(); });
    }
    void TearDown() override {
        work_.reset();
        runtime_.join();
        PlayerSessionTest::TearDown();
    }
    // Runs `work` on the run time's thread and waits for it.
    template <typename T>
    T on_runtime(asio::awaitable<T> work) {
        return asio::co_spawn(io_, std::move(work), asio::use_future).get();
    }
    std::optional<library::Problem> spawn(std::move_only_function<bool()> start, std::stop_token stop = {},
                                          std::optional<std::uint64_t> generation = std::nullopt) {
        return vantor::game::spawn_under_session(service_, generation.value_or(current_->generation),
                                                 io_.get_executor(), std::move(stop), std::move(start));
    }

    std::optional<CurrentSession> current_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::thread runtime_;
};

}  // namespace vantor::auth::game
