#pragma once

// The library snapshot drawn from the state: one item per record of the
// signed-in player, in key order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "library/records.h"
#include "library/release_records.h"

namespace vantor::library {

struct LibraryState;
struct Record;

// The bytes a release brings: a receipt's first product archive plus its
// client, a store download's size, a program's client; none counts 0.
std::uint64_t release_size(const std::optional<Installation>& release);
// Whether the available release differs from the installed one.
bool update_available(const Record& record);

using RecordCursor = std::map<std::string, Record>::const_iterator;
// The next item at or after `cursor` for `player` (none: the end), the
// cursor moved past the record it came from.
std::optional<Item> next_snapshot_item(const LibraryState& state, const std::optional<std::string>& player,
                                       std::uint16_t minute_of_day, RecordCursor& cursor);

// The snapshot after `previous`: a new revision, the state's items, updates,
// storage, player, preferences and flags; the target stays.
Snapshot build_snapshot(const Snapshot& previous, const LibraryState& state, std::uint16_t minute_of_day);

}  // namespace vantor::library
