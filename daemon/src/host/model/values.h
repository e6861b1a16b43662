#pragma once

// The fixed rules every identifier, key, token and cursor from a game or
// the platform is held to before it goes into a path, a query, a body or an
// answer. Plain byte loops over ASCII forms: no trimming, no case folding.
// `model::is_identifier` and `text::is_id_token` (text/identifiers.h) are
// the other two.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantor::model {

// As `is_identifier`, at most 128 bytes: store keys, game purchases' game ids.
bool is_bounded_key(std::string_view text);
// [0-9a-z]+([-._][0-9a-z]+)*, 1 to 64 bytes: queues, rankings, regions.
bool is_slug_key(std::string_view text);
// 1 to 128 visible ASCII bytes (0x21 to 0x7E).
std::optional<std::string_view> is_visible_token(std::optional<std::string_view> text);
// 1 to 2,048 visible ASCII bytes: page cursors.
bool is_visible_cursor(std::string_view text);
// [a-z][a-z0-9._-]{0,63}: problem codes.
bool is_lower_case_name(std::string_view text);
// [A-Za-z0-9][A-Za-z0-9_.:/-]*, of any length: the event feed's tokens.
bool is_token_expression(std::string_view text);
// "gpu_" and 26 upper-case Crockford base-32 characters.
bool is_game_purchase_id(std::string_view text);
// At most 160 characters, none a control character; "" passes.
std::optional<std::string_view> is_display_text(std::optional<std::string_view> text);
// The seconds part of a UTC offset: absent is 0; else decimal digits only,
// at most 2^32 - 1.
std::optional<std::uint32_t> parse_offset_seconds(std::optional<std::string_view> component);

// A JSON value that carried a payload or an answer, wiped once done with.
void zeroize_json_value(json::Value& value);

// The game identity a host is made for.
struct GameBinding {
    std::string game_id;
    std::string build_id;
    bool multiplayer = false;
    bool second_flag = false;  // carried with the identity, not read here

    // Both ids must be identifiers; the game id is judged first.
    static std::expected<GameBinding, std::string> make(std::string game_id, std::string build_id, bool multiplayer,
                                                        bool second_flag);
    bool operator==(const GameBinding&) const = default;
};

// A launched game's identity toward the platform: the binding, and the
// release and platform texts the identity headers carry.
struct UpstreamIdentity {
    GameBinding binding;
    std::string release_id;
    std::string platform;

    // None unless the release id is an identifier and the platform a slug key.
    static std::optional<UpstreamIdentity> make(GameBinding binding, std::string release_id, std::string platform);
    bool operator==(const UpstreamIdentity&) const = default;
};

}  // namespace vantor::model

namespace vantor::http {

// 1 to 256 visible ASCII bytes: idempotency keys.
bool is_bounded_token(std::string_view text);

}  // namespace vantor::http
