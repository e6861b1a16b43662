#pragma once

// A download's running byte count and smoothed rate, written into the
// game's library entry at most four times a second, and the switch of an
// entry to "verifying".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vantor::download {
class WrittenExtent;
}

namespace vantor::library {

class Library;

// One per acquisition, shared by every file it downloads.
struct ProgressTarget {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressTarget(std::shared_ptr<Library> library, std::string key, Clock clock = {});

    std::shared_ptr<Library> library;  // none: the rate is kept, nothing written
    std::string key;
    // The acquisition's expected total, set by its caller.
    std::atomic<std::uint64_t> total{0};
    // Added to every count: the bytes of the release's parts fetched before.
    std::atomic<std::uint64_t> offset{0};

    // The rate estimate, behind its own lock.
    enum class Phase : std::uint8_t { none, first, smoothing };
    std::mutex lock;
    Clock clock;
    std::chrono::steady_clock::time_point last;
    std::chrono::steady_clock::time_point start;
    std::uint64_t last_count = 0;
    Phase phase = Phase::none;
    double rate = 0;
    // How many times the entry was written (tests count the publications).
    std::uint64_t written = 0;
    // Told how far the partial file of the download under way is written,
    // for an unpack that follows it; none: nobody follows.
    std::shared_ptr<download::WrittenExtent> extent;
};

// Writes `count` and the rate into the entry, unless the last write was
// less than 250 ms ago (a count equal to the total is always written). A
// count below the last one starts the estimate afresh.
void publish_progress(ProgressTarget& target, std::uint64_t count);

// The entry downloads no more: it is being verified.
void mark_verifying(Library& library, const std::string& key);

}  // namespace vantor::library
