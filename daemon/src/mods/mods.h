#pragma once

// The mods manager: rooted at the data directory's mods folder, with no
// worker yet.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "mods/records.h"

namespace vantor::mods {

class Manager {
public:
    explicit Manager(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

std::shared_ptr<Manager> new_mods_manager(const std::filesystem::path& data_dir);
// The mods step of shutdown; there is no worker to wait for yet.
boost::asio::awaitable<void> stop_worker(Manager& manager);
// Returns at once: the snapshot or a refusal message.
std::expected<Snapshot, std::string> handle_mod_command(Manager& manager, const Action& action);

}  // namespace vantor::mods
