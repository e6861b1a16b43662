#include "mods/mods.h"

namespace vantor::mods {

std::shared_ptr<Manager> new_mods_manager(const std::filesystem::path& data_dir) {
    return std::make_shared<Manager>(data_dir / "mods");
}

boost::asio::awaitable<void> stop_worker(Manager&) { co_return; }

std::expected<Snapshot, std::string> handle_mod_command(Manager&, const Action& action) {
    // Nothing is installed, and nothing can be yet.
    if (std::holds_alternative<Status>(action)) return Snapshot{};
    // Only reached by a signed-in player, which this daemon never has.
    return std::unexpected(std::string("Check the installation before continuing."));
}

}  // namespace vantor::mods
