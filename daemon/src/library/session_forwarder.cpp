#include "library/session_forwarder.h"

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>

namespace vantor::library {

namespace asio = boost::asio;

asio::awaitable<void> forward_session_end(runtime::Watch<bool>::Receiver ended, std::function<void()> raise) {
    if (!ended.borrow_and_update()) {
        // Any change ends the wait, and so does the channel closing; the
        // new value is not looked at.
        co_await ended.changed();
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
    raise();
}

}  // namespace vantor::library
