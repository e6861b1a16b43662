/*
 * Supplies the real clocks and the wait for a deadline that is built on any Clock. The wait turns
 * a steady instant into a pair of steady and wall times, then sleeps in slices and checks both
 * clocks again after each one.
 */
#include "clock/session_clock.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace vantor::auth {

namespace {

class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    WallTime wall_now() const override { return std::chrono::system_clock::now(); }
    boost::asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration));
        // Takes the timer's error, so that a cancelled wait ends quietly instead of throwing.
        boost::system::error_code ec;
        co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
};

// Bounds how long a jump of the wall clock goes unnoticed: a 40 s wait is slept as 15, 15 and 10
// s.
constexpr std::chrono::seconds kLongestSleep{15};

}  // namespace

std::shared_ptr<Clock> system_clock() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

Deadline Deadline::after(const Clock& clock, Instant instant) {
    auto now = clock.now();
    // An instant already past leaves zero, which makes the wall twin the present and the deadline
    // due at once.
    auto left = instant > now ? instant - now : Instant::duration::zero();
    return Deadline{instant, clock.wall_now() + std::chrono::duration_cast<WallTime::duration>(left)};
}

std::chrono::nanoseconds next_backoff(std::chrono::nanoseconds backoff) {
    // 200 s becomes 300 s, not 400 s, and 300 s stays there.
    return std::min<std::chrono::nanoseconds>(backoff * 2, std::chrono::seconds(300));
}

bool token_due(const Clock& clock, const Deadline& deadline) {
    return clock.now() >= deadline.instant || clock.wall_now() >= deadline.wall;
}

boost::asio::awaitable<void> sleep_until_deadline(Clock& clock, Instant instant) {
    auto deadline = Deadline::after(clock, instant);
    while (!token_due(clock, deadline)) {
        auto left = deadline.instant - clock.now();
        co_await clock.sleep(std::min<std::chrono::nanoseconds>(left, kLongestSleep));
    }
}

}  // namespace vantor::auth
