// The store's release check over real TLS against the stand-in, and its
// authorization against a session whose changes the test drives.

#include "auth/release.h"
#include "provider/release.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <functional>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "daemon/tests/library/release_fixtures.h"
#include "json/value.h"
#include "provider/auth_calls.h"
#include "session_store/session_store.h"
#include "tests/support/platform_standin.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::auth {
namespace {

namespace asio = boost::asio;
using library::Platform;
using library::Problem;
using namespace library::fixtures;
using namespace std::chrono_literals;

// Must name the same game as the default arguments of check() and authorize(), or the scripted
// answers would not match the requests.
const std::string kPath = "/v1/store/games/game-1/release";

// Replaces every occurrence. The search resumes after the inserted text, so a replacement that
// contains the searched text is not replaced again. The searched text must not be empty: it would
// match everywhere and the loop would not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A session whose state the tests change directly, between leases or from within one through
// on_lease. It stands in for the account service so that a renewal or a sign-out can be placed at
// an exact point of the authorization.
class FakeSession : public SessionAccess {
public:
    FakeSession(SignInConfig config) : config_(std::move(config)) {}
    // The count goes up first, then the hook runs, and only then is the state checked. A change
    // made by the hook therefore already decides the outcome of the same call.
    asio::awaitable<std::optional<Lease>> lease(std::uint64_t of_generation) override {
        ++leases;
        if (on_lease) on_lease(leases);
        if (!held || of_generation != generation) co_return std::nullopt;
        // A token that expires exactly now counts as expired.
        if (expires_at <= clock_->now()) co_return std::nullopt;
        co_return Lease{json::SecretText(token), expires_at};
    }
    const SignInConfig& config() const override { return config_; }
    Clock& clock() override { return *clock_; }

    bool held = true;
    // Equals the default generation in current_of(), so an untouched session and an untouched
    // CurrentSession belong together.
    std::uint64_t generation = 4;
    std::string token = "pt_first";
    Instant expires_at = std::chrono::steady_clock::now() + 1h;
    // Counts refused leases too, which lets a test show that the session was not consulted at all.
    int leases = 0;
    // Gets the running count, starting at 1 and not reset between authorizations on the same
    // session.
    std::function<void(int)> on_lease;

private:
    SignInConfig config_;
    std::shared_ptr<Clock> clock_ = system_clock();
};

class ReleaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    // Tests compare the number of logged requests with absolute values, so nothing from an earlier
    // test may remain.
    void SetUp() override { standin_->reset(); }

    static SignInConfig config() {
        environment::Endpoints endpoints{standin_->origin(),   standin_->origin(), standin_->origin(), "key", {},
                                         standin_->ca_bundle()};
        return *SignInConfig::for_endpoints(std::move(endpoints));
    }
    static void answer(int status, const std::string& body, int delay_ms = 0, const std::string& path = kPath) {
        json::Object script{{"path", path},
                            {"status", json::Value::from_u64(status)},
                            {"body", body},
                            {"delay_ms", json::Value::from_u64(delay_ms)}};
        standin_->script(json::to_text(json::Value(std::move(script))));
    }
    static json::Value log() { return *json::parse_tree(standin_->log()); }

