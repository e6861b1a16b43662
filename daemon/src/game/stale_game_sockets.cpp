#include "game/stale_game_sockets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "game/proc_stat.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

// "vantor-game-<daemon pid>-<hex>" of a daemon that no longer runs.
bool stale_game_socket(const fs::path& path) {
    const std::string name = path.filename().string();
    constexpr std::string_view kPrefix = "vantor-game-";
    if (!name.starts_with(kPrefix)) return false;
    const std::string_view rest = std::string_view(name).substr(kPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    const auto pid = number_of<pid_t>(rest.substr(0, dash));
    if (!pid || *pid <= 0) return false;
    if (*pid == ::getpid()) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    // Only a process that is gone leaves its files to us: a running daemon
    // (of another data directory) keeps its games' files, and so does any
    // other live process that made such a socket, a test's among them.
    return !fs::exists("/proc/" + std::to_string(*pid));
}

}  // namespace

void remove_stale_game_sockets(const fs::path& runtime_dir) {
    std::error_code ec;
    for (fs::directory_iterator entry(runtime_dir, ec), end; !ec && entry != end; entry.increment(ec)) {
        if (stale_game_socket(entry->path())) ::unlink(entry->path().c_str());
    }
}

}  // namespace vantor::game
