#pragma once

// The identities of a game pipe's peer processes, each read once and kept
// while its process lives: a game that opens a connection per request has
// its identity read at its first.

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <vector>

#include "game/running_games.h"

namespace vantor::game {

// A held pidfd tells whether the process that was read still runs, so an
// answer never passes to a process that took a freed pid. The accept thread
// and the launch share it.
class PeerSessions {
public:
    static constexpr std::size_t kKept = 64;

    PeerSessions() = default;
    PeerSessions(const PeerSessions&) = delete;
    PeerSessions& operator=(const PeerSessions&) = delete;
    ~PeerSessions();

    // Whether `pid`, the peer of the connected socket `socket`, is a process
    // of the game whose job `leader` leads; false when it cannot be told.
    bool of_game(pid_t pid, int socket, pid_t leader);
    std::size_t size() const;

private:
    struct Entry {
        pid_t pid = 0;
        int pidfd = -1;
        PeerIdentity identity;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // oldest first
};

}  // namespace vantor::game
