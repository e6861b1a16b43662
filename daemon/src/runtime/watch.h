#pragma once

// A single-value channel with a version counter. A publisher replaces the
// value; each receiver remembers the version it has seen and waits for a
// newer one, so a burst of publications reaches a follower as one change.
// Everything runs on the daemon's one run-time thread.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <vector>

namespace vantor::runtime {

template <typename T>
class Watch {
    struct State {
        T value;
        std::uint64_t version = 0;
        bool closed = false;
        std::vector<std::weak_ptr<boost::asio::steady_timer>> waiters;

        void wake() {
            for (auto& w : waiters) {
                if (auto timer = w.lock()) timer->cancel();
            }
            waiters.clear();
        }
    };

public:
    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)), seen_(state_->version) {}

        // The current value, marked as seen.
        const T& borrow_and_update() {
            seen_ = state_->version;
            return state_->value;
        }
        const T& peek() const { return state_->value; }
        bool has_changed() const { return state_->version != seen_ || state_->closed; }
        bool closed() const { return state_->closed; }

        // Waits until a newer value is published or the publisher goes
        // away; true for a change, false when the publisher is gone.
        boost::asio::awaitable<bool> changed() {
            while (!has_changed()) {
                auto timer = std::make_shared<boost::asio::steady_timer>(co_await boost::asio::this_coro::executor,
                                                                         boost::asio::steady_timer::time_point::max());
                state_->waiters.push_back(timer);
                // Off the list however the wait ends: waits that lose a race
                // are many, and the list is cleared only by a publication.
                Enlisted enlisted{*state_, timer.get()};
                boost::system::error_code ec;
                co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                // A publication cancels the timer too; only a cancelled wait ends here.
                boost::asio::cancellation_state state = co_await boost::asio::this_coro::cancellation_state;
                if (state.cancelled() != boost::asio::cancellation_type::none) co_return false;
            }
            co_return state_->version != seen_ && !state_->closed;
        }

        // Waits until `done()` holds, looking again at each publication. Each
        // is marked seen before the look, so one that leaves `done()` false
        // waits for the next instead of waking the wait at once. True once it
        // holds; false when the publisher went away first.
        template <typename Done>
        boost::asio::awaitable<bool> until(const Done& done) {
            for (;;) {
                borrow_and_update();
                if (done()) co_return true;
                // A local first: g++ 12 miscompiles `if (!co_await ...)` in a loop.
                const bool open = co_await changed();
                if (!open) co_return done();
            }
        }

    private:
        struct Enlisted {
            State& state;
            const boost::asio::steady_timer* timer;
            ~Enlisted() {
                std::erase_if(state.waiters, [this](const std::weak_ptr<boost::asio::steady_timer>& waiter) {
                    auto held = waiter.lock();
                    return !held || held.get() == timer;
                });
            }
        };

        std::shared_ptr<State> state_;
        std::uint64_t seen_;
    };

    explicit Watch(T initial) : state_(std::make_shared<State>()) { state_->value = std::move(initial); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() {
        state_->closed = true;
        state_->wake();
    }

    void publish(T value) {
        state_->value = std::move(value);
        ++state_->version;
        state_->wake();
    }
    const T& current() const { return state_->value; }
    // How many waits are under way.
    std::size_t waiting() const { return state_->waiters.size(); }
    Receiver subscribe() const { return Receiver(state_); }

private:
    std::shared_ptr<State> state_;
};

}  // namespace vantor::runtime
