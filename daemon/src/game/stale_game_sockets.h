#pragma once

// The game sockets' files that a daemon which no longer runs left behind.

#include <filesystem>

namespace vantor::game {

// Removes from `runtime_dir` each "vantor-game-<daemon pid>-<hex>" socket
// whose daemon no longer runs; never this daemon's, nor any live process's.
void remove_stale_game_sockets(const std::filesystem::path& runtime_dir);

}  // namespace vantor::game
