/*
 * Answers from a small cache of identities, whose entries own raw pidfds: each path that drops an
 * entry closes its descriptor first. The mutex is held through a whole lookup, including the
 * reading of a new identity.
 */
#include "game/peer_sessions.h"

#include <unistd.h>

#include <algorithm>

namespace vantor::game {

PeerSessions::~PeerSessions() {
    for (const auto& entry : entries_) ::close(entry.pidfd);
}

std::size_t PeerSessions::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool PeerSessions::of_game(pid_t pid, int socket, pid_t leader) {
    std::lock_guard lock(mutex_);
    // An ended entry is removed before its pid is read again, so a pid has at most one entry. The
    // leader is compared on each call and not stored.
    if (auto found = std::ranges::find(entries_, pid, &Entry::pid); found != entries_.end()) {
        if (!platform::process_ended(found->pidfd)) return game::of_game(found->identity, leader);
        ::close(found->pidfd);
        entries_.erase(found);
    }
    const int pidfd = platform::peer_pidfd(socket, pid);
    if (pidfd < 0) return false;
    auto identity = identity_of(pidfd, pid);
    if (!identity) {
        ::close(pidfd);
        return false;
    }
    if (entries_.size() >= kKept) {
        auto gone =
            std::ranges::find_if(entries_, [](const Entry& entry) { return platform::process_ended(entry.pidfd); });
        if (gone == entries_.end()) gone = entries_.begin();
        ::close(gone->pidfd);
        entries_.erase(gone);
    }
    entries_.push_back(Entry{pid, pidfd, *identity});
    return game::of_game(*identity, leader);
}

}  // namespace vantor::game
