#pragma once

// Links of the program's own scheme ("vantor-desktop://library") turned into
// the place they open, and the create link of the game-creation site.

#include <optional>
#include <string>
#include <string_view>

#include "environment/build.h"
#include "environment/link.h"

namespace vantor::environment {

std::optional<environment::Link> parse_deep_link(Environment environment, std::string_view text);
std::optional<environment::Link> parse_route(std::string_view host, std::optional<std::string_view> segment);

inline constexpr std::string_view kCreatePageUrl = "https://create.vantor.games/create";
// The creation page, with "?prompt=" and the trimmed prompt when there is one.
std::optional<std::string> create_link(std::string_view prompt);

}  // namespace vantor::environment
