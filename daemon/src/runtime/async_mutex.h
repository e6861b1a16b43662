#pragma once

// A mutex for coroutines on the one run-time thread: a waiter is suspended,
// never the thread, and the lock passes to waiters in their order. A waiter
// dropped while it waits (a lost race) gives up its place, or the lock when
// it had just been handed over.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <memory>
#include <utility>

namespace vantor::runtime {

class AsyncMutex {
    struct Waiter {
        boost::asio::steady_timer timer;
        bool handed = false;
        explicit Waiter(const boost::asio::any_io_executor& executor)
            : timer(executor, boost::asio::steady_timer::time_point::max()) {}
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                mutex_ = std::exchange(other.mutex_, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (auto* mutex = std::exchange(mutex_, nullptr)) mutex->unlock();
        }

    private:
        AsyncMutex* mutex_ = nullptr;
    };

    boost::asio::awaitable<Guard> lock() {
        if (!locked_) {
            locked_ = true;
            co_return Guard(this);
        }
        auto waiter = std::make_shared<Waiter>(co_await boost::asio::this_coro::executor);
        waiters_.push_back(waiter);
        Leave leave{*this, waiter};
        boost::system::error_code ec;
        while (!waiter->handed) {
            co_await waiter->timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        }
        leave.taken = true;
        co_return Guard(this);
    }

    bool locked() const { return locked_; }

private:
    struct Leave {
        AsyncMutex& mutex;
        std::shared_ptr<Waiter> waiter;
        bool taken = false;
        ~Leave() {
            if (taken) return;
            if (waiter->handed) {
                mutex.unlock();
            } else {
                std::erase(mutex.waiters_, waiter);
            }
        }
    };

    void unlock() {
        if (waiters_.empty()) {
            locked_ = false;
            return;
        }
        auto next = std::move(waiters_.front());
        waiters_.pop_front();
        next->handed = true;
        next->timer.cancel();
    }

    bool locked_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace vantor::runtime
