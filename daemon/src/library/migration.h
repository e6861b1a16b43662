#pragma once

// Loading the journal from disk, and the folder side of turning an older
// per-player journal into the current one: the chosen entry's contents
// folder becomes the game's, and the older folders are emptied once the new
// journal is written.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/journal.h"
#include "library/volumes.h"

namespace vantor::library {

// The library root a journal names: its location when that passes the data
// directory check, the data directory when it names none, none when the
// location is unusable.
std::optional<std::filesystem::path> library_root(const std::optional<std::filesystem::path>& location,
                                                  const std::filesystem::path& data_dir);

// The older journal in the current form, its chosen contents folders moved
// under the new keys; the keys to empty after the new journal is written.
std::expected<LoadedJournal, Problem> migrate_player_journal(PlayerJournal older, const std::filesystem::path& data_dir,
                                                             std::shared_ptr<const Volumes> volumes);

// The file's journal in the current form (the empty one when there is no
// file); every failure is storage_unavailable.
std::expected<LoadedJournal, Problem> load_journal(const std::filesystem::path& journal_path,
                                                   const std::filesystem::path& data_dir,
                                                   std::shared_ptr<const Volumes> volumes);

// Empties and removes the contents folders of the older keys; the first
// problem of an opening or cleaning ends it.
std::optional<Problem> open_existing_contents(const std::filesystem::path& root,
                                              const std::vector<std::string>& migrated_keys,
                                              std::shared_ptr<const Volumes> volumes);

}  // namespace vantor::library
