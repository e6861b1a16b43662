/*
 * Turns raw byte counts from a download into a throttled, smoothed progress report in the game's
 * run entry. publish_progress updates the estimate under the target's own lock and keeps that lock
 * while it writes through with_state, so accepted counts reach the entry in order. mark_verifying
 * ends the reporting by setting the status and clearing the rate.
 */
#include "library/progress.h"

#include <cmath>
#include <limits>

#include "library/library.h"

namespace vantor::library {

namespace {

using namespace std::chrono;

// The rate to report: none in the estimate's first second.
std::uint64_t reported_rate(const ProgressTarget& target, steady_clock::time_point now) {
    if (now - target.start < seconds(1)) return 0;
    const double rounded = std::round(target.rate);
    if (std::isnan(rounded) || rounded < 0) return 0;
    // The constant is 2^64, one past the largest std::uint64_t; converting a double that large
    // would be undefined.
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

}  // namespace

ProgressTarget::ProgressTarget(std::shared_ptr<Library> library_, std::string key_, Clock clock_)
    : library(std::move(library_)),
      key(std::move(key_)),
      clock(clock_ ? std::move(clock_) : Clock(&steady_clock::now)) {}

void publish_progress(ProgressTarget& target, std::uint64_t count) {
    count += target.offset.load();
    std::lock_guard rate_lock(target.lock);
    auto now = target.clock();
    // A count equal to the total skips the throttle, otherwise a finish within 250 ms of the last
    // write would never show.
    if (target.phase != ProgressTarget::Phase::none && now - target.last < milliseconds(250) &&
        count != target.total.load())
        return;
    std::uint64_t rate = 0;
    // A smaller count must not reach the unsigned subtraction below, where it would wrap to a huge
    // rate.
    if (target.phase == ProgressTarget::Phase::none || count < target.last_count) {
        target.last = target.start = now;
        target.last_count = count;
        target.phase = ProgressTarget::Phase::first;
    } else {
        // The floor of one millisecond keeps two calls at the same instant from dividing by zero.
        const double dt = std::max(duration<double>(now - target.last).count(), 0.001);
        const double instant = static_cast<double>(count - target.last_count) / dt;
        // The weight grows with the time elapsed: after 1 s it is 1 - e^-0.25, about 0.22, so a
        // rate of 100 moves to about 122 when the instant rate is 200.
        if (target.phase == ProgressTarget::Phase::smoothing)
            target.rate += (instant - target.rate) * (1 - std::exp(-0.25 * dt));
        else
            target.rate = instant;
        target.last = now;
        target.last_count = count;
        target.phase = ProgressTarget::Phase::smoothing;
        rate = reported_rate(target, now);
    }
    if (!target.library) return;
    target.library->with_state([&](LibraryState& state) {
        // Checked first because run[key] would create an entry for a record that is gone.
        if (!state.journal.records.contains(target.key)) return;
        RunTime& run = state.run[target.key];
        run.received = count;
        run.bytes_per_second = rate;
        ++target.written;
        target.library->note_change(state);
    });
}

void mark_verifying(Library& library, const std::string& key) {
    library.with_state([&](LibraryState& state) {
        auto found = state.journal.records.find(key);
        if (found == state.journal.records.end()) return;
        found->second.status = Status::verifying;
        state.run[key].bytes_per_second = 0;
        library.note_change(state);
    });
}

}  // namespace vantor::library
