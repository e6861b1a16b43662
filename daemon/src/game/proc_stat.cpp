#include "game/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace vantor::game {

std::optional<std::string> read_proc_file(const std::filesystem::path& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > 65536) return std::nullopt;
    }
}

std::optional<std::string_view> stat_field(std::string_view stat, int index) {
    // The command name may hold spaces and parentheses; the fields after it do not.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    for (int field = 0;; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest = rest.substr(start);
        const auto end = rest.find_first_of(" \n");
        if (field == index) return rest.substr(0, end);
        if (end == std::string_view::npos) return std::nullopt;
        rest = rest.substr(end);
    }
}

std::optional<pid_t> session_from_stat(std::string_view stat) {
    const auto field = stat_field(stat, 3);  // state, ppid, pgrp, session
    if (!field) return std::nullopt;
    const auto session = number_of<pid_t>(*field);
    if (!session || *session <= 0) return std::nullopt;
    return session;
}

std::optional<std::uint64_t> start_time_from_stat(std::string_view stat) {
    const auto field = stat_field(stat, 19);
    if (!field) return std::nullopt;
    return number_of<std::uint64_t>(*field);
}

std::optional<std::string> stat_text_of(pid_t pid) { return read_proc_file("/proc/" + std::to_string(pid) + "/stat"); }

std::optional<ProcStat> proc_stat_of(pid_t pid) {
    const auto stat = stat_text_of(pid);
    if (!stat || stat->size() > 4096) return std::nullopt;
    const auto state = stat_field(*stat, 0);
    const auto parent = stat_field(*stat, 1);
    const auto session = stat_field(*stat, 3);
    if (!state || !parent || !session) return std::nullopt;
    const auto parent_pid = number_of<pid_t>(*parent);
    const auto session_id = number_of<pid_t>(*session);
    if (!parent_pid || !session_id) return std::nullopt;
    return ProcStat{.pid = pid,
                    .parent = *parent_pid,
                    .session = *session_id,
                    .zombie = *state == "Z" || *state == "X",
                    .stopped = *state == "T" || *state == "t",
                    .start_time = start_time_from_stat(*stat)};
}

std::optional<pid_t> session_of(pid_t pid) {
    const auto stat = stat_text_of(pid);
    if (!stat || stat->size() > 4096) return std::nullopt;
    return session_from_stat(*stat);
}

bool stopped_or_traced(pid_t pid) {
    if (const auto seen = proc_stat_of(pid); seen && seen->stopped) return true;
    const auto status = read_proc_file("/proc/" + std::to_string(pid) + "/status");
    if (!status) return false;
    constexpr std::string_view kTracer = "\nTracerPid:";
    const auto at = status->find(kTracer);
    if (at == std::string::npos) return false;
    const auto number = status->find_first_not_of(" \t", at + kTracer.size());
    return number != std::string::npos && (*status)[number] != '0';
}

}  // namespace vantor::game
