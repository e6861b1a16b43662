#pragma once

// The account commands: sign-in providers, sign-in attempts and CAPTCHA
// answers, read with checks of their own; and the account record and sign-in
// outcomes that come back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/checked_codecs.h"
#include "json/codec.h"

namespace vantor::auth {

enum class SignInProvider : std::uint8_t { apple, google };
const json::EnumSpec& json_enum(json::Tag<SignInProvider>);

// A 128-bit identifier read from any of its four text forms: 32 hex digits,
// hyphenated, hyphenated in braces, or after "urn:uuid:".
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};
    static std::optional<Uuid> parse(std::string_view text);
    std::string to_string() const;  // hyphenated, lower case
    bool operator==(const Uuid&) const = default;
};

// The answer to a sign-in CAPTCHA: a secret of 1 to 2048 visible ASCII bytes.
struct CaptchaToken {
    json::SecretText text;
};

// ---- The account record the daemon publishes, and how a sign-in ended ----

enum class AccountStatus : std::uint8_t {
    signed_out,
    restoring,
    signing_in,
    signed_in,
    signing_out,
    sign_out_failed,
    error,
    rate_limited,
};
const json::EnumSpec& json_enum(json::Tag<AccountStatus>);

namespace account {

struct Player {
    std::string user_id;
    std::string name;
    std::string handle;
    bool operator==(const Player&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Player>);

enum class Problem : std::uint8_t {
    unavailable,
    invalid_response,
    session_expired,
    secure_storage,
    keychain_locked,
    cancelled,
    timed_out,
    identity_changed,
    busy,
    remote_sign_out,
    remote_sign_out_everywhere,
    account_closed,
    account_deleted,
    invalid_credentials,
    email_not_confirmed,
    weak_password,
    invalid_email,
    rate_limited,
    email_taken,
    captcha_failed,
    email_sign_up_unavailable,
    service_error,
    app_update_required,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace account

enum class SignUpOutcome : std::uint8_t { confirm_email, signed_in };
const json::EnumSpec& json_enum(json::Tag<SignUpOutcome>);

struct Account {
    std::uint64_t revision = 0;  // raised by one with every change of the rest
    AccountStatus status = AccountStatus::signed_out;
    std::optional<account::Player> player;
    std::optional<account::Problem> problem;
    // The platform's text from a refusal of a closed account, unchanged.
    std::optional<std::string> delete_after;
    bool operator==(const Account&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Account>);

}  // namespace vantor::auth

// Read straight from the request text: only null may stand under the name.
// The others carry checks of their own.
namespace vantor::json {

template <>
struct CodecFor<auth::SignInProvider> {
    static const Codec& get() { return direct_enum_codec<auth::SignInProvider>(); }
};
template <>
struct CodecFor<auth::Uuid> {
    static const Codec& get();
};
template <>
struct CodecFor<auth::CaptchaToken> {
    static const Codec& get();
};

}  // namespace vantor::json

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct AccountWatch {};
struct AuthBegin {
    auth::SignInProvider provider{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<AuthBegin>);
struct AuthPasswordBegin {};
struct AuthPassword {
    std::string email{};
    json::SecretText password{};
    auth::CaptchaToken captcha_token{};
    auth::Uuid attempt{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<AuthPassword>);
struct AuthSignUp {
    std::string email{};
    json::SecretText password{};
    auth::CaptchaToken captcha_token{};
    auth::Uuid attempt{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<AuthSignUp>);
struct AuthResetPassword {
    std::string email{};
    auth::CaptchaToken captcha_token{};
    auth::Uuid attempt{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<AuthResetPassword>);
struct AuthPasswordCancel {
    auth::Uuid attempt{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<AuthPasswordCancel>);
struct AuthCancel {
    std::optional<std::uint64_t> attempt{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<AuthCancel>);
struct AuthLogout {};
struct AuthLogoutEverywhere {};

}  // namespace vantor::protocol::command
