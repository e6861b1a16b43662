#include "game/sessions.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace vantor::game {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<pid_t> leaders;
};

Registry& registry() {
    static Registry* const shared = new Registry();
    return *shared;
}

}  // namespace

std::optional<pid_t> session_from_stat(std::string_view stat) {
    // The command name may hold spaces and parentheses; the fields after it do not.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    // state, ppid, pgrp, session
    for (int field = 0; field < 4; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest = rest.substr(start);
        const auto end = rest.find(' ');
        const std::string_view value = rest.substr(0, end);
        if (field == 3) {
            pid_t session = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), session);
            if (ec != std::errc{} || ptr != value.data() + value.size() || session <= 0) return std::nullopt;
            return session;
        }
        if (end == std::string_view::npos) return std::nullopt;
        rest = rest.substr(end);
    }
    return std::nullopt;
}

std::optional<pid_t> session_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
    if (!file) return std::nullopt;
    std::string text;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (text.size() > 4096) return std::nullopt;
    return session_from_stat(text);
}

void note_game_session(pid_t leader) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.leaders.push_back(leader);
}

void forget_game_session(pid_t leader) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (auto found = std::ranges::find(shared.leaders, leader); found != shared.leaders.end())
        shared.leaders.erase(found);
}

bool in_game_session(pid_t pid) {
    auto& shared = registry();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.leaders.empty()) return false;
    }
    // Read outside the lock; a game that ends meanwhile only makes the answer
    // stricter than it needs to be.
    const auto session = session_of(pid);
    if (!session) return false;
    std::lock_guard lock(shared.mutex);
    return std::ranges::find(shared.leaders, *session) != shared.leaders.end();
}

}  // namespace vantor::game
