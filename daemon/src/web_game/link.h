#pragma once

// A web game's address and the check of its play link in a store listing.
// Pure: the listing is a JSON value the platform sent.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "environment/build.h"
#include "json/value.h"

namespace vantor::web_game {

// The host under which each web game has an origin of its own.
std::string_view web_game_host(environment::Environment environment);

// "game_" and 26 characters of upper-case Crockford base 32.
bool is_web_game_id(std::string_view game_id);
// "https://" + the 26 characters in lower case + "." + the host; none when
// the id is no web game id.
std::optional<std::string> game_origin(environment::Environment environment, std::string_view game_id);

struct GameLink {
    std::string tag;
    std::string game_id;
    std::string name;
    std::string url;
    bool operator==(const GameLink&) const = default;
};

// Why a listing carries no usable link: no play section, or anything else.
enum class LinkRefusal : std::uint8_t { invalid = 2, no_play = 4 };

std::expected<GameLink, LinkRefusal> read_game_link(environment::Environment environment, std::string_view tag,
                                                    std::string_view game_id, const json::Value& listing);

}  // namespace vantor::web_game
