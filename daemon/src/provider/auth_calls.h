#pragma once

// The authentication service's calls of the sign-in flows: the password
// grant, e-mail sign-up, the password-reset mail, the exchange of a browser
// sign-in's code, and the revocation of a session. Each gives its result or
// one account problem, mapped from the service's error answers by a fixed
// table per call. Secrets are sent as given and never logged.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "provider/tokens.h"

namespace vantor::provider {

using auth::AuthTokens;

// A sign-up either signs the player in at once or waits for the address to
// be confirmed.
struct SignUpSignedIn {
    AuthTokens tokens;
};
struct SignUpConfirmEmail {};
using SignUpOutcome = std::variant<SignUpSignedIn, SignUpConfirmEmail>;

enum class LogoutScope : std::uint8_t { local, global };

// The request bodies, compact with their members sorted. They hold the
// password and the CAPTCHA answer: wiped when dropped.
json::SecretText credentials_body(std::string_view email, std::string_view password, std::string_view captcha_token);
json::SecretText recover_body(std::string_view email, std::string_view captcha_token);
json::SecretText pkce_body(std::string_view code, std::string_view verifier);

// The tables of the calls' error answers.
account::Problem password_grant_problem(const auth::AuthServiceError& error);
account::Problem pkce_problem(const auth::AuthServiceError& error);
// Sign-up and reset: mapped, then logged as "account_email_refused".
account::Problem account_email_problem(const auth::AuthServiceError& error, std::string_view operation);
// Logs "account_email_unanswered": the call got no usable answer.
void log_account_email_unanswered(std::string_view operation, account::Problem problem);
// A sign-up's 2xx body: tokens when it has "access_token", else a
// confirmation when it names the new user's id.
std::expected<SignUpOutcome, account::Problem> read_sign_up_answer(std::string_view body, auth::Instant now);

boost::asio::awaitable<std::expected<AuthTokens, account::Problem>> password_grant(const auth::SignInConfig& config,
                                                                                   std::string_view email,
                                                                                   std::string_view password,
                                                                                   std::string_view captcha_token,
                                                                                   const auth::Clock& clock);
boost::asio::awaitable<std::expected<SignUpOutcome, account::Problem>> sign_up(const auth::SignInConfig& config,
                                                                               std::string_view email,
                                                                               std::string_view password,
                                                                               std::string_view captcha_token,
                                                                               const auth::Clock& clock);
// "unavailable" at once, sending nothing, while a forgot-password page is set.
boost::asio::awaitable<std::expected<void, account::Problem>> request_password_reset(const auth::SignInConfig& config,
                                                                                     std::string_view email,
                                                                                     std::string_view captcha_token);
boost::asio::awaitable<std::expected<AuthTokens, account::Problem>> exchange_pkce_code(const auth::SignInConfig& config,
                                                                                       std::string_view code,
                                                                                       std::string_view verifier,
                                                                                       const auth::Clock& clock);
// True when the service ended the session (a 2xx answer).
boost::asio::awaitable<bool> revoke_session(const auth::SignInConfig& config, std::string_view access_token,
                                            LogoutScope scope);

// The platform's sign-out of every session of the account, with the
// account token; its refusals mapped onto account problems.
boost::asio::awaitable<std::expected<void, account::Problem>> sign_out_everywhere_call(const auth::SignInConfig& config,
                                                                                       std::string_view account_token);
account::Problem sign_out_everywhere_problem(std::uint16_t status);

}  // namespace vantor::provider
