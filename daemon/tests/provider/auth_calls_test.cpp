// The authentication service's sign-in and sign-out calls against the
// platform stand-in over TLS: its error tables from scripted answers, and
// the unscripted service, which refuses a call whose headers, compact sorted
// body or redirect_to are wrong.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <string>

#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "json/value.h"
#include "json/writer.h"
#include "provider/auth_calls.h"
#include "tests/support/platform_standin.h"

namespace vantor {
namespace {

namespace asio = boost::asio;
using auth::account::Problem;

constexpr std::string_view kEmail = "player@vantor.test";
constexpr std::string_view kPassword = "local-player-password";
constexpr std::string_view kKey = "sb_publishable_standin_key_for_local_use_00000";

class AuthCallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        // Drops what the test before left behind, the call log included. Tests that expect an
        // empty log depend on this.
        standin_->reset();
        config_ = config();
    }

    static auth::SignInConfig config(std::optional<std::string> forgot_page = std::nullopt) {
        environment::Endpoints endpoints{standin_->origin(), standin_->origin(),     standin_->website_origin(),
                                         std::string(kKey),  std::move(forgot_page), standin_->ca_bundle()};
        return *auth::SignInConfig::for_endpoints(std::move(endpoints));
    }
    // Parses the whole log anew on each call, with the newest entry last. The result is a
    // snapshot: a test has to call this again after another request to see that request.
    static json::Value log() { return *json::parse_tree(standin_->log()); }
    // Each call hands out a fresh token. The service takes a token once, so calls that must get
    // past the captcha check cannot share one.
    static std::string captcha() { return standin_->captcha_token(); }
    // One scripted answer for the next call to `path`.
    static void answer(std::string_view path, int status, std::string_view body) {
        // The path and status are pasted in as they are, so the path must not need JSON escaping.
        // The body goes through write_string, because it is a JSON string inside the script and
        // often holds quotes itself. For a path P, status 429 and body {}, the script ends in
        // "status":429, the header list and "body":"{}".
        std::string script = R"({"path":")" + std::string(path) + R"(","status":)" + std::to_string(status) +
                             R"(,"headers":[["Content-Type","application/json"]],"body":)";
        json::write_string(script, body);
        standin_->script(script + "}");
    }

    // Runs one coroutine to its end on the test's own thread and returns its result, so tests can
    // call the asynchronous functions like ordinary ones. An exception thrown inside the coroutine
    // comes out of get().
    template <typename T>
    T run(asio::awaitable<T> work) {
        // An io_context that has run out of work is marked stopped, and run_one() then returns at
        // once without doing anything. Without the restart, the second run() in a test would loop
        // forever on a future that never becomes ready.
        io_.restart();
        // The coroutine only makes progress inside run_one(), so the loop must drive the context
        // until the future is ready; calling get() straight away would block this thread for good.
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io_.run_one();
        return future.get();
    }

    asio::io_context io_;
    auth::SignInConfig config_;
    std::shared_ptr<auth::Clock> clock_ = auth::system_clock();
    // Static because SetUpTestSuite and TearDownTestSuite are static and run outside any fixture
    // object. They own the instance: one creates it, the other deletes it.
    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* AuthCallsTest::standin_ = nullptr;

TEST(AuthCallBodies, CompactWithSortedMembers) {
    // The password is the second argument but is written last, since members are sorted by name:
    // email, gotrue_meta_security, password. The quote inside p"w must come out escaped.
    EXPECT_EQ(provider::credentials_body("a@b.c", "p\"w", "t").view(),
              R"({"email":"a@b.c","gotrue_meta_security":{"captcha_token":"t"},"password":"p\"w"})");
    EXPECT_EQ(provider::recover_body("a@b.c", "t").view(),
              R"({"email":"a@b.c","gotrue_meta_security":{"captcha_token":"t"}})");
    // Both arguments are plain text, so swapping them would still compile; the distinct values c
    // and v show which one ends up under which name.
    EXPECT_EQ(provider::pkce_body("c", "v").view(), R"({"auth_code":"c","code_verifier":"v"})");
}

