/*
 * Keeps one process-wide list of running games behind a mutex and tells from it whether a peer
 * process belongs to a game. A launch adds its entry with note_game_session, later looks replace
 * the processes seen, and forget_game_session takes the entry out. The last two also have the
 * record written again for a recorded game, after the list's lock is released.
 */
#include "game/running_games.h"

#include <algorithm>
#include <mutex>

#include "game/proc_stat.h"
#include "game/session_record.h"
#include "platform/unique_fd.h"

namespace vantor::game {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<RunningGame> games;
};

// Allocated once and never freed, so a thread still running while the program exits can go on
// using the mutex and the list.
Registry& registry() {
    static Registry* const shared = new Registry();
    return *shared;
}

// Whether `identity` is of the game `game`; none when it cannot be told.
std::optional<bool> identity_of_game(const PeerIdentity& identity, const RunningGame& game) {
    if (game.pid_namespace) {
        if (!identity.namespaces) return std::nullopt;
        return std::ranges::find(*identity.namespaces, *game.pid_namespace) != identity.namespaces->end();
    }
    // The first process leads its session, so its pid is the session's number: a peer in session
    // 500 is of the game with pid 500.
    if (!identity.session) return std::nullopt;
    return *identity.session == game.pid;
}

}  // namespace

void note_game_session(pid_t leader, std::optional<platform::PidNamespace> pid_namespace, bool recorded) {
    RunningGame entry{.pid = leader, .recorded = recorded, .pid_namespace = pid_namespace, .seen = {}};
    // Every game's: what was born before it is none of its own.
    const auto seen = proc_stat_of(leader);
    // 0 stands for a start time that could not be read.
    entry.start_time = seen ? seen->start_time.value_or(0) : 0;
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.games.push_back(entry);
}

void forget_game_session(pid_t leader) {
    bool recorded = false;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        auto found = std::ranges::find(shared.games, leader, &RunningGame::pid);
        if (found == shared.games.end()) return;
        recorded = found->recorded;
        shared.games.erase(found);
    }
    // Outside the lock: writing the record calls running_games, which takes the same non-recursive
    // mutex and would deadlock here.
    if (recorded) record_game_sessions();
}

std::vector<RunningGame> running_games() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.games;
}

std::vector<SeenProcess> seen_of_game(pid_t leader) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = std::ranges::find(shared.games, leader, &RunningGame::pid);
    return found == shared.games.end() ? std::vector<SeenProcess>{} : found->seen;
}

void update_seen_of_game(pid_t leader, std::vector<SeenProcess> seen) {
    bool write = false;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        auto found = std::ranges::find(shared.games, leader, &RunningGame::pid);
        // The comparison includes order, so the same processes listed in another order count as a
        // change and cause a write.
        if (found == shared.games.end() || found->seen == seen) return;
        found->seen = std::move(seen);
        write = found->recorded;
    }
    if (write) record_game_sessions();
}

bool of_game(const PeerIdentity& identity, pid_t leader) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = std::ranges::find(shared.games, leader, &RunningGame::pid);
    // What cannot be told counts as not of this game, the opposite of of_any_game, where doubt
    // counts as a match.
    return found != shared.games.end() && identity_of_game(identity, *found).value_or(false);
}

bool of_any_game(const PeerIdentity& identity) {
    auto& shared = registry();
    std::vector<RunningGame> games;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.games.empty()) return false;
        games = shared.games;
    }
    // Checked outside the lock; a game that ends meanwhile only makes the
    // answer stricter than it needs to be.
    return std::ranges::any_of(
        games, [&](const RunningGame& game) { return identity_of_game(identity, game).value_or(true); });
}

bool is_game_peer(int socket, pid_t pid) {
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        if (shared.games.empty()) return false;
    }
    // What cannot be read is refused.
    platform::UniqueFd pidfd(platform::peer_pidfd(socket, pid));
    if (!pidfd) return true;
    const auto identity = identity_of(pidfd.get(), pid);
    return !identity || of_any_game(*identity);
}

}  // namespace vantor::game
