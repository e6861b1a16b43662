#pragma once

// The authentication service's token calls and the exchange of its access
// token for the platform's account token and the player's identity. Every
// failure is an account problem the session service publishes as it is.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "auth/records.h"
#include "auth/sign_in_config.h"
#include "auth/tokens.h"
#include "auth/web_records.h"
#include "clock/session_clock.h"
#include "json/secret_text.h"
#include "provider/provider.h"

namespace vantor::provider {

using auth::AccountTokenFailure;
using auth::Instant;
namespace account = auth::account;

inline constexpr std::string_view kClientName = "vantor-games-desktop";
inline constexpr std::string_view kClientVersion = "1.0.14";

// No answer is "unavailable", an answer refused unread "invalid_response".
account::Problem sender_problem(SenderFailure failure);

// {"appVersion":…,"client":"vantor-games-desktop"}, the version cut at its
// first "-" or "+" and left out unless it is 1 to 4 groups of 1 to 9 digits.
std::string account_token_body(std::string_view version);
// 1 to 16,384 bytes of visible ASCII.
bool is_valid_platform_token(std::string_view text);
// Seconds to wait after a 429: the Retry-After header first, then the
// envelope's retryAfterSeconds; 1 to 300, 5 when neither is usable.
std::uint64_t rate_limit_delay(std::optional<std::string_view> header, const json::Value* json);

// The judgement of an account-token answer and of an identity answer.
std::expected<auth::AccountToken, AccountTokenFailure> judge_account_token(std::uint16_t status,
                                                                           const http::HeaderList& headers,
                                                                           std::string_view body, Instant now);
std::expected<auth::Identity, AccountTokenFailure> judge_identity(std::uint16_t status, const http::HeaderList& headers,
                                                                  std::string_view body, std::string_view user_id);

std::expected<auth::AuthTokens, account::Problem> parse_token_answer(std::string_view body, Instant now);
auth::AuthServiceError auth_error_of(std::uint16_t status, std::string_view body);
// The redirect_to value's form encoding.
std::string form_encode(std::string_view text);

boost::asio::awaitable<std::expected<auth::AccountToken, AccountTokenFailure>> issue_account_token(
    std::string_view auth_access_token, const auth::SignInConfig& config, const auth::Clock& clock);
boost::asio::awaitable<std::expected<auth::SignedInAccount, AccountTokenFailure>> fetch_signed_in_account(
    const auth::SignInConfig& config, const auth::AuthTokens& tokens, const auth::Clock& clock);

// A POST under "/auth/v1/" with the publishable key and a compact body.
boost::asio::awaitable<std::expected<auth::AuthAnswer, account::Problem>> auth_request(
    const auth::SignInConfig& config, std::string_view path, std::optional<std::string_view> redirect_path,
    std::string_view body);
using GrantResult = std::expected<auth::AuthTokens, std::variant<account::Problem, auth::AuthServiceError>>;
boost::asio::awaitable<GrantResult> token_grant(const auth::SignInConfig& config, std::string_view grant,
                                                std::string_view body, const auth::Clock& clock);
boost::asio::awaitable<std::expected<auth::AuthTokens, auth::RefreshFailure>> refresh_session_token(
    const auth::SignInConfig& config, std::string_view refresh_token, std::optional<std::string_view> expected_user,
    const auth::Clock& clock);

}  // namespace vantor::provider
