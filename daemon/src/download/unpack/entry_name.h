#pragma once

// Archive entry names turned into relative paths.
//
// LOCAL STAND-IN: paths::normalize_archive_entry (library/paths.h) is being
// written beside this code; until it is on main this follows the same
// rules, and the unpacker switches to it then.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "library/records.h"

namespace vantor::unpack {

struct EntryPath {
    // Empty when the entry is to be skipped (".", desktop metadata).
    std::vector<std::string> components;
    bool skip() const { return components.empty(); }
};

std::expected<EntryPath, library::Problem> normalize_entry_name_standin(std::string_view name);

}  // namespace vantor::unpack
