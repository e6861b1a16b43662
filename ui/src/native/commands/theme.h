#pragma once

// The page's theme and background colour for its window, as the page writes
// them: pure, so the forms can be checked as a table.

#include <expected>
#include <optional>
#include <string>

#include "framework/application.h"
#include "json/value.h"

namespace vantor::ui::commands {

// "#" and 3, 6 or 8 hex digits; [r, g, b] or [r, g, b, a] of 0 to 255; or
// {"red", "green", "blue", "alpha"}. Else the reader's complaint.
std::expected<framework::Rgba, std::string> read_colour(const json::Value& value);

// A theme name: "dark" in any ASCII case is dark, any other text light.
bool is_dark_theme(std::string_view name);

}  // namespace vantor::ui::commands
