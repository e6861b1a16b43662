#pragma once

// Every wait of the account session goes through one clock, so that tests
// can freeze the monotonic clock, jump the wall clock and run back-off
// schedules without waiting.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace vantor::auth {

using Instant = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    virtual WallTime wall_now() const = 0;
    // Completes after `duration` on the monotonic clock (or when dropped).
    virtual boost::asio::awaitable<void> sleep(std::chrono::nanoseconds duration) = 0;
};

// The steady and system clocks, and a timer on the caller's executor.
std::shared_ptr<Clock> system_clock();

// One point in time kept twice: reached when either clock reaches it, so
// that time spent while the computer sleeps still counts.
struct Deadline {
    Instant instant;
    WallTime wall;
    static Deadline after(const Clock& clock, Instant instant);
};

bool token_due(const Clock& clock, const Deadline& deadline);

// The back-off after an "unavailable": doubled, and cut to 300 s.
std::chrono::nanoseconds next_backoff(std::chrono::nanoseconds backoff);

// Sleeps until the instant or its wall-clock twin, looking at both clocks
// at least every 15 s.
boost::asio::awaitable<void> sleep_until_deadline(Clock& clock, Instant instant);

}  // namespace vantor::auth
