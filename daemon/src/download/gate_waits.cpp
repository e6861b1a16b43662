/*
 * Gives a transfer its waits as coroutines that can be raced against its work, along with checks
 * that do not wait. The stop signal and the gate are watched apart: the first yields cancelled,
 * the second download_deferred, and the stop signal is asked first where both are checked. pace
 * ties them together, asking both before and after a delay worked out from the gate's current
 * limit.
 */
#include "download/gate_waits.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cmath>

#include "download/stoppable.h"
#include "library/download_gate.h"
#include "runtime/either.h"
#include "runtime/watch.h"

namespace vantor::download {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> sleep_for(std::chrono::nanoseconds delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    boost::system::error_code ec;
    // A cancelled timer reports through ec instead of throwing, so the wait just ends.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> forever() {
    // The latest time point the clock can hold, so in practice cancellation ends this wait.
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace

// Copies the signal into an atomic that blocking code such as hash_file can poll. The value is
// read before the first wait, so a signal already up counts at once. The flag is raised here but
// not lowered.
asio::awaitable<void> follow_stop(runtime::Watch<bool>::Receiver stop, std::shared_ptr<StopFlag> flag) {
    bool changed = true;
    while (changed) {
        if (stop.borrow_and_update()) flag->store(true);
        changed = co_await stop.changed();
    }
    // Cancelled: the work has ended. Otherwise the signal's channel is gone
    // and the flag stays as it is until the work ends.
    asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() == asio::cancellation_type::none) co_await forever();
}

std::optional<Problem> check_cancelled(const runtime::Watch<bool>& stop) {
    if (stop.current()) return Problem::cancelled;
    return std::nullopt;
}

std::expected<std::uint64_t, Problem> poll_unless_cancelled(const runtime::Watch<bool>& stop,
                                                            library::DownloadGateHandle& gate) {
    if (stop.current()) return std::unexpected(Problem::cancelled);
    auto decision = gate.evaluate();
    if (!decision.open) return std::unexpected(Problem::download_deferred);
    // Zero means no limit: pace skips its delay for it.
    return decision.bytes_per_second;
}

asio::awaitable<void> wait_for_change(const runtime::Watch<bool>& stop) {
    // Subscribing before the look leaves no gap in which a raised signal could be missed.
    auto receiver = stop.subscribe();
    if (receiver.peek()) co_return;
    // The flag only ever turns true: any change, or the channel closing, ends the wait.
    co_await receiver.changed();
}

asio::awaitable<void> wait_for_slot(const library::GameContents& store) {
    if (!store.gate) {
        co_await forever();
        co_return;
    }
    auto changes = store.gate->subscribe();
    bool changed = true;
    while (changed) {
        // A change is only a prompt to ask again; the answer comes from evaluate().
        changes.borrow_and_update();
        if (!store.gate->evaluate().open) co_return;
        changed = co_await changes.changed();
    }
    // The library is gone: the gate stays as it is.
    asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    // Returning would tell the awaiter that the gate had closed.
    if (state.cancelled() == asio::cancellation_type::none) co_await forever();
}

// The rate must not be zero, which pace rules out before calling. For example, 65,536 bytes at
// 1,048,576 bytes per second give 0.0625 s, or 62,500,000 ns.
std::chrono::nanoseconds pace_delay(std::uint64_t length, std::uint64_t bytes_per_second) {
    const double seconds = static_cast<double>(length) / static_cast<double>(bytes_per_second);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

asio::awaitable<std::optional<Problem>> pace(std::uint64_t length, library::DownloadGateHandle& gate,
                                             const runtime::Watch<bool>& stop, PaceSchedule* schedule) {
    if (stop.current()) co_return Problem::cancelled;
    auto decision = gate.evaluate();
    if (!decision.open) co_return Problem::download_deferred;
    if (decision.bytes_per_second > 0) {
        auto delay = pace_delay(length, decision.bytes_per_second);
        if (schedule) {
            const auto now = std::chrono::steady_clock::now();
            // Behind by more than a second (a slow server, the first piece): no more credit.
            if (schedule->next + std::chrono::seconds(1) < now) schedule->next = now;
            // The due time moves on by the full delay, and the wait is what remains of it. With a
            // 250 ms delay and a schedule 100 ms behind, this piece waits 150 ms; 400 ms behind,
            // it does not wait.
            schedule->next += delay;
            delay = std::max(std::chrono::nanoseconds(0), schedule->next - now);
        }
        auto waited = co_await runtime::either(wait_for_change(stop), sleep_for(delay));
        // Index 0 is the stop wait, which also completes when its channel closes. The second test
        // catches a signal raised just as the timer won.
        if (waited.index() == 0 || stop.current()) co_return Problem::cancelled;
    }
    if (stop.current()) co_return Problem::cancelled;
    // The gate may have closed during the delay. A limit changed meanwhile counts from the next
    // piece.
    if (!gate.evaluate().open) co_return Problem::download_deferred;
    co_return std::nullopt;
}

}  // namespace vantor::download
