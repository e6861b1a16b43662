#pragma once

// The library's desktop commands: install (a public game or a private
// version) and the player's download actions. Each answers none or the
// problem that refused it.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "library/records.h"

namespace vantor::library {

class Library;

struct InstallRequest {
    std::string game_id;
    std::string title;
    std::optional<std::string> artwork;
    std::optional<std::string> private_release_id;
    std::optional<std::string> private_version_label;
    std::optional<std::string> player;  // the player the command names
};

struct DownloadRequest {
    std::string game_id;
    std::optional<std::string> private_release_id;
    std::optional<std::string> player;
    DownloadAction action = DownloadAction::pause;
};

// Adds the game to the signed-in player's library and starts its download.
boost::asio::awaitable<std::optional<Problem>> run_install(std::shared_ptr<Library> library, InstallRequest request);
// Applies the player's action to a game of his library.
boost::asio::awaitable<std::optional<Problem>> run_download_action(std::shared_ptr<Library> library,
                                                                   DownloadRequest request);

boost::asio::awaitable<std::optional<Problem>> handle_install(std::shared_ptr<Library> library,
                                                              protocol::command::Install command);
boost::asio::awaitable<std::optional<Problem>> handle_private_install(std::shared_ptr<Library> library,
                                                                      protocol::command::PrivateInstall command);
boost::asio::awaitable<std::optional<Problem>> handle_download(std::shared_ptr<Library> library,
                                                               protocol::command::Download command);
boost::asio::awaitable<std::optional<Problem>> handle_private_download(std::shared_ptr<Library> library,
                                                                       protocol::command::PrivateDownload command);

}  // namespace vantor::library
