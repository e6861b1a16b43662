#pragma once

// The library-management actions of `library_manage`: preferences, a game's
// favorite mark, collections, update mode and program, the storage recount
// and the cache clean-up, and the starts of an update check and of a
// library move.

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/journal.h"
#include "library/records.h"

namespace vantor::library {
class Library;
struct LibraryState;
}  // namespace vantor::library

namespace vantor::library::manage {

// None when the action was carried out or had nothing to do.
boost::asio::awaitable<std::optional<Problem>> handle_management(std::shared_ptr<Library> library, Management action);

// Collection names as the library keeps them: trimmed, in byte order, once.
std::vector<std::string> normalize_collections(std::vector<std::string> names);

// Whether a task of the map runs, or was started and not handed over.
bool has_live_task(const LibraryState& state);

struct StorageSnapshot {
    std::filesystem::path root;
    std::map<std::string, Record> records;
};
// The root and the records, or busy while the library closes or a task runs.
std::expected<StorageSnapshot, Problem> storage_snapshot(Library& library);

}  // namespace vantor::library::manage
