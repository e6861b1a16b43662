#pragma once

// The library's state under its lock: the journal, the storage figures, the
// signed-in player, the running tasks, the flags, and each record's values
// that live only while the daemon runs.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/journal.h"
#include "library/records.h"

namespace vantor::runtime {
template <typename T>
class Watch;
}

namespace vantor::library {

// A game being played: since when (on the monotonic clock) and by whom.
struct PlaySession {
    std::chrono::steady_clock::time_point start;
    std::string player;
    bool operator==(const PlaySession&) const = default;
};

// What a record carries beside its journal fields, reset at every start.
struct RunTime {
    std::optional<Crash> crash;
    std::uint64_t received = 0;
    std::uint64_t bytes_per_second = 0;
    std::optional<UpdateTrigger> trigger;
    LaunchPhase launch = LaunchPhase::idle;
    std::vector<std::string> programs;  // offered when a release holds more than one
    std::optional<PlaySession> play;
    bool operator==(const RunTime&) const = default;
};

// One game's install or launch task: its stop signal (true: stop) and
// whether it has ended.
struct TaskEntry {
    std::shared_ptr<runtime::Watch<bool>> stop;
    std::shared_ptr<const bool> done;  // none: started, not yet handed over
};

struct LibraryState {
    Journal journal;
    Storage storage;
    std::optional<std::string> player;
    std::map<std::string, TaskEntry> tasks;
    std::map<std::string, RunTime> run;  // by record key; missing means all defaults
    bool moving_storage = false;
    bool checking_updates = false;
    bool closing = false;
    std::optional<Problem> management_problem;

    const RunTime& run_of(const std::string& key) const;
};

}  // namespace vantor::library
