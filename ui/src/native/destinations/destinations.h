#pragma once

// Website destinations: the page names a place and the program builds its
// one address from fixed parts and checked values, then has the system open
// it. The page never opens addresses itself.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantor::ui {

// Opens one address with the system's default handler; an error text when
// it cannot.
using UrlOpener = std::function<std::expected<void, std::string>(std::string_view url)>;

// The address of a destination (a JSON string or a one-key object), or the
// rejection for the page: a JSON string holding the sentence, or the
// invalid_args object when the destination cannot be read.
std::expected<std::string, json::Value> destination_url(const json::Value& destination);

// destination_url, then the opener; "Could not open your browser" when the
// opener fails.
std::expected<void, json::Value> open_destination(const json::Value& destination, const UrlOpener& opener);

// The game's public page, or "This game page isn’t available".
std::expected<std::string, std::string> game_link_url(std::string_view game);

}  // namespace vantor::ui