TEST(AuthCallTables, ErrorAnswers) {
    using auth::AuthServiceError;
    // One error answer with the Problem that each of three tables makes of it. Keeping the three
    // side by side shows where the same answer means different things to different calls.
    struct Row {
        AuthServiceError error;
        Problem password, email, pkce;
    };
    // The rows pin which of status and code wins. The password table puts 429 first, while the
    // email table looks at known codes first: 429 with email_exists is rate_limited for one and
    // email_taken for the other. In the pkce column the code makes no difference: 429 and the 5xx
    // rows are unavailable, the rest invalid_response. For passwords, an unlisted code with 400,
    // 401 or 422 falls back to invalid_credentials, but 403 does not.
    const Row rows[] = {
        {{400, "captcha_failed"}, Problem::captcha_failed, Problem::captcha_failed, Problem::invalid_response},
        {{400, "email_not_confirmed"}, Problem::email_not_confirmed, Problem::service_error, Problem::invalid_response},
        {{429, ""}, Problem::rate_limited, Problem::rate_limited, Problem::unavailable},
        {{400, "over_request_rate_limit"}, Problem::rate_limited, Problem::rate_limited, Problem::invalid_response},
        {{400, "over_email_send_rate_limit"},
         Problem::invalid_credentials,
         Problem::rate_limited,
         Problem::invalid_response},
        {{503, ""}, Problem::unavailable, Problem::service_error, Problem::unavailable},
        {{422, "whatever"}, Problem::invalid_credentials, Problem::service_error, Problem::invalid_response},
        {{401, ""}, Problem::invalid_credentials, Problem::service_error, Problem::invalid_response},
        {{403, ""}, Problem::invalid_response, Problem::service_error, Problem::invalid_response},
        {{429, "email_exists"}, Problem::rate_limited, Problem::email_taken, Problem::unavailable},
        {{400, "user_already_exists"}, Problem::invalid_credentials, Problem::email_taken, Problem::invalid_response},
        {{422, "weak_password"}, Problem::invalid_credentials, Problem::weak_password, Problem::invalid_response},
        {{422, "same_password"}, Problem::invalid_credentials, Problem::weak_password, Problem::invalid_response},
        {{422, "signup_disabled"},
         Problem::invalid_credentials,
         Problem::email_sign_up_unavailable,
         Problem::invalid_response},
        {{400, "email_provider_disabled"},
         Problem::invalid_credentials,
         Problem::email_sign_up_unavailable,
         Problem::invalid_response},
        {{400, "validation_failed"}, Problem::invalid_credentials, Problem::invalid_email, Problem::invalid_response},
        {{400, "email_address_invalid"},
         Problem::invalid_credentials,
         Problem::invalid_email,
         Problem::invalid_response},
        // Codes compare byte for byte.
        {{400, "Weak_Password"}, Problem::invalid_credentials, Problem::service_error, Problem::invalid_response},
        {{500, "unexpected_failure"}, Problem::unavailable, Problem::service_error, Problem::unavailable},
    };
    for (const auto& row : rows) {
        // The three expectations below are the same source lines for every row, so the trace is
        // what tells a failing row from the others.
        SCOPED_TRACE(std::to_string(row.error.status) + " " + row.error.code);
        EXPECT_EQ(provider::password_grant_problem(row.error), row.password);
        EXPECT_EQ(provider::account_email_problem(row.error, "sign_up"), row.email);
        EXPECT_EQ(provider::pkce_problem(row.error), row.pkce);
    }
    // This table goes by status alone. Only 401 means an expired session; 403 is an
    // invalid_response like 400 and 404. 500 and 599 are the two ends of the server error range.
    const std::pair<std::uint16_t, Problem> everywhere[] = {
        {401, Problem::session_expired}, {429, Problem::rate_limited},     {500, Problem::unavailable},
        {599, Problem::unavailable},     {400, Problem::invalid_response}, {404, Problem::invalid_response},
        {403, Problem::invalid_response}};
    for (auto [status, problem] : everywhere) EXPECT_EQ(provider::sign_out_everywhere_problem(status), problem);
}

