// The account session's flows on a clock the test moves: installing and
// ending a session, a failed clearing that blocks sign-in, the password
// attempt with its deadline, a locked keyring and the back-off while the
// service is down, and sign-out.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <utility>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "daemon/tests/clock/manual_clock.h"
#include "json/value.h"
#include "provider/tokens.h"
#include "session_store/session_store.h"
#include "tests/support/loopback_port.h"
#include "tests/support/platform_standin.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using auth::AccountStatus;
using auth::account::Problem;

class SessionFlowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override {
        service_.reset();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "VANTOR_TEST_KEYRING_LOCK"}) ::unsetenv(name);
    }

    // Nothing listens on the default origin: every call is "unavailable".
    auth::AuthService& service(std::string origin = "https://127.0.0.1:9", std::string ca = "") {
        environment::Endpoints endpoints{
            origin, origin, origin, std::string("sb_publishable_standin_key_for_local_use_00000"), std::nullopt, ca};
        auto config = auth::SignInConfig::for_endpoints(endpoints);
        EXPECT_TRUE(config);
        service_ =
            auth::AuthService::create_with(std::make_shared<const auth::SignInConfig>(std::move(*config)),
                                           std::make_shared<const session_store::SecureSessionStore>(store_), clock_);
        return *service_;
    }

    template <typename T>
    T run(asio::awaitable<T> work) {
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(0s) != std::future_status::ready) step(10ms);
        return future.get();
    }
    // A run time out of work stops; the next piece of work needs it again.
    void step(std::chrono::milliseconds span) {
        if (io_.stopped()) io_.restart();
        io_.run_one_for(span);
    }
    // Runs the background tasks until `done` holds, 10 s at most.
    template <typename Done>
    bool settle(Done done) {
        return testing::run_until(io_, done);
    }
    // Until what the clock's last advance woke has gone on and nothing is
    // left to run: what the moment set off has happened.
    bool caught_up() {
        const bool woken = settle([&] { return clock_->caught_up(); });
        testing::run_ready(io_);
        return woken;
    }
    bool sleeping_for(std::chrono::nanoseconds d) { return std::ranges::count(clock_->sleeping(), d) > 0; }
    // Runs until a sleep other than `except` is under way.
    std::chrono::nanoseconds next_sleep(std::chrono::nanoseconds except = 60s) {
        for (int i = 0; i < 500; ++i) {
            for (auto d : clock_->sleeping())
                if (d != except) return d;
            step(10ms);
        }
        return 0ns;
    }

    const auth::Account& snapshot() { return service_->snapshot(); }

    // A sign-in attempt begun: its generation.
    std::expected<std::uint64_t, Problem> begin() {
        return run([](auth::AuthService& s) -> asio::awaitable<std::expected<std::uint64_t, Problem>> {
            auto begun = co_await s.begin_sign_in_attempt();
            if (!begun) co_return std::unexpected(begun.error());
            co_return begun->generation;
        }(*service_));
    }

    auth::SignedInAccount account(std::string user_id, std::chrono::seconds lasts = 3600s) {
        return auth::SignedInAccount{
            .account_token = json::SecretText("pt_account"),
            .auth_access_token = json::SecretText("at_auth"),
            .auth_expires_at = clock_->now() + 3600s,
            .stored = auth::Stored{json::SecretText("rt_" + user_id), "subject", user_id},
            .user_id = user_id,
            .display_name = "Player " + user_id,
            .handle = "",
            .account_expires_at = clock_->now() + lasts,
        };
    }
    std::optional<auth::Stored> stored() {
        auto loaded = session_store::load(store_);
        EXPECT_TRUE(loaded.has_value());
        return loaded ? std::move(*loaded) : std::nullopt;
    }
    std::filesystem::path file() { return session_store::session_file_path(store_.key()).value(); }

    testing::TempDir home_;
    session_store::SecureSessionStore store_{session_store::storage_key("production", "/data/flows")};
    std::shared_ptr<auth::ManualClock> clock_ = std::make_shared<auth::ManualClock>();
    asio::io_context io_;
    std::shared_ptr<auth::AuthService> service_;
};

