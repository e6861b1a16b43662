#include "game/session_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "game/proc_stat.h"
#include "game/running_games.h"
#include "game/stale_game_sockets.h"
#include "library/record_file.h"
#include "platform/unique_fd.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

struct Record {
    std::mutex mutex;
    fs::path path;  // empty until the daemon keeps one
};

Record& kept_record() {
    static Record* const shared = new Record();
    return *shared;
}

// The record's text up to `limit` bytes, and whether more followed; none
// unless it opens at once as a regular file (a FIFO put in its place must
// not hold the start).
std::optional<std::pair<std::string, bool>> read_record(const fs::path& path, std::size_t limit) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string text(limit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    const bool more = got > limit;
    text.resize(std::min(got, limit));
    return std::pair{std::move(text), more};
}

std::string boot_id() {
    auto text = read_proc_file("/proc/sys/kernel/random/boot_id");
    if (!text) return "unknown";
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    return *text;
}

// "boot <id>" then one "<pid> <start time>" line per recorded game. The
// games are read under the record's lock, so the last write holds the last
// change.
void write_record(const fs::path& record) {
    if (record.empty()) return;
    std::string text = "boot " + boot_id() + "\n";
    for (const auto& game : running_games()) {
        if (!game.recorded) continue;
        text += std::to_string(game.pid) + " " + std::to_string(game.start_time);
        if (game.pid_namespace)
            text += " " + std::to_string(game.pid_namespace->device) + " " + std::to_string(game.pid_namespace->inode);
        text += "\n";
    }
    // A record that cannot be written costs only the clean-up after a crash.
    // Only a crash of this daemon needs it: a new boot voids its entries.
    (void)library::write_file_atomically(record, text, library::Durability::this_boot);
}

// This process, its ancestors and their sessions: never ended by a record.
std::vector<pid_t> own_lineage() {
    std::vector<pid_t> out{::getpid(), ::getsid(0)};
    pid_t pid = ::getppid();
    for (int depth = 0; depth < 64 && pid > 0; ++depth) {
        out.push_back(pid);
        const auto stat = stat_text_of(pid);
        if (!stat) break;
        if (const auto session = session_from_stat(*stat)) out.push_back(*session);
        const auto parent = stat_field(*stat, 1);
        const auto next = parent ? number_of<pid_t>(*parent) : std::nullopt;
        if (!next || *next == pid) break;
        pid = *next;
    }
    return out;
}

}  // namespace

void record_game_sessions() {
    auto& record = kept_record();
    std::lock_guard lock(record.mutex);
    write_record(record.path);
}

void end_sessions(const std::vector<pid_t>& sessions) {
    if (sessions.empty()) return;
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const auto pid = number_of<pid_t>(entry->path().filename().string());
        if (!pid || *pid <= 1 || *pid == ::getpid()) continue;
        // Held before the check: the kill reaches the process checked, never
        // one that took its number meanwhile.
        platform::UniqueFd pidfd(platform::open_pidfd(*pid));
        if (!pidfd) continue;
        const auto stat = stat_text_of(*pid);
        if (!stat) continue;
        const auto session = session_from_stat(*stat);
        if (session && std::ranges::find(sessions, *session) != sessions.end())
            platform::signal_process(pidfd.get(), SIGKILL);
    }
}

RecordEntries session_record_entries(std::string_view text, std::string_view boot) {
    RecordEntries out;
    const auto first = text.find('\n');
    // Numbers of another boot name other processes.
    if (text.substr(0, first) != "boot " + std::string(boot) || first == std::string_view::npos) return out;
    text.remove_prefix(first + 1);
    std::size_t lines = 0;
    while (!text.empty()) {
        if (++lines > kRecordEntries) {
            out.cut = true;
            break;
        }
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::vector<std::string_view> fields;
        for (std::string_view rest = line; !rest.empty();) {
            const auto space = rest.find(' ');
            fields.push_back(rest.substr(0, space));
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
        }
        if (fields.size() != 2 && fields.size() != 4) continue;
        const auto pid = number_of<pid_t>(fields[0]);
        const auto start = number_of<std::uint64_t>(fields[1]);
        if (!pid || !start || *pid <= 1) continue;
        RecordEntry read{*pid, *start, std::nullopt};
        if (fields.size() == 4) {
            const auto device = number_of<std::uint64_t>(fields[2]);
            const auto inode = number_of<std::uint64_t>(fields[3]);
            if (!device || !inode) continue;
            read.pid_namespace = platform::PidNamespace{*device, *inode};
        }
        out.entries.push_back(read);
    }
    return out;
}

TakeOver take_over_session_record(const fs::path& record, const fs::path& runtime_dir) {
    TakeOver outcome;
    std::vector<pid_t> proven;
    std::size_t namespaces = 0;
    if (auto read = read_record(record, kRecordBytes)) {
        auto [entries, cut] = session_record_entries(read->first, boot_id());
        outcome.cut = read->second || cut;
        const auto lineage = own_lineage();
        for (const auto& entry : entries) {
            if (std::ranges::find(lineage, entry.pid) != lineage.end()) continue;
            platform::UniqueFd pidfd(platform::open_pidfd(entry.pid));
            if (!pidfd) continue;
            const auto stat = stat_text_of(entry.pid);
            if (!stat || start_time_from_stat(*stat) != entry.start_time) continue;
            if (entry.pid_namespace) {
                // Still the first process of the namespace recorded: its end
                // is the namespace's, whatever the game did to its ties.
                if (platform::pid_namespace_of(pidfd.get(), entry.pid) != entry.pid_namespace) continue;
                if (platform::signal_process(pidfd.get(), SIGKILL)) ++namespaces;
                continue;
            }
            // Only a first process that still runs as the one recorded, and
            // still leads its session, proves what the session is.
            if (session_from_stat(*stat) != entry.pid || platform::process_ended(pidfd.get())) continue;
            if (std::ranges::find(proven, entry.pid) == proven.end()) proven.push_back(entry.pid);
        }
    } else {
        std::error_code ec;
        outcome.unreadable = fs::symlink_status(record, ec).type() != fs::file_type::not_found;
    }
    end_sessions(proven);
    outcome.ended = proven.size() + namespaces;
    remove_stale_game_sockets(runtime_dir);
    auto& kept = kept_record();
    std::lock_guard lock(kept.mutex);
    kept.path = record;
    write_record(kept.path);
    return outcome;
}

}  // namespace vantor::game
