#pragma once

// The checks a stored journal record passes at the daemon's start before the
// library uses it, but for its content folder, which the caller opens.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/records.h"

namespace vantor::library {

struct Record;

// An identifier; a title not blank, at most 256 bytes, without control
// characters; an artwork path (when set) of 16 to 512 bytes under
// "/v1/store/games/" or "/v1/me/store/games/", without control characters.
// Else invalid_release.
std::optional<Problem> validate_entry_fields(std::string_view game_id, std::string_view title,
                                             const std::optional<std::string>& artwork);
// At most 24 names, each not blank, at most 64 bytes, without control
// characters. Else invalid_release.
std::optional<Problem> validate_collections(const std::vector<std::string>& names);

// The download preferences a journal may hold: a schedule inside the day,
// at most 1 GiB/s. Else invalid_release.
std::optional<Problem> check_preferences(const Preferences& preferences);

// One record filed under `key`: its fields, its private version, its key,
// its players, their collections, its installations, a complete record's
// receipt and its program's path, in this order; the first failure's problem.
std::optional<Problem> check_stored_record(std::string_view key, const Record& record);

}  // namespace vantor::library