TEST_F(SessionFlowsTest, InstallAndEndRules) {
    auto& account_service = service();
    auto begun = begin();
    ASSERT_TRUE(begun);
    EXPECT_EQ(snapshot().status, AccountStatus::signing_in);
    std::uint64_t g = *begun;

    // A token already run out is refused before anything is stored.
    auto expired = run(account_service.install_session(account("usr_alpha", 0s), g));
    EXPECT_EQ(expired.error().problem, Problem::session_expired);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(snapshot().status, AccountStatus::signing_in);
    EXPECT_EQ(run(account_service.install_session(account("usr_alpha"), g + 1)).error().problem, Problem::cancelled);
    // An identity the gate refuses.
    EXPECT_EQ(run(account_service.install_session(account("player"), g)).error().problem, Problem::invalid_response);

    ASSERT_TRUE(run(account_service.install_session(account("usr_alpha"), g)));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_in);
    EXPECT_EQ(snapshot().player->user_id, "usr_alpha");
    EXPECT_EQ(stored()->refresh_token.view(), "rt_usr_alpha");
    auto current = run(account_service.current_session());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->generation, g);

    // Renewed for the same player: the gate, and the player's games, stay.
    auto revision = snapshot().revision;
    ASSERT_TRUE(run(account_service.install_session(account("usr_alpha"), g)));
    EXPECT_FALSE(current->gate.is_closed());
    EXPECT_EQ(snapshot().revision, revision);
    // Another player while one is held: nothing changes.
    EXPECT_EQ(run(account_service.install_session(account("usr_beta"), g)).error().problem, Problem::identity_changed);
    EXPECT_EQ(snapshot().player->user_id, "usr_alpha");
    EXPECT_EQ(stored()->user_id, "usr_alpha");

    // Once the account token ran out, no session is handed out; after a
    // renewal, the same one again.
    ASSERT_TRUE(run(account_service.install_session(account("usr_alpha", 10s), g)));
    clock_->advance(11s);
    EXPECT_FALSE(run(account_service.current_session()));
    ASSERT_TRUE(run(account_service.install_session(account("usr_alpha"), g)));
    auto again = run(account_service.current_session());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->generation, g);
    EXPECT_EQ(again->user_id, "usr_alpha");

    // An overtaken flow's failure is dropped.
    run(account_service.end_session(auth::AccountTokenFailure{Problem::invalid_response, {}, {}}, g + 5));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_in);

    revision = snapshot().revision;
    run(account_service.end_session(auth::AccountTokenFailure{Problem::account_closed, {}, "2026-03-01T10:30:45Z"}, g));
    EXPECT_EQ(snapshot().status, AccountStatus::error);
    EXPECT_EQ(snapshot().problem, Problem::account_closed);
    EXPECT_EQ(snapshot().delete_after, "2026-03-01T10:30:45Z");
    EXPECT_FALSE(snapshot().player);
    EXPECT_EQ(snapshot().revision, revision + 1);
    EXPECT_TRUE(current->gate.is_closed());
    EXPECT_TRUE(current->ended.has_changed());
    // Cleared, not deleted.
    EXPECT_TRUE(std::filesystem::exists(file()));
    EXPECT_FALSE(stored());
}

TEST_F(SessionFlowsTest, KeptCredentialsAndShutdown) {
    auto& account_service = service();
    for (Problem kept : {Problem::keychain_locked, Problem::app_update_required}) {
        auto begun = begin();
        ASSERT_TRUE(begun);
        ASSERT_TRUE(run(account_service.install_session(account("usr_alpha"), *begun)));
        run(account_service.end_session(auth::AccountTokenFailure{kept, {}, {}}, *begun));
        EXPECT_EQ(snapshot().status, AccountStatus::error);
        EXPECT_EQ(snapshot().problem, kept);
        EXPECT_EQ(stored()->refresh_token.view(), "rt_usr_alpha");
    }
    auto begun = begin();
    ASSERT_TRUE(run(account_service.install_session(account("usr_alpha"), *begun)));
    auto revision = snapshot().revision;
    run(account_service.stop());
    EXPECT_FALSE(run(account_service.current_session()));
    EXPECT_EQ(snapshot().revision, revision);
    EXPECT_EQ(stored()->refresh_token.view(), "rt_usr_alpha");
    EXPECT_EQ(begin().error(), Problem::busy);
}

