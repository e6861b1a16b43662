#pragma once

// Lookups in a game build's sandbox permission record: its "permissions"
// entries by name, its "catalog" entries by id. Each finds the first entry
// that is an object whose member is that very text; nothing is copied.

#include <algorithm>
#include <string_view>

#include "json/value.h"

namespace vantor::library {

inline constexpr std::string_view kMicrophonePermission = "device.microphone";

const json::Value* find_permission_entry(const json::Array& entries, std::string_view name);
const json::Value* find_catalog_entry(const json::Array& entries, std::string_view name);
const json::Value* find_microphone_entry(const json::Array& entries);

// Whether a permission of that name was collected already.
template <typename Records>
bool permission_listed(const Records& collected, std::string_view name) {
    return std::any_of(std::begin(collected), std::end(collected),
                       [&](const auto& record) { return record.name == name; });
}

}  // namespace vantor::library
