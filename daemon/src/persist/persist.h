#pragma once

// JSON values kept as small record files: compact, keys sorted, at most
// 2 MiB, replaced whole. Every failure is the one storage problem, and the
// previous file survives it.

#include <cstdint>
#include <expected>
#include <filesystem>

namespace vantor::library {
enum class Problem : std::uint8_t;
}  // namespace vantor::library

namespace vantor::json {
class Value;
}  // namespace vantor::json

namespace vantor::persist {

// Compact JSON, object keys in ascending byte order at every level (of
// repeated keys the last is kept), at most 2,097,152 bytes; written
// atomically. A string that is not valid UTF-8 is refused, not repaired.
std::expected<void, library::Problem> write_json_value(const std::filesystem::path& path, const json::Value& value);

}  // namespace vantor::persist