TEST_F(SessionFlowsTest, FailedClearingBlocksSignInUntilASignOutClears) {
    auto& account_service = service();
    auto begun = begin();
    ASSERT_TRUE(run(account_service.install_session(account("usr_alpha"), *begun)));
    // The file's place taken by a folder: it can be neither read nor replaced.
    std::filesystem::remove(file());
    std::filesystem::create_directory(file());
    run(account_service.end_session(auth::AccountTokenFailure{Problem::invalid_response, {}, {}}, *begun));
    EXPECT_EQ(snapshot().status, AccountStatus::sign_out_failed);
    EXPECT_EQ(snapshot().problem, Problem::secure_storage);
    EXPECT_FALSE(run(account_service.can_begin_sign_in()));
    EXPECT_EQ(begin().error(), Problem::busy);
    EXPECT_EQ(run(account_service.handle_password_begin()).error(), Problem::busy);

    // A sign-out that cannot clear either fails the same way.
    EXPECT_EQ(run(account_service.handle_logout()).error(), Problem::secure_storage);
    EXPECT_EQ(snapshot().status, AccountStatus::sign_out_failed);

    std::filesystem::remove(file());
    ASSERT_TRUE(run(account_service.handle_logout()));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_out);
    EXPECT_FALSE(snapshot().problem);
    EXPECT_TRUE(run(account_service.can_begin_sign_in()));
    EXPECT_TRUE(run(account_service.handle_password_begin()));
}

TEST_F(SessionFlowsTest, PasswordAttemptRules) {
    auto& account_service = service();
    auto attempt = run(account_service.handle_password_begin());
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->bytes[6] >> 4, 4);
    EXPECT_EQ(attempt->bytes[8] & 0xC0, 0x80);
    EXPECT_EQ(snapshot().status, AccountStatus::signing_in);
    EXPECT_EQ(run(account_service.handle_password_begin()).error(), Problem::busy);

    const auth::CaptchaToken captcha{json::SecretText("captcha")};
    const json::SecretText password("a long password");
    auto revision = snapshot().revision;
    auth::Uuid other = *attempt;
    other.bytes[0] ^= 1;
    EXPECT_EQ(run(account_service.handle_password_sign_in("player@vantor.test", password, captcha, other)).error(),
              Problem::cancelled);
    run(account_service.handle_password_cancel(other));
    EXPECT_EQ(snapshot().revision, revision);

    // Refused before anything is sent; the attempt is used up.
    const json::SecretText too_long(std::string(73, 'p'));
    EXPECT_EQ(run(account_service.handle_password_sign_in("player@vantor.test", too_long, captcha, *attempt)).error(),
              Problem::invalid_credentials);
    EXPECT_EQ(snapshot().status, AccountStatus::error);
    EXPECT_EQ(snapshot().problem, Problem::invalid_credentials);
    EXPECT_EQ(run(account_service.handle_sign_up("player@vantor.test", password, captcha, *attempt)).error(),
              Problem::cancelled);

    attempt = run(account_service.handle_password_begin());
    EXPECT_EQ(run(account_service.handle_sign_up("@vantor.test", password, captcha, *attempt)).error(),
              Problem::invalid_email);
    EXPECT_EQ(snapshot().problem, Problem::invalid_email);
    attempt = run(account_service.handle_password_begin());
    EXPECT_EQ(
        run(account_service.handle_sign_up("a@vantor.test", json::SecretText("short"), captcha, *attempt)).error(),
        Problem::weak_password);

    attempt = run(account_service.handle_password_begin());
    run(account_service.handle_password_cancel(*attempt));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_out);
    EXPECT_FALSE(snapshot().problem);
}

