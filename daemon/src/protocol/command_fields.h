#pragma once

// Field types of commands that carry checks of their own on reading.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"

namespace vantor::protocol {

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

// A private-version invitation: a secret test token (43 characters of
// URL-safe Base64 that decode to 32 bytes).
struct Invitation {
    json::SecretText text;
};

bool is_sound_test_token(std::string_view text);

}  // namespace vantor::protocol

namespace vantor::json {
template <>
struct CodecFor<protocol::Uuid> {
    static const Codec& get();
};
template <>
struct CodecFor<protocol::CaptchaToken> {
    static const Codec& get();
};
template <>
struct CodecFor<protocol::Invitation> {
    static const Codec& get();
};
}  // namespace vantor::json
