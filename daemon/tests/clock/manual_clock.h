#pragma once

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <list>
#include <memory>
#include <vector>

#include "clock/session_clock.h"

namespace vantor::auth {

// Time moves only when the test says so. Sleepers wait until the monotonic
// clock reaches their time; moving the wall clock alone (a suspended
// computer) wakes nobody.
class ManualClock final : public Clock {
public:
    Instant now() const override { return steady_; }
    WallTime wall_now() const override { return wall_; }
    boost::asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override {
        auto timer = std::make_shared<boost::asio::steady_timer>(co_await boost::asio::this_coro::executor,
                                                                 boost::asio::steady_timer::time_point::max());
        auto at = sleepers_.insert(sleepers_.end(), Sleeper{steady_ + duration, duration, timer});
        struct Leave {
            std::list<Sleeper>& list;
            std::list<Sleeper>::iterator at;
            ~Leave() { list.erase(at); }
        } leave{sleepers_, at};
        while (steady_ < at->until) {
            boost::system::error_code ec;
            co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            boost::asio::cancellation_state state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none) co_return;
        }
    }

    void advance(std::chrono::nanoseconds by) {
        steady_ += std::chrono::duration_cast<Instant::duration>(by);
        wall_ += std::chrono::duration_cast<WallTime::duration>(by);
        for (auto& sleeper : sleepers_) sleeper.timer->cancel();
    }
    void suspend(std::chrono::nanoseconds by) { wall_ += std::chrono::duration_cast<WallTime::duration>(by); }
    // The durations of the sleeps still waiting for their time.
    std::vector<std::chrono::nanoseconds> sleeping() const {
        std::vector<std::chrono::nanoseconds> out;
        for (const auto& sleeper : sleepers_)
            if (sleeper.until > steady_) out.push_back(sleeper.duration);
        return out;
    }

    // Whether every sleep the clock has passed has woken and gone on: what
    // the last advance set off has had its turn.
    bool caught_up() const {
        for (const auto& sleeper : sleepers_)
            if (sleeper.until <= steady_) return false;
        return true;
    }

private:
    struct Sleeper {
        Instant until;
        std::chrono::nanoseconds duration;
        std::shared_ptr<boost::asio::steady_timer> timer;
    };
    Instant steady_{std::chrono::hours(1)};
    WallTime wall_{std::chrono::hours(24 * 365 * 50)};
    std::list<Sleeper> sleepers_;
};

}  // namespace vantor::auth
