#pragma once

// When a library download may run: the player's daily window (for
// automatic updates only) and the pause while a game plays.

#include <cstdint>
#include <optional>
#include <string>

#include "library/records.h"

namespace vantor::library {
struct LibraryState;
}

namespace vantor::library::policy {

// Why the record's download waits at this minute of the local day, or none.
std::optional<WaitReason> download_window(const LibraryState& state, const std::string& key,
                                          std::uint16_t minute_of_day);

// The current minute after local midnight.
std::uint16_t local_minute_of_day();

}  // namespace vantor::library::policy
