#pragma once

// Reading the kernel's text files (/proc, /sys) for the platform layer's own
// queries. Internal to the platform layer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::platform::detail {

std::string_view trim(std::string_view text);
// The whole file; nothing when it cannot be opened.
std::optional<std::string> read_text(const std::filesystem::path& file);
// A one-line attribute, trimmed; nothing when the file is missing or empty.
std::optional<std::string> read_attribute(const std::filesystem::path& file);

}  // namespace vantor::platform::detail