TEST(AuthCallTables, SignUpAnswers) {
    // The time is passed in rather than read inside, so every body below is read against the same
    // instant.
    auto now = std::chrono::steady_clock::now();
    auto outcome = [&](std::string_view body) { return provider::read_sign_up_answer(body, now); };
    // A user id without tokens means that the address still has to be confirmed. The id may stand
    // at the top level or under "user", and both forms give the same outcome.
    EXPECT_TRUE(std::holds_alternative<provider::SignUpConfirmEmail>(*outcome(R"({"id":"u1"})")));
    EXPECT_TRUE(std::holds_alternative<provider::SignUpConfirmEmail>(*outcome(R"({"user":{"id":"u1"}})")));
    // With "user" present, a top-level id is not looked at.
    EXPECT_EQ(outcome(R"({"id":"u1","user":{}})").error(), Problem::invalid_response);
    EXPECT_EQ(outcome(R"({"user":{}})").error(), Problem::invalid_response);
    // The id must be a string; a number is not converted.
    EXPECT_EQ(outcome(R"({"id":7})").error(), Problem::invalid_response);
    EXPECT_EQ(outcome(R"({"access_token":5})").error(), Problem::invalid_response);
    EXPECT_EQ(outcome("not json").error(), Problem::invalid_response);
    // Valid JSON is not enough: the top level must be an object.
    EXPECT_EQ(outcome("[]").error(), Problem::invalid_response);
    // With a full set of tokens the same function reports a signed-in session, and the user id is
    // taken from user.id.
    auto tokens = outcome(
        R"({"access_token":"at","token_type":"bearer","expires_in":3600,"refresh_token":"rt","user":{"id":"s"}})");
    // An ASSERT and not an EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(tokens);
    EXPECT_EQ(std::get<provider::SignUpSignedIn>(*tokens).tokens.user_id, "s");
}

TEST_F(AuthCallsTest, PasswordGrantAgainstTheServiceAndItsScriptedRefusals) {
    auto granted = run(provider::password_grant(config_, kEmail, kPassword, captcha(), *clock_));
    // The problem is printed as its number. The streamed part is evaluated only when the assertion
    // fails, which is when there is an error to read.
    ASSERT_TRUE(granted) << static_cast<int>(granted.error());
    EXPECT_FALSE(granted->access_token.empty());
    auto entry = log().as_array().back();
    // The grant type travels in the query, not in the body.
    EXPECT_EQ(entry.find("query")->as_string(), "grant_type=password");

    EXPECT_EQ(run(provider::password_grant(config_, kEmail, "wrong", captcha(), *clock_)).error(),
              Problem::invalid_credentials);
    // These answers arrive over the wire, so reading the code out of the body is covered too. In
    // the second row "code" is a number and the text under "error" counts instead. A 400 whose
    // body is not JSON is judged by its status and becomes invalid_credentials. The redirect is
    // reported as invalid_response. The last row has status 200 and every token member, but a
    // space in access_token makes the answer unusable.
    const std::tuple<int, std::string_view, Problem> rows[] = {
        {400, R"({"error_code":"captcha_failed"})", Problem::captcha_failed},
        {400, R"({"code":400,"error":"email_not_confirmed"})", Problem::email_not_confirmed},
        {429, "whatever", Problem::rate_limited},
        {422, R"({"error_code":"unknown"})", Problem::invalid_credentials},
        {403, "{}", Problem::invalid_response},
        {503, "{}", Problem::unavailable},
        {400, "not json", Problem::invalid_credentials},
        {302, "", Problem::invalid_response},
        {200, R"({"access_token":"a b","token_type":"bearer","expires_in":60,"refresh_token":"r","user":{"id":"s"}})",
         Problem::invalid_response},
    };
    for (const auto& [status, body, problem] : rows) {
        SCOPED_TRACE(std::string(body));
        answer("/auth/v1/token", status, body);
        EXPECT_EQ(run(provider::password_grant(config_, kEmail, kPassword, captcha(), *clock_)).error(), problem);
    }
}