TEST_F(SessionFlowsTest, AttemptDeadlineOnBothClocks) {
    auto& account_service = service();
    const auth::CaptchaToken captcha{json::SecretText("captcha")};
    const json::SecretText password("a long password");

    // The watchdog ends the attempt 300 s after it began.
    auto attempt = run(account_service.handle_password_begin());
    ASSERT_GT(next_sleep(), 0ns);
    clock_->advance(299s);
    ASSERT_TRUE(caught_up());
    EXPECT_TRUE(sleeping_for(1s));  // the watchdog sleeps out the last second
    EXPECT_EQ(snapshot().status, AccountStatus::signing_in);
    clock_->advance(1s);
    EXPECT_TRUE(settle([&] { return snapshot().status == AccountStatus::signed_out; }));
    EXPECT_EQ(run(account_service.handle_password_sign_in("player@vantor.test", password, captcha, *attempt)).error(),
              Problem::cancelled);

    // Asleep past the deadline: a claim before the watchdog looks times out.
    attempt = run(account_service.handle_password_begin());
    clock_->suspend(301s);
    EXPECT_EQ(run(account_service.handle_password_sign_in("player@vantor.test", password, captcha, *attempt)).error(),
              Problem::timed_out);
    EXPECT_EQ(snapshot().status, AccountStatus::signed_out);

    // A sign-in that completes after the deadline is not installed.
    attempt = run(account_service.handle_password_begin());
    clock_->suspend(301s);
    // Generations so far: the first attempt (1), the watchdog's taking (2),
    // the second attempt (3), its timed-out claim (4), this attempt (5).
    EXPECT_EQ(run(account_service.install_session(account("usr_alpha"), 5)).error().problem, Problem::timed_out);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SessionFlowsTest, LockedKeyringIsWaitedOutThenTheServiceDownBacksOff) {
    auth::Stored seeded{json::SecretText("rt_seeded"), "subject", "usr_alpha"};
    ASSERT_TRUE(session_store::save(store_, &seeded));
    auto lock = home_.path() / "keyring-locked";
    { std::ofstream(lock) << ""; }
    ::setenv("VANTOR_TEST_KEYRING_LOCK", lock.c_str(), 1);

    auto& account_service = service();
    run(account_service.handle_account_watch());
    EXPECT_EQ(next_sleep(), 2s);
    EXPECT_EQ(snapshot().status, AccountStatus::restoring);
    EXPECT_EQ(snapshot().problem, Problem::keychain_locked);
    // Retried every 2 s, published once.
    auto revision = snapshot().revision;
    for (int i = 0; i < 3; ++i) {
        clock_->advance(2s);
        EXPECT_EQ(next_sleep(), 2s);
    }
    EXPECT_EQ(snapshot().revision, revision);

    // Unlocked: the restore goes to a service that is down.
    std::filesystem::remove(lock);
    clock_->advance(2s);
    std::vector<std::int64_t> waits;
    for (int i = 0; i < 10; ++i) {
        auto wait = next_sleep();
        waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
        EXPECT_EQ(snapshot().status, AccountStatus::restoring);
        EXPECT_EQ(snapshot().problem, Problem::unavailable);
        // The token is back in the file after each failed grant.
        EXPECT_EQ(stored()->refresh_token.view(), "rt_seeded");
        clock_->advance(wait);
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{2, 4, 8, 16, 32, 64, 128, 256, 300, 300}));

    // Sign-out during a back-off sleep: the restore stops and publishes
    // nothing more.
    next_sleep();
    ASSERT_TRUE(run(account_service.handle_logout()));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_out);
    EXPECT_EQ(snapshot().problem, Problem::remote_sign_out);
    EXPECT_FALSE(stored());
    revision = snapshot().revision;
    clock_->advance(600s);
    ASSERT_TRUE(caught_up());
    EXPECT_EQ(snapshot().revision, revision);
}

TEST_F(SessionFlowsTest, SignUpConfirmedAfterTheDeadlineTimesOut) {
    testing::PlatformStandIn standin;
    standin.script(R"({"path":"/auth/v1/signup","status":200,"body":"{\"id\":\"u1\"}","delay_ms":600})");
    auto& account_service = service(standin.origin(), standin.ca_bundle());
    auto attempt = run(account_service.handle_password_begin());
    ASSERT_TRUE(attempt);
    const auth::CaptchaToken captcha{json::SecretText("captcha")};
    const json::SecretText password("a long password");
    auto answered = asio::co_spawn(
        io_,
        [&]() -> asio::awaitable<std::expected<auth::SignUpOutcome, Problem>> {
            co_return co_await account_service.handle_sign_up("new@vantor.test", password, captcha, *attempt);
        },
        asio::use_future);
    // The computer sleeps past the deadline while the service answers.
    ASSERT_TRUE(settle([&] { return standin.log().find("/auth/v1/signup") != std::string::npos; }));
    clock_->suspend(301s);
    while (answered.wait_for(0s) != std::future_status::ready) step(10ms);
    EXPECT_EQ(answered.get().error(), Problem::timed_out);
    EXPECT_EQ(snapshot().status, AccountStatus::signed_out);
    EXPECT_FALSE(snapshot().problem);
}

