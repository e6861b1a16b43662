#pragma once

// The user namespace of a contained job as a test reads it back: its id
// maps, and what the job of this process should map.

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace vantor::testing {

// One line of a process's "uid_map", "gid_map" (its three numbers
// single-spaced) or its "setgroups".
inline std::string id_map(pid_t pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::string out;
    for (std::string word; file >> word;) out += (out.empty() ? "" : " ") + word;
    return out;
}

// What a job that this process starts maps of `id` (its user or group):
// every id to itself where it may (as root), else only its own.
inline std::string own_id_map(unsigned id) {
    const std::string own = std::to_string(id);
    return ::geteuid() == 0 ? "0 0 4294967295" : own + " " + own + " 1";
}

}  // namespace vantor::testing