    // Drives io_ on the test's own thread until this one piece of work is done. Other work on io_,
    // such as timers and detached coroutines, advances only while a call like this is stepping it,
    // and may still be pending on return.
    template <typename T>
    T run(asio::awaitable<T> work) {
        // An io_context that ran out of work stays stopped, and run_one would then return at once
        // without running anything. Without the restart a second call could spin forever.
        io_.restart();
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(0s) != std::future_status::ready) io_.run_one();
        // Also rethrows an exception that left the coroutine, so it surfaces in the test.
        return future.get();
    }

    // Calls the store check directly with a fixed token. The session only lends its configuration
    // and clock here; no lease is taken. The ten seconds are a generous limit that the tests using
    // this helper are not meant to reach.
    provider::ReleaseAnswer check(FakeSession& session, Platform platform,
                                  std::optional<std::string_view> release = std::nullopt,
                                  std::string_view game = "game-1") {
        return run(provider::check_desktop_release(session.config(), game, "pt_token", platform, release,
                                                   session.clock(), session.clock().now() + 10s));
    }

    // Runs the whole authorization, which leases from the session before and after asking the
    // store. The platform is always windows_amd64.
    std::expected<library::Offer, Problem> authorize(FakeSession& session, std::optional<std::string_view> release,
                                                     CurrentSession& current, std::string_view game = "game-1") {
        return run(session_for_player(game, release, nullptr, Platform::windows_amd64, session, current));
    }

    // Subscribes to the given watch, so publishing true on it tells the authorization that this
    // session is over, whatever the FakeSession itself would still lease. Passing another
    // generation gives a CurrentSession that the fake refuses.
    CurrentSession current_of(runtime::Watch<bool>& ended, std::uint64_t generation = 4) {
        return CurrentSession{"usr_player", host::SessionGate("Player"), ended.subscribe(), generation};
    }

    asio::io_context io_;
    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* ReleaseTest::standin_ = nullptr;

// The problem, or -1 for an offer and -2 for timed out, so that failures show which.
int problem_of(const provider::ReleaseAnswer& answer) {
    if (const auto* p = std::get_if<Problem>(&answer)) return static_cast<int>(*p);
    return std::holds_alternative<library::Offer>(answer) ? -1 : -2;
}
// Lets the expected side of a comparison be an int as well, so a mismatch prints two plain
// numbers.
int problem_of(Problem problem) { return static_cast<int>(problem); }

// Pins the request as the store sees it. The platform value is split in two, so windows_amd64
// becomes platform=windows and architecture=amd64, and releaseId appears only when a release was
// asked for.
TEST_F(ReleaseTest, QueryAndHeaders) {
    FakeSession session(config());
    answer(200, offered_answer());
    auto offered = check(session, Platform::windows_amd64);
    EXPECT_TRUE(std::holds_alternative<library::Offer>(offered));
    answer(404, R"({"error":{"code":"release_unavailable"}})");
    EXPECT_EQ(problem_of(check(session, Platform::macos_arm64, "r1")), problem_of(Problem::release_unavailable));

    auto entries = log().as_array();
    // Fatal on purpose, since the lines below index both entries. They are in request order:
    // Windows first, then macOS.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("method")->as_string(), "GET");
    EXPECT_EQ(entries[0].find("path")->as_string(), kPath);
    EXPECT_EQ(entries[0].find("query")->as_string(), "platform=windows&architecture=amd64&includeArtifact=true");
    EXPECT_EQ(entries[1].find("query")->as_string(),
              "platform=macos&architecture=arm64&includeArtifact=true&releaseId=r1");
    // Indexing a missing header yields an empty string, which fails the comparisons below. Absence
    // is checked with count instead, because indexing would insert the name.
    std::map<std::string, std::string> headers;
    for (const auto& pair : entries[0].find("headers")->as_array())
        headers[pair.as_array()[0].as_string()] = pair.as_array()[1].as_string();
    EXPECT_EQ(headers["Authorization"], "Bearer pt_token");
    EXPECT_EQ(headers["Accept"], "application/json");
    EXPECT_EQ(headers["Cache-Control"], "no-store");
    EXPECT_EQ(headers.count("Idempotency-Key"), 0u);
    EXPECT_EQ(headers.count("X-Vantor-Platform"), 0u);
    EXPECT_EQ(entries[0].find("body_hex")->as_string(), "");
}

