#pragma once

// The account commands: sign-in providers, sign-in attempts and CAPTCHA
// answers, read with checks of their own.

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