TEST_F(AuthCallsTest, TheServiceTakesOnlyItsOwnCaptchaTokensAndEachOnce) {
    // Kept in a variable because the same token is needed several times: once to succeed, then to
    // be refused.
    const std::string issued = captcha();
    // A token the service never issued is refused even though the email and password are right.
    EXPECT_EQ(run(provider::password_grant(config_, kEmail, kPassword, "made-up", *clock_)).error(),
              Problem::captcha_failed);
    EXPECT_TRUE(run(provider::password_grant(config_, kEmail, kPassword, issued, *clock_)));
    EXPECT_EQ(run(provider::password_grant(config_, kEmail, kPassword, issued, *clock_)).error(),
              Problem::captcha_failed);
    // A token is spent by a sign-in that fails for another reason.
    const std::string spent = captcha();
    EXPECT_EQ(run(provider::password_grant(config_, kEmail, "wrong", spent, *clock_)).error(),
              Problem::invalid_credentials);
    EXPECT_EQ(run(provider::password_grant(config_, kEmail, kPassword, spent, *clock_)).error(),
              Problem::captcha_failed);
    // Sign-up checks captcha tokens as well.
    EXPECT_EQ(run(provider::sign_up(config_, "new@vantor.test", "a long password", "made-up", *clock_)).error(),
              Problem::captcha_failed);
    // The token was spent by a password grant above and is refused here by a different call, so
    // its single use holds across calls and not per call.
    EXPECT_EQ(run(provider::request_password_reset(config_, kEmail, issued)).error(), Problem::captcha_failed);
}

TEST_F(AuthCallsTest, SignUpSendsItsRedirectAndReadsItsAnswers) {
    auto confirm = run(provider::sign_up(config_, "new@vantor.test", "a long password", captcha(), *clock_));
    ASSERT_TRUE(confirm) << static_cast<int>(confirm.error());
    EXPECT_TRUE(std::holds_alternative<provider::SignUpConfirmEmail>(*confirm));
    auto entry = log().as_array().back();
    EXPECT_EQ(entry.find("path")->as_string(), "/auth/v1/signup");
    // raw_query is compared before percent-decoding, so the escapes themselves are checked: %3A
    // stands for the colon and %2F for each slash of the confirm page's address.
    EXPECT_EQ(entry.find("raw_query")->as_string(), "redirect_to=https%3A%2F%2Fwww.vantor.test%2Fauth%2Fconfirm");
    // The unscripted service refuses this itself, since the address already has an account.
    EXPECT_EQ(run(provider::sign_up(config_, kEmail, "a long password", captcha(), *clock_)).error(),
              Problem::email_taken);

    // Makes the service answer a sign-up with a session instead of asking for confirmation, which
    // gives the other outcome of the same call.
    standin_->call("POST", "/auth/settings", R"({"signup_signs_in":true})");
    auto signed_in = run(provider::sign_up(config_, "other@vantor.test", "a long password", captcha(), *clock_));
    // Switched back before the assertion, because a failing ASSERT leaves the test at once and
    // would skip this line.
    standin_->call("POST", "/auth/settings", R"({"signup_signs_in":false})");
    ASSERT_TRUE(signed_in);
    EXPECT_TRUE(std::holds_alternative<provider::SignUpSignedIn>(*signed_in));

    // For sign-up a known code comes before the status: 429 with email_exists is email_taken. A
    // 500 is service_error here, where the password grant reports server errors as unavailable.
    // The second row carries its code as text under "code" instead of "error_code". In the 200 row
    // the user has no id, so the answer is refused despite its status.
    const std::tuple<int, std::string_view, Problem> rows[] = {
        {422, R"({"error_code":"weak_password"})", Problem::weak_password},
        {400, R"({"code":"user_already_exists"})", Problem::email_taken},
        {429, R"({"error_code":"email_exists"})", Problem::email_taken},
        {500, "{}", Problem::service_error},
        {400, R"({"error_code":"over_request_rate_limit"})", Problem::rate_limited},
        {200, R"({"user":{}})", Problem::invalid_response},
        {302, "", Problem::invalid_response},
    };
    for (const auto& [status, body, problem] : rows) {
        SCOPED_TRACE(std::string(body));
        answer("/auth/v1/signup", status, body);
        EXPECT_EQ(run(provider::sign_up(config_, "x@vantor.test", "a long password", captcha(), *clock_)).error(),
                  problem);
    }
}