TEST_F(ReleaseTest, TheStandInsReleaseEndpoint) {
    FakeSession session(config());
    // Unknown account token: 401.
    EXPECT_EQ(problem_of(check(session, Platform::windows_amd64)), problem_of(Problem::sign_in_required));
    // The account token must be the one that check() sends, otherwise the answer stays 401.
    json::Object set{{"game", "game-1"}, {"offer", offered_answer()}, {"account_token", "pt_token"}};
    standin_->call("POST", "/store/release", json::to_text(json::Value(std::move(set))));
    EXPECT_TRUE(std::holds_alternative<library::Offer>(check(session, Platform::windows_amd64)));
    // The offer covers neither another platform nor another game, and both are reported as the
    // same problem.
    EXPECT_EQ(problem_of(check(session, Platform::macos_arm64)), problem_of(Problem::release_unavailable));
    EXPECT_EQ(problem_of(check(session, Platform::windows_amd64, std::nullopt, "game-2")),
              problem_of(Problem::release_unavailable));
}

// Tests the mapping from a refused answer to a problem as a plain function, without a connection.
// The platform is an input because the same 404 code gives intel_mac_unavailable on macos_amd64
// and architecture_unavailable on macos_arm64.
TEST(ReleaseProblems, StatusAndCodeTable) {
    struct Case {
        std::uint16_t status;
        std::string body;
        Platform platform;
        Problem expected;
    };
    // Puts the code into the text unescaped, so error("busy") gives {"error":{"code":"busy"}}.
    // Codes with quotes or backslashes would need escaping.
    auto error = [](std::string code) { return R"({"error":{"code":")" + code + R"("}})"; };
    // app_update_required wins over the status, as the 500 and 404 rows show. Otherwise the status
    // picks the group and the code refines it, compared with exact case: 403 with not_entitled is
    // not_owned, with Not_Entitled it is account_restricted. A body that is not JSON, or a code
    // that is not a string, falls back to the status alone.
    const Case cases[] = {
        {500, error("app_update_required"), Platform::windows_amd64, Problem::app_update_required},
        {404, error("app_update_required"), Platform::windows_amd64, Problem::app_update_required},
        {400, error("whatever"), Platform::windows_amd64, Problem::invalid_release},
        {401, "", Platform::windows_amd64, Problem::sign_in_required},
        {403, error("not_entitled"), Platform::windows_amd64, Problem::not_owned},
        {403, "", Platform::windows_amd64, Problem::account_restricted},
        {403, error("Not_Entitled"), Platform::windows_amd64, Problem::account_restricted},
        {404, error("platform_unavailable"), Platform::windows_amd64, Problem::platform_unavailable},
        {404, error("architecture_unavailable"), Platform::macos_amd64, Problem::intel_mac_unavailable},
        {404, error("architecture_unavailable"), Platform::macos_arm64, Problem::architecture_unavailable},
        {404, "not json", Platform::windows_amd64, Problem::release_unavailable},
        {409, error("desktop_access_review_pending"), Platform::windows_amd64, Problem::desktop_access_review_pending},
        {409, error("other"), Platform::windows_amd64, Problem::release_changed},
        {201, offered_answer(), Platform::windows_amd64, Problem::delivery_unavailable},
        {402, "", Platform::windows_amd64, Problem::delivery_unavailable},
        {410, "", Platform::windows_amd64, Problem::delivery_unavailable},
        {503, error("busy"), Platform::windows_amd64, Problem::delivery_unavailable},
        {404, R"({"error":{"code":7}})", Platform::windows_amd64, Problem::release_unavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(provider::release_problem(c.status, c.body, c.platform), c.expected) << c.status << c.body;
}

// Sends some of the same cases through a real request, then adds those that only exist there:
// redirects, body size, and input refused before sending.
TEST_F(ReleaseTest, AnswersTheStoreGives) {
    FakeSession session(config());
    // Even a well-formed offer is refused unless the status is 200.
    answer(201, offered_answer());
    EXPECT_EQ(problem_of(check(session, Platform::windows_amd64)), problem_of(Problem::delivery_unavailable));
    answer(200, R"({"storeDownload":1})");
    EXPECT_EQ(problem_of(check(session, Platform::windows_amd64)), problem_of(Problem::invalid_release));
    answer(500, R"({"error":{"code":"app_update_required"}})");
    EXPECT_EQ(problem_of(check(session, Platform::windows_amd64)), problem_of(Problem::app_update_required));
    answer(404, R"({"error":{"code":"architecture_unavailable"}})");
    EXPECT_EQ(problem_of(check(session, Platform::macos_amd64)), problem_of(Problem::intel_mac_unavailable));
    // Written by hand because answer() has no way to add headers. The redirect is reported as a
    // problem instead of leading to an offer.
    standin_->script(R"({"path": ")" + kPath + R"(", "status": 302, "headers": [["Location", "/x"]]})");
    EXPECT_EQ(problem_of(check(session, Platform::windows_amd64)), problem_of(Problem::delivery_unavailable));
    // One byte more than 128 KiB. The result differs from the invalid_release that the small
    // malformed body got above, so the size itself is what is refused.
    standin_->script(R"({"path": ")" + kPath + R"(", "status": 200, "body_size": 131073})");
    EXPECT_EQ(problem_of(check(session, Platform::windows_amd64)), problem_of(Problem::delivery_unavailable));
    // An id that would change the path is refused before anything is sent.
    standin_->reset();
    // In turn these would add a path segment, climb out of the path, put a space in it, leave the
    // segment empty, and start a query.
    for (std::string_view game : {"a/b", "..", "game 1", "", "g?x=1"})
        EXPECT_EQ(problem_of(check(session, Platform::windows_amd64, std::nullopt, game)),
                  problem_of(Problem::invalid_release));
    // A token that cannot go into a header, a base address that does not parse.
    EXPECT_EQ(problem_of(run(provider::check_desktop_release(session.config(), "game-1", "pt\r\nX-Evil: 1",
                                                             Platform::windows_amd64, std::nullopt, session.clock(),
                                                             session.clock().now() + 10s))),
              problem_of(Problem::invalid_release));
    auto unparsable = config();
    // Only this origin is broken; the rest of the configuration stays usable, so the refusal comes
    // from the address.
    unparsable.api_origin = "not a url";
    EXPECT_EQ(
        problem_of(run(provider::check_desktop_release(unparsable, "game-1", "pt", Platform::windows_amd64,
                                                       std::nullopt, session.clock(), session.clock().now() + 10s))),
        problem_of(Problem::invalid_release));
    EXPECT_EQ(log().as_array().size(), 0u);
}

// The reply comes after 3 s and the deadline after 300 ms. The bound of 2 s lies between them, so
// the test passes only if the check stops waiting, with room for a slow machine.
TEST_F(ReleaseTest, DeadlineEndsTheCheck) {
    FakeSession session(config());
    answer(200, offered_answer(), 3000);
    const auto start = std::chrono::steady_clock::now();
    auto answer = run(provider::check_desktop_release(session.config(), "game-1", "pt", Platform::windows_amd64,
                                                      std::nullopt, session.clock(), session.clock().now() + 300ms));
    // Running out of time is its own alternative of the answer, not one of the Problem values.
    EXPECT_TRUE(std::holds_alternative<provider::ReleaseTimedOut>(answer));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Checks whether an offer that the store did give fits what was asked for. Each row has its own
// body and release id, and a row without an expected problem must be accepted.
TEST_F(ReleaseTest, OfferScopes) {
    FakeSession session(config());
    runtime::Watch<bool> ended(false);
    struct Case {
        const char* what;
        std::string body;
        std::optional<std::string_view> release;
        std::optional<Problem> expected;
    };
    // A public receipt is accepted only without a release id. A private one needs its own id:
    // rel_1 passes, while rel_9 or no id fails. The awaiting-review row asks for rel_1 on a public
    // receipt, which alone would be invalid_release, so it shows that the review is checked before
    // the scope.
    const Case cases[] = {
        {"public receipt without release id", acquired_answer(), std::nullopt, std::nullopt},
        {"public receipt with release id", acquired_answer(), "rel_1", Problem::invalid_release},
        {"private receipt with its id",
         replaced(acquired_answer(), R"("audience":"public")", R"("audience":"private")"), "rel_1", std::nullopt},
        {"private receipt with another id",
         replaced(acquired_answer(), R"("audience":"public")", R"("audience":"private")"), "rel_9",
         Problem::invalid_release},
        {"private receipt without id", replaced(acquired_answer(), R"("audience":"public")", R"("audience":"private")"),
         std::nullopt, Problem::invalid_release},
        {"runtime sandbox with release id", program_answer(), "rel_2", Problem::release_unavailable},
        {"offered download", offered_answer(), std::nullopt, std::nullopt},
        {"offered download with release id", offered_answer(), "rel_1", Problem::invalid_release},
        {"offered download awaiting review", offered_answer(R"("trusted")"), std::nullopt,
         Problem::desktop_access_review_pending},
        {"receipt awaiting review before its scope", acquired_answer(R"(,"runtimeSandbox":"trusted")"), "rel_1",
         Problem::desktop_access_review_pending},
        {"another game's offer", offered_answer(), std::nullopt, Problem::invalid_release},
    };
    for (const auto& c : cases) {
        std::string body = c.body;
        // This row is picked out by its description, so the two texts must stay the same. The body
        // then speaks of game-2 while the request still asks for game-1.
        if (std::string_view(c.what) == "another game's offer") body = replaced(body, "game-1", "game-2");
        answer(200, body);
        auto current = current_of(ended);
        auto result = authorize(session, c.release, current);
        // The error is read only when the expectation has failed, because the streamed message is
        // not evaluated otherwise. Reading it from a result that holds an offer would be
        // undefined.
        if (c.expected)
            EXPECT_EQ(result, std::unexpected(*c.expected)) << c.what;
        else
            EXPECT_TRUE(result) << c.what << " " << static_cast<int>(result.error());
    }
}

// Goes through the points at which a session can turn out to be missing, renewed or replaced
// around a store check.
TEST_F(ReleaseTest, SessionChanges) {
    runtime::Watch<bool> ended(false);
    {
        // No session, or one of another generation: nothing is asked.
        FakeSession session(config());
        session.held = false;
        auto current = current_of(ended);
        EXPECT_EQ(authorize(session, std::nullopt, current), std::unexpected(Problem::sign_in_required));
        session.held = true;
        // The session holds generation 4, so a caller from generation 3 is refused although a
        // session exists.
        auto old = current_of(ended, 3);
        EXPECT_EQ(authorize(session, std::nullopt, old), std::unexpected(Problem::sign_in_required));
        EXPECT_EQ(log().as_array().size(), 0u);
        // A bad game id is refused before the session is looked at.
        const int before = session.leases;
        // The game id and the release id are both validated first, which the unchanged lease count
        // below confirms.
        EXPECT_EQ(authorize(session, std::nullopt, current, "game/1"), std::unexpected(Problem::invalid_release));
        EXPECT_EQ(authorize(session, "rel 1", current), std::unexpected(Problem::invalid_release));
        EXPECT_EQ(session.leases, before);
    }
    {
        // Renewed between the two looks (same generation, new token): accepted.
        FakeSession session(config());
        // The second lease is the look after the store has answered. The token is then pt_second
        // instead of pt_first, and only the generation has to match.
        session.on_lease = [&session](int n) {
            if (n == 2) session.token = "pt_second";
        };
        answer(200, acquired_answer());
        auto current = current_of(ended);
        EXPECT_TRUE(authorize(session, std::nullopt, current));
        // Signed out and in again meanwhile: refused.
        session.on_lease = [&session](int n) {
            // The count carries on from the first authorization, which used leases 1 and 2. Lease
            // 3 is the look before the request and 4 the one after it, where generation 5 no
            // longer matches the 4 asked for.
            if (n == 4) session.generation = 5;
        };
        answer(200, acquired_answer());
        EXPECT_EQ(authorize(session, std::nullopt, current), std::unexpected(Problem::sign_in_required));
    }
    {
        // Already ended before the call.
        runtime::Watch<bool> gone(false);
        FakeSession session(config());
        auto current = current_of(gone);
        // The fake would still lease its token, so the refusal can only come from the ended watch.
        gone.publish(true);
        EXPECT_EQ(authorize(session, std::nullopt, current), std::unexpected(Problem::sign_in_required));
    }
}

// The session stays leasable throughout; only the watch changes, 200 ms into a reply that takes 5
// s. Finishing within 2 s shows that the open request is abandoned instead of awaited.
TEST_F(ReleaseTest, SignOutDuringTheCheckEndsItAtOnce) {
    FakeSession session(config());
    runtime::Watch<bool> ended(false);
    answer(200, acquired_answer(), 5000);
    auto current = current_of(ended);
    // It has to be on io_, the context that run() steps, so that it can fire while the
    // authorization is waiting.
    asio::steady_timer timer(io_, 200ms);
    timer.async_wait([&](auto) { ended.publish(true); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(authorize(session, std::nullopt, current), std::unexpected(Problem::sign_in_required));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(ReleaseTest, TokenRunningOutDuringTheCheck) {
    FakeSession session(config());
    // Long enough for the first lease to succeed, yet far shorter than the 3 s reply. The expiry
    // therefore falls inside the request and must end it as sign_in_required, not as a timeout.
    session.expires_at = std::chrono::steady_clock::now() + 300ms;
    runtime::Watch<bool> ended(false);
    answer(200, acquired_answer(), 3000);
    auto current = current_of(ended);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(authorize(session, std::nullopt, current), std::unexpected(Problem::sign_in_required));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// The account session service itself, signed in at the stand-in with the
// test account's password, as the authorization's session.
class SignedInReleaseTest : public ReleaseTest {
protected:
    // The environment has to be in place before the service is created, so that its files go to
    // this test's temporary directory and no session bus is found. A failed assertion here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        ReleaseTest::SetUp();
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        environment::Endpoints endpoints{standin_->origin(),
                                         standin_->origin(),
                                         standin_->origin(),
                                         "sb_publishable_standin_key_for_local_use_00000",
                                         {},
                                         standin_->ca_bundle()};
        service_ = AuthService::create_with(
            std::make_shared<const SignInConfig>(*SignInConfig::for_endpoints(std::move(endpoints))),
            std::make_shared<const session_store::SecureSessionStore>("release-test"), system_clock());
        // Returns once the sign-in task has been started, not when it is done, so io_ has to be
        // driven further until the service reports a session.
        ASSERT_TRUE(run(sign_in(service_)));
        ASSERT_TRUE(testing::run_until(io_, [&] { return service_->signed_in(); }));
        // No account token is set for this offer, unlike in the endpoint test above, because the
        // token comes from the real sign-in.
        json::Object set{{"game", "game-1"}, {"offer", acquired_answer()}};
        standin_->call("POST", "/store/release", json::to_text(json::Value(std::move(set))));
    }
    void TearDown() override {
        // Stopping needs io_ to be driven, so it comes before the service is released. A test may
        // already have stopped the service itself, so stop must bear a second call.
        if (service_) run(service_->stop());
        service_.reset();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(name);
    }
    // Begins an attempt and starts its task with the password grant.
    static asio::awaitable<bool> sign_in(std::shared_ptr<AuthService> service) {
        // Yields nothing when no attempt could be begun, and the sign-in then reports false.
        auto begun = co_await service->begin_sign_in_attempt();
        if (!begun) co_return false;
        // The grant is a lazy coroutine: calling it here sends nothing, and its body runs only
        // when the task awaits it. Both coroutines take the shared pointer by value, which keeps
        // the service alive in their frames.
        co_await service->start_sign_in_task(std::move(*begun), grant(service));
        co_return true;
    }
    static asio::awaitable<std::expected<AuthTokens, account::Problem>> grant(std::shared_ptr<AuthService> service) {
        // A local of the coroutine, so the text lives on while the request below is awaited.
        const std::string captcha = standin_->captcha_token();
        co_return co_await provider::password_grant(service->config(), "player@vantor.test", "local-player-password",
                                                    captcha, service->clock());
    }
    // Hides the base fixture's helper of the same name and uses the real service as the session.
    std::expected<library::Offer, Problem> authorize(CurrentSession& current) {
        return run(session_for_player("game-1", std::nullopt, nullptr, Platform::windows_amd64, *service_, current));
    }

    testing::TempDir home_;
    std::shared_ptr<AuthService> service_;
};

// Follows the token from the sign-in to the header the store received, then checks that it can no
// longer be leased once the session is over.
TEST_F(SignedInReleaseTest, TheSessionsOwnTokenIsLeased) {
    auto current = run(service_->current_session());
    ASSERT_TRUE(current);
    auto offer = authorize(*current);
    EXPECT_TRUE(offer) << static_cast<int>(offer.error());
    // The store saw the account token the session holds, not the service's.
    auto entries = log().as_array();
    // Guards the back() below, which needs at least one entry. The last one is the release request
    // just made.
    ASSERT_FALSE(entries.empty());
    const auto& headers = entries.back().find("headers")->as_array();
    std::string bearer;
    for (const auto& header : headers)
        if (header.as_array()[0].as_string() == "Authorization") bearer = header.as_array()[1].as_string();
    // Leased again after the authorization, for comparison with the header that was sent.
    auto lease = run(service_->lease(current->generation));
    ASSERT_TRUE(lease);
    EXPECT_EQ(bearer, "Bearer " + std::string(lease->account_token.view()));
    EXPECT_GT(lease->expires_at, service_->clock().now());

    // Another generation gets nothing; nor does anyone once the session ends.
    EXPECT_FALSE(run(service_->lease(current->generation + 1)));
    // The current session obtained before the logout is used again below and must not bring access
    // back.
    ASSERT_TRUE(run(service_->handle_logout()));
    EXPECT_FALSE(run(service_->lease(current->generation)));
    EXPECT_EQ(authorize(*current), std::unexpected(Problem::sign_in_required));
}

// The same timing as with the fake session, but the end now comes from a real logout, so it also
// covers the way the service announces it.
TEST_F(SignedInReleaseTest, SignOutDuringTheCheckEndsItAtOnce) {
    auto current = run(service_->current_session());
    ASSERT_TRUE(current);
    answer(200, acquired_answer(), 5000);
    // A lambda cannot capture a member by name, and the copy keeps the service alive for as long
    // as the detached coroutine runs.
    auto service = service_;
    asio::co_spawn(
        io_,
        [service]() -> asio::awaitable<void> {
            // Takes the executor it was spawned on, so the wait and the logout are interleaved
            // with the authorization on io_.
            asio::steady_timer timer(co_await asio::this_coro::executor, 200ms);
            co_await timer.async_wait(asio::use_awaitable);
            co_await service->handle_logout();
        },
        asio::detached);
    const auto start = std::chrono::steady_clock::now();
    // The logout may still be unfinished when this returns; the run() in TearDown then steps it
    // further.
    EXPECT_EQ(authorize(*current), std::unexpected(Problem::sign_in_required));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(SignedInReleaseTest, ShutDownServiceLeasesNothing) {
    auto current = run(service_->current_session());
    ASSERT_TRUE(current);
    // The session object from before the stop still carries its generation, so the refusals below
    // come from the stopped service and not from a mismatch.
    run(service_->stop());
    EXPECT_FALSE(run(service_->lease(current->generation)));
    EXPECT_EQ(authorize(*current), std::unexpected(Problem::sign_in_required));
}

}  // namespace
}  // namespace vantor::auth
