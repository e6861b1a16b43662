#pragma once

// A game build's sandbox permission record: lookups of its "permissions"
// entries by name and its "catalog" entries by id (each finds the first entry
// that is an object whose member is that very text; nothing is copied), the
// checks both of its readers start with, and the reader of the permissions a
// consent prompt shows.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "social/records.h"

namespace vantor::library {

inline constexpr std::string_view kMicrophonePermission = "device.microphone";

const json::Value* find_permission_entry(const json::Array& entries, std::string_view name);
const json::Value* find_catalog_entry(const json::Array& entries, std::string_view name);
const json::Value* find_microphone_entry(const json::Array& entries);

// Whether a permissions entry declares its permission: "declared" is the
// boolean true, nothing else.
bool permission_declared(const json::Value& entry);

// Whether a permission of that name was collected already.
bool permission_listed(std::span<const social::PermissionCopy> collected, std::string_view name);

// What both readers take from a record once it is known to be for this very
// game and build: its permissions list and its revision.
struct PermissionRecord {
    const json::Array* permissions = nullptr;
    std::uint64_t revision = 0;
};

// None unless "gameId" and "buildId" are the texts asked for, "revision" an
// integer of at least 0 and "permissions" an array (tested in that order).
std::optional<PermissionRecord> check_permission_record(const json::Value& record, std::string_view game_id,
                                                        std::string_view build_id);

struct SandboxPermissions {
    std::vector<social::PermissionCopy> declared;     // in the order asked for, once each
    std::vector<social::PermissionCopy> not_granted;  // of those, the ones whose state is not "granted"
    std::uint64_t revision = 0;
    bool operator==(const SandboxPermissions&) const = default;
};

// The requested permissions that the build declares and the catalogue
// describes; names it does not, or that are asked for again, are passed
// over. None when the record fails its checks or its "catalog" is not an
// array.
std::optional<SandboxPermissions> read_sandbox_permissions(const json::Value& record, std::string_view game_id,
                                                           std::string_view build_id,
                                                           std::span<const std::string> requested);

}  // namespace vantor::library