TEST_F(SessionFlowsTest, SignOutRenewsAnAccessTokenAboutToRunOut) {
    testing::PlatformStandIn standin;
    standin.call("POST", "/auth/settings", R"({"auth_expires_in":65})");
    auto& account_service = service(standin.origin(), standin.ca_bundle());
    auto attempt = run(account_service.handle_password_begin());
    ASSERT_TRUE(attempt);
    const auth::CaptchaToken captcha{json::SecretText(standin.captcha_token())};
    ASSERT_TRUE(run(account_service.handle_password_sign_in(
        "player@vantor.test", json::SecretText("local-player-password"), captcha, *attempt)));
    for (int i = 0; i < 500 && snapshot().status != AccountStatus::signed_in; ++i) step(10ms);
    ASSERT_EQ(snapshot().status, AccountStatus::signed_in);

    // 7 s left on the authentication service's token: renewed, then revoked.
    clock_->advance(58s);
    ASSERT_TRUE(caught_up());
    standin.reset();
    ASSERT_TRUE(run(account_service.handle_logout()));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_out);
    EXPECT_FALSE(snapshot().problem);
    auto log = json::parse_content(standin.log()).value();
    std::vector<std::string> calls;
    for (const auto& entry : log.as_array())
        calls.push_back(entry.find("path")->as_string() + "?" + entry.find("query")->as_string());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"/auth/v1/token?grant_type=refresh_token", "/auth/v1/logout?scope=local"}));
    EXPECT_NE(standin.call("GET", "/auth/state", "").find(R"("logouts": ["local"])"), std::string::npos);
}

// The port of the listener that an authorise address returns to.
int callback_port(const std::string& url) {
    const std::string mark = "127.0.0.1%3A";
    auto at = url.find(mark);
    return at == std::string::npos ? -1 : std::stoi(url.substr(at + mark.size()));
}

TEST_F(SessionFlowsTest, BrowserAttemptTimesOutAndCancels) {
    auto& account_service = service();
    auto started = run(account_service.handle_auth_begin(auth::SignInProvider::google));
    ASSERT_TRUE(started);
    EXPECT_EQ(snapshot().status, AccountStatus::signing_in);
    const int port = callback_port(started->url);
    // The task's wait has begun once its 300 s sleep is under way.
    ASSERT_GT(next_sleep(), 0ns);
    ASSERT_TRUE(testing::loopback_port_open(port));
    EXPECT_EQ(run(account_service.handle_auth_begin(auth::SignInProvider::apple)).error(), Problem::busy);

    // A stale number changes nothing; the wait runs out after 300 s.
    run(account_service.handle_cancel(started->attempt + 1));
    EXPECT_EQ(snapshot().status, AccountStatus::signing_in);
    clock_->advance(299s);
    ASSERT_TRUE(caught_up());
    EXPECT_TRUE(sleeping_for(1s));  // the wait sleeps out the last second
    EXPECT_EQ(snapshot().status, AccountStatus::signing_in);
    clock_->advance(1s);
    for (int i = 0; i < 500 && snapshot().status == AccountStatus::signing_in; ++i) step(10ms);
    EXPECT_EQ(snapshot().status, AccountStatus::error);
    EXPECT_EQ(snapshot().problem, Problem::timed_out);
    EXPECT_FALSE(testing::loopback_port_open(port));

    // A cancel without a number ends the attempt under way.
    auto again = run(account_service.handle_auth_begin(auth::SignInProvider::apple));
    ASSERT_TRUE(again);
    EXPECT_GT(again->attempt, started->attempt);
    EXPECT_EQ(again->url.find("prompt="), std::string::npos);
    run(account_service.handle_cancel(std::nullopt));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_out);
    EXPECT_FALSE(snapshot().problem);
    EXPECT_TRUE(settle([&] { return !testing::loopback_port_open(callback_port(again->url)); }));
}

