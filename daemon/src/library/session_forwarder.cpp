/*
 * Runs small coroutines that watch a bool channel and call a callback, each cancellable through
 * its Companion's signal.
 */
#include "library/session_forwarder.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

namespace vantor::library {

namespace asio = boost::asio;

// The completion handler holds the signal, so the slot outlives a Companion destroyed first; it
// also drops any exception from the work.
void Companion::start(const asio::any_io_executor& executor, asio::awaitable<void> work) {
    asio::co_spawn(executor, std::move(work),
                   asio::bind_cancellation_slot(signal_->slot(), [signal = signal_](std::exception_ptr) {}));
}

void Companion::abort() { signal_->emit(asio::cancellation_type::terminal); }

asio::awaitable<void> forward_stop(runtime::Watch<bool>::Receiver signal, std::function<void()> raise) {
    bool open = true;
    while (open) {
        // Reading before each wait lets a stop set earlier raise at once.
        if (signal.borrow_and_update()) {
            raise();
            co_return;
        }
        open = co_await signal.changed();
    }
}

asio::awaitable<void> forward_session_end(runtime::Watch<bool>::Receiver ended, std::function<void()> raise) {
    if (!ended.borrow_and_update()) {
        // Any change ends the wait, and so does the channel closing; the
        // new value is not looked at.
        co_await ended.changed();
        // An abort can end the wait too, and raise() must not run then.
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
    raise();
}

}  // namespace vantor::library
