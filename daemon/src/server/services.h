#pragma once

// The long-lived services the serve loop creates at start-up and stops in a
// fixed order at shutdown. Each is the least its feature can be before that
// feature is built: it answers as the feature does when it is unavailable.
// Include only in the serve loop: it brings in Asio.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/io_error.h"
#include "protocol/command.h"
#include "protocol/message.h"
#include "server/watch.h"

namespace vantor::catalog {

// The public catalogue client. This daemon has no platform connection for
// it yet, so every request fails.
class PublicCatalog {
public:
    static platform::IoResult<PublicCatalog> create();
};

// The catalogue family's handler; an error makes the dispatcher answer
// `rejected` "catalog_unavailable".
struct CatalogUnavailable {};
boost::asio::awaitable<std::expected<protocol::Response, CatalogUnavailable>> handle_catalog_request(
    const protocol::Command& command, const PublicCatalog& catalog);

}  // namespace vantor::catalog

namespace vantor::mods {

class Manager {
public:
    explicit Manager(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Rooted at the data directory's mods folder; starts no worker.
std::shared_ptr<Manager> new_mods_manager(const std::filesystem::path& data_dir);
// The mods step of shutdown; there is no worker to wait for yet.
boost::asio::awaitable<void> stop_worker(Manager& manager);
// Returns at once: the snapshot (JSON text) or a refusal message.
std::expected<std::string, std::string> handle_mod_command(Manager& manager, const protocol::mods::Action& action);

}  // namespace vantor::mods

namespace vantor::auth {

// The account service: a session that is signed out and stays so.
class AuthService {
public:
    static platform::IoResult<std::shared_ptr<AuthService>> create(const std::filesystem::path& data_dir);
    server::Watch<protocol::Response>& account() { return account_; }
    bool signed_in() const { return false; }
    // Shutdown step: marks the service stopping; no session to take out.
    boost::asio::awaitable<void> stop();

    AuthService();

private:
    server::Watch<protocol::Response> account_;
};

}  // namespace vantor::auth

namespace vantor::library {

// A library without a player: no items, so no game ever runs.
class Library {
public:
    static platform::IoResult<std::shared_ptr<Library>> open(const std::filesystem::path& data_dir,
                                                            std::shared_ptr<auth::AuthService> account);
    server::Watch<protocol::Response>& snapshots() { return snapshots_; }
    // Stops running games and waits for them; none run here.
    boost::asio::awaitable<void> handle_sign_out();
    boost::asio::awaitable<void> close();

    Library();

private:
    server::Watch<protocol::Response> snapshots_;
};

}  // namespace vantor::library

namespace vantor::social {

// The social service of a signed-out player.
class Social {
public:
    static std::shared_ptr<Social> create(std::shared_ptr<auth::AuthService> account,
                                          std::shared_ptr<library::Library> library, std::filesystem::path data_dir);
    server::Watch<protocol::Response>& snapshots() { return snapshots_; }
    // Shutdown step: no player, so no presence to withdraw.
    boost::asio::awaitable<void> stop();
    // Drops the current player's queued outgoing messages unsent and forgets
    // that presence was published, sending nothing; no player, nothing to do.
    boost::asio::awaitable<void> drop_outgoing();

    Social();

private:
    server::Watch<protocol::Response> snapshots_;
};

}  // namespace vantor::social

namespace vantor::game_checkout {

// The checkout store with no pending prompt.
class CheckoutStore {
public:
    static std::shared_ptr<CheckoutStore> create(std::filesystem::path data_dir);
    server::Watch<protocol::Response>& snapshots() { return snapshots_; }

    CheckoutStore();

private:
    server::Watch<protocol::Response> snapshots_;
};

}  // namespace vantor::game_checkout

namespace vantor::server {

// The local clean-up after the platform has signed the player out of every
// device: social first, then the running games. Never fails; the caller
// bounds it.
boost::asio::awaitable<void> sign_out_features(std::shared_ptr<social::Social> social,
                                               std::shared_ptr<library::Library> library);

}  // namespace vantor::server
