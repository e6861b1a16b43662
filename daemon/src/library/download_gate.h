#pragma once

// Whether one record's download may run now, how long the daily window
// still holds it and how fast it may go; the gate a running download asks,
// with its subscription to the library's changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/watch.h"

namespace vantor::library {

class Library;

// The local time of day, read once per question.
struct LocalTime {
    std::uint16_t minute = 0;  // after local midnight
    std::uint8_t second = 0;
};
using LocalClock = std::function<LocalTime()>;
LocalTime local_time_now();

namespace policy {

struct DownloadGate {
    std::optional<std::uint64_t> wait;   // seconds until the window opens, when it holds the record
    std::uint64_t bytes_per_second = 0;  // 0: no limit
    bool open = false;
};

// Takes the state lock; a snapshot whose waiting states went stale is
// published afresh.
DownloadGate download_gate(Library& library, const std::string& key, LocalTime now);

}  // namespace policy

class DownloadGateHandle {
public:
    DownloadGateHandle(std::shared_ptr<Library> library, std::string key, LocalClock clock);

    policy::DownloadGate evaluate();
    // The library's change signal, the value at creation already seen.
    runtime::Watch<std::uint64_t>::Receiver& changes() { return changes_; }
    void mark_seen() { changes_.borrow_and_update(); }
    // A subscription of its own to the same signal.
    runtime::Watch<std::uint64_t>::Receiver subscribe() const;

private:
    std::shared_ptr<Library> library_;
    std::string key_;
    LocalClock clock_;
    runtime::Watch<std::uint64_t>::Receiver changes_;
};

// The gate of (library, key); the local clock unless one is given.
std::shared_ptr<DownloadGateHandle> new_download_gate(std::shared_ptr<Library> library, std::string key,
                                                      LocalClock clock = {});

}  // namespace vantor::library
