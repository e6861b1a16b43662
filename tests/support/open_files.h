#pragma once

// A process's limit of open descriptors as /proc shows it, and a shortage
// of them made for it from outside: its soft limit set to the lowest number
// it has free, so that its next descriptor cannot be had until the limit is
// given back.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace vantor::testing {

struct OpenFiles {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;
    friend bool operator==(const OpenFiles&, const OpenFiles&) = default;
    friend std::ostream& operator<<(std::ostream& out, const OpenFiles& limit) {
        return out << limit.soft << ":" << limit.hard;
    }
};

// The "Max open files" line of a limits text of /proc.
inline std::optional<OpenFiles> open_files_in(const std::string& limits) {
    std::istringstream lines(limits);
    for (std::string line; std::getline(lines, line);) {
        constexpr std::string_view kName = "Max open files";
        if (!line.starts_with(kName)) continue;
        std::istringstream fields(line.substr(kName.size()));
        OpenFiles out;
        if (fields >> out.soft >> out.hard) return out;
    }
    return std::nullopt;
}

inline std::optional<OpenFiles> open_files_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::stringstream text;
    text << in.rdbuf();
    return open_files_in(text.str());
}

// This process's own limit.
inline OpenFiles own_open_files() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return {limit.rlim_cur, limit.rlim_max};
}

// The lowest descriptor number the process has free now.
inline int lowest_free_descriptor(pid_t pid) {
    std::set<int> open;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && entry != end; entry.increment(ec))
        open.insert(std::stoi(entry->path().filename().string()));
    int free = 0;
    while (open.contains(free)) ++free;
    return free;
}

// Sets the soft limit of the process, its hard one kept; whether it could.
inline bool set_soft_open_files(pid_t pid, std::uint64_t soft) {
    rlimit now{};
    if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &now) != 0) return false;
    now.rlim_cur = soft;
    return ::prlimit(pid, RLIMIT_NOFILE, &now, nullptr) == 0;
}

// The process runs short of descriptors from here on: its soft limit is its
// lowest free number and `spare` more. Its limit before, to give back.
inline std::optional<OpenFiles> make_short_of_descriptors(pid_t pid, int spare = 0) {
    const auto before = open_files_of(pid);
    if (!before || !set_soft_open_files(pid, static_cast<std::uint64_t>(lowest_free_descriptor(pid) + spare)))
        return std::nullopt;
    return before;
}

// Keeps a shortage made above as the process lets descriptors go: one it
// closed since, below its soft limit, lowers the limit to it (and `spare`
// more) again; one that stays free would serve every next ask. Whether the
// limit could be read and set.
inline bool keep_short_of_descriptors(pid_t pid, int spare = 0) {
    rlimit now{};
    if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &now) != 0) return false;
    const auto low = static_cast<rlim_t>(lowest_free_descriptor(pid) + spare);
    return low >= now.rlim_cur || set_soft_open_files(pid, low);
}

}  // namespace vantor::testing
