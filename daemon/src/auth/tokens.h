#pragma once

// What the token calls give the account session: the authentication
// service's tokens, the platform's account token and the signed-in account,
// and the failures of the calls.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/records.h"
#include "auth/session_records.h"
#include "clock/session_clock.h"
#include "json/secret_text.h"

namespace vantor::auth {

struct AccountTokenFailure {
    account::Problem problem = account::Problem::unavailable;
    std::optional<std::chrono::seconds> retry_after;  // "rate_limited" only
    std::optional<std::string> delete_after;          // "account_closed" only
    bool operator==(const AccountTokenFailure&) const = default;
};

// The rate-limit delay of a failure, when it carries one.
std::optional<std::chrono::seconds> retry_after_of(const AccountTokenFailure& failure);

struct AuthTokens {
    json::SecretText access_token;
    Instant expires_at;
    json::SecretText refresh_token;
    std::string user_id;
};

struct AccountToken {
    json::SecretText access_token;
    std::string user_id;
    Instant expires_at;
};

struct SignedInAccount {
    json::SecretText account_token;
    json::SecretText auth_access_token;
    Instant auth_expires_at;
    Stored stored;
    std::string user_id;
    std::string display_name;
    std::string handle;
    Instant account_expires_at;
};

struct AuthAnswer {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
};

struct AuthServiceError {
    std::uint16_t status = 0;
    std::string code;
    bool operator==(const AuthServiceError&) const = default;
};

// A refresh that failed: the problem, and the status of an error answer.
struct RefreshFailure {
    account::Problem problem = account::Problem::unavailable;
    std::optional<std::uint16_t> status;
};

}  // namespace vantor::auth