#if defined(VANTOR_PLATFORM_OVERRIDE)
// curl's exit status for a request to the host: 7 when the connection is
// refused.
std::string curl_status(const std::string& host) {
    return testing::shell_output("curl -s -o /dev/null --max-time 5 http://" + host + "/?state=x; echo $?");
}

TEST_F(SessionFlowsTest, BrowserAttemptOvertakenWhileItsListenerIsPreparedIsCancelled) {
    // Between the listener's preparation and the lock: a sign-out, or a
    // sign-out and a newer attempt. The first attempt answers "cancelled",
    // publishes nothing of its own and closes its port.
    for (bool newer_attempt : {false, true}) {
        SCOPED_TRACE(newer_attempt ? "sign-out and a newer attempt" : "sign-out");
        auto& account_service = service();
        std::string first_host;
        std::uint64_t revision_after = 0;
        std::optional<std::expected<auth::BrowserSignInStart, Problem>> newer;
        bool fired = false;
        account_service.set_listener_ready_hook_for_test([&](std::string host) -> asio::awaitable<void> {
            if (std::exchange(fired, true)) co_return;
            first_host = host;
            EXPECT_TRUE(testing::loopback_port_open(std::stoi(host.substr(host.find(':') + 1))));
            EXPECT_TRUE(co_await service_->handle_logout());
            if (newer_attempt) newer = co_await service_->handle_auth_begin(auth::SignInProvider::google);
            revision_after = snapshot().revision;
        });
        auto first = run(account_service.handle_auth_begin(auth::SignInProvider::apple));
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error(), Problem::cancelled);
        // Once its port is closed, the first attempt has nothing more to do.
        ASSERT_FALSE(first_host.empty());
        const int first_port = std::stoi(first_host.substr(first_host.find(':') + 1));
        EXPECT_TRUE(settle([&] { return !testing::loopback_port_open(first_port); }));
        testing::run_ready(io_);
        EXPECT_EQ(snapshot().revision, revision_after);
        EXPECT_EQ(snapshot().status, newer_attempt ? AccountStatus::signing_in : AccountStatus::signed_out);
        EXPECT_FALSE(snapshot().problem);
        EXPECT_EQ(curl_status(first_host), "7");
        if (newer_attempt) {
            // The newer attempt stands and listens.
            ASSERT_TRUE(newer && *newer);
            EXPECT_GT((*newer)->attempt, 0u);
            EXPECT_TRUE(testing::loopback_port_open(callback_port((*newer)->url)));
            run(account_service.handle_cancel(std::nullopt));
            EXPECT_TRUE(settle([&] { return !testing::loopback_port_open(callback_port((*newer)->url)); }));
        }
    }
}
#endif

TEST_F(SessionFlowsTest, BrowserCancelLeavesASignedInPlayer) {
    auto& account_service = service();
    auto started = run(account_service.handle_auth_begin(auth::SignInProvider::google));
    ASSERT_TRUE(started);
    // The session arrives (as the task would install it), then a late cancel.
    ASSERT_TRUE(run(account_service.install_session(account("usr_alpha"), started->attempt)));
    run(account_service.handle_cancel(started->attempt));
    run(account_service.handle_cancel(std::nullopt));
    EXPECT_EQ(snapshot().status, AccountStatus::signed_in);
    auto current = run(account_service.current_session());
    ASSERT_TRUE(current);
    EXPECT_TRUE(run(account_service.lease(current->generation)));
}

TEST_F(SessionFlowsTest, BrowserSignInWithoutAPublishableKey) {
    environment::Endpoints endpoints{"https://127.0.0.1:9", "https://127.0.0.1:9", "https://127.0.0.1:9",
                                     std::nullopt,          std::nullopt,          ""};
    service_ = auth::AuthService::create_with(
        std::make_shared<const auth::SignInConfig>(*auth::SignInConfig::for_endpoints(endpoints)),
        std::make_shared<const session_store::SecureSessionStore>(store_), clock_);
    auto started = run(service_->handle_auth_begin(auth::SignInProvider::google));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), Problem::unavailable);
    EXPECT_EQ(snapshot().status, AccountStatus::error);
    EXPECT_EQ(snapshot().problem, Problem::unavailable);
}

}  // namespace
}  // namespace vantor
