#include "game/game_client.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <limits>

namespace vantor::game {

namespace asio = boost::asio;

std::uint64_t system_now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() <= 0) return 1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms <= 0 ? 1 : static_cast<std::uint64_t>(ms);
}

std::chrono::nanoseconds scaled(std::chrono::nanoseconds unit, std::uint64_t count) {
    using Rep = std::chrono::nanoseconds::rep;
    const auto max = std::numeric_limits<Rep>::max();
    if (unit.count() <= 0 || count == 0) return std::chrono::nanoseconds(0);
    if (count > static_cast<std::uint64_t>(max / unit.count())) return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(unit.count() * static_cast<Rep>(count));
}

asio::awaitable<void> sleep_for(std::chrono::nanoseconds span) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_at(span == std::chrono::nanoseconds::max()
                         ? asio::steady_timer::time_point::max()
                         : asio::steady_timer::clock_type::now() +
                               std::chrono::duration_cast<asio::steady_timer::duration>(span));
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

bool stopped(const runtime::Watch<bool>::Receiver& stop) { return stop.peek() || stop.closed(); }

}  // namespace vantor::game