TEST_F(AuthCallsTest, ResetMailIsSentOnlyWithoutAForgotPasswordPage) {
    EXPECT_TRUE(run(provider::request_password_reset(config_, kEmail, captcha())));
    auto entry = log().as_array().back();
    // The redirect leads to the reset page, not to the confirm page that sign-up names.
    EXPECT_EQ(entry.find("raw_query")->as_string(),
              "redirect_to=https%3A%2F%2Fwww.vantor.test%2Fauth%2Freset-password");
    answer("/auth/v1/recover", 429, "{}");
    EXPECT_EQ(run(provider::request_password_reset(config_, kEmail, captcha())).error(), Problem::rate_limited);

    // Empties the log, so that the count below covers only the call made with a forgot-password
    // page.
    standin_->reset();
    // The .invalid domain is reserved and never resolves, so this address cannot lead to a real
    // host.
    auto with_page = config("https://example.invalid/auth/forgot-password");
    EXPECT_EQ(run(provider::request_password_reset(with_page, kEmail, captcha())).error(), Problem::unavailable);
    // The call was refused before anything was sent. The captcha token fetched for it does not
    // show up in the log either, so the count is exactly zero.
    EXPECT_EQ(log().as_array().size(), 0u);
}

TEST_F(AuthCallsTest, MissingKeySendsNothing) {
    // Works on a copy, so config_ keeps its key.
    auto keyless = config_;
    keyless.publishable_key.reset();
    EXPECT_EQ(run(provider::password_grant(keyless, kEmail, kPassword, captcha(), *clock_)).error(),
              Problem::unavailable);
    // Revocation reports failure as a plain false, so this line cannot tell a missing key from a
    // refusal by the service. The empty log below makes that distinction.
    EXPECT_FALSE(run(provider::revoke_session(keyless, "at", provider::LogoutScope::local)));
    EXPECT_EQ(log().as_array().size(), 0u);
}

TEST_F(AuthCallsTest, CodeExchangeIsBoundToItsChallenge) {
    // The challenge is the base64url form, without padding, of the verifier's SHA-256 hash. The
    // code is issued for the challenge alone, and the verifier is shown only at the exchange.
    const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // The challenge RFC 7636 gives for that verifier.
    auto code = json::parse_content(standin_->call("POST", "/auth/code",
                                                   R"({"challenge":"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"})"))
                    ->find("code")
                    ->as_string();
    // One extra character changes the hash, so it no longer matches the challenge the code was
    // issued for.
    EXPECT_EQ(run(provider::exchange_pkce_code(config_, code, verifier + "x", *clock_)).error(),
              Problem::invalid_response);
    // Asks for a new code, so that the successful exchange does not depend on what the failed one
    // did to the first.
    code = json::parse_content(
               standin_->call("POST", "/auth/code", R"({"challenge":"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"})"))
               ->find("code")
               ->as_string();
    EXPECT_TRUE(run(provider::exchange_pkce_code(config_, code, verifier, *clock_)));
    // The code has been exchanged by now, but the scripted answer takes the place of the service's
    // own. It shows that a 429 here is unavailable, not rate_limited.
    answer("/auth/v1/token", 429, "{}");
    EXPECT_EQ(run(provider::exchange_pkce_code(config_, code, verifier, *clock_)).error(), Problem::unavailable);
}

TEST_F(AuthCallsTest, RefreshAndRevocation) {
    auto granted = run(provider::password_grant(config_, kEmail, kPassword, captcha(), *clock_));
    ASSERT_TRUE(granted);
    auto renewed =
        run(provider::refresh_session_token(config_, granted->refresh_token.view(), "someone else", *clock_));
    // The service did renew the session; the mismatch with the expected user is found in its
    // answer. The refresh token is spent all the same, which the next call relies on.
    EXPECT_EQ(renewed.error().problem, Problem::identity_changed);
    // The token was used once already.
    renewed = run(provider::refresh_session_token(config_, granted->refresh_token.view(), std::nullopt, *clock_));
    EXPECT_EQ(renewed.error().problem, Problem::session_expired);
    // The error carries the HTTP status beside the problem, here the 400 with which the service
    // refused the used token.
    EXPECT_EQ(renewed.error().status, 400);
    // Throttling and a gateway error must not look like an expired session: both are unavailable,
    // although the token itself may still be good.
    for (int status : {429, 502}) {
        answer("/auth/v1/token", status, "{}");
        renewed = run(provider::refresh_session_token(config_, "rt", std::nullopt, *clock_));
        EXPECT_EQ(renewed.error().problem, Problem::unavailable);
    }

    // The access token from the first grant is still accepted, although its refresh token has been
    // used.
    EXPECT_TRUE(run(provider::revoke_session(config_, granted->access_token.view(), provider::LogoutScope::local)));
    auto entry = log().as_array().back();
    EXPECT_EQ(entry.find("query")->as_string(), "scope=local");
    // The service has ended that session: 401.
    EXPECT_FALSE(run(provider::revoke_session(config_, granted->access_token.view(), provider::LogoutScope::global)));
}

TEST_F(AuthCallsTest, SignOutEverywhereCall) {
    auto granted = run(provider::password_grant(config_, kEmail, kPassword, captcha(), *clock_));
    ASSERT_TRUE(granted);
    // Signing out everywhere takes an account token, not the session's access token, so the test
    // needs two steps: a password grant, then an exchange of its access token.
    auto issued = run(provider::issue_account_token(granted->access_token.view(), config_, *clock_));
    ASSERT_TRUE(issued);
    EXPECT_TRUE(run(provider::sign_out_everywhere_call(config_, issued->access_token.view())));
    // Every account token of the player is gone.
    EXPECT_EQ(run(provider::sign_out_everywhere_call(config_, issued->access_token.view())).error(),
              Problem::session_expired);
    // The statuses match the table in ErrorAnswers, this time sent through the real call. 302 is
    // added: a redirect counts as an invalid answer.
    const std::pair<int, Problem> rows[] = {{429, Problem::rate_limited},
                                            {503, Problem::unavailable},
                                            {404, Problem::invalid_response},
                                            {302, Problem::invalid_response}};
    for (auto [status, problem] : rows) {
        // The scripted answer replaces the service's own token check, so the made-up token below
        // is enough.
        answer("/v1/account/sign-out-everywhere", status, "{}");
        EXPECT_EQ(run(provider::sign_out_everywhere_call(config_, "pt")).error(), problem);
    }
    // Written by hand because answer() always puts in a status, and this script has none. With no
    // status to classify, the call reports unavailable.
    standin_->script(R"({"path":"/v1/account/sign-out-everywhere","drop":true})");
    EXPECT_EQ(run(provider::sign_out_everywhere_call(config_, "pt")).error(), Problem::unavailable);
}

}  // namespace
}  // namespace vantor
