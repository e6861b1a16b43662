/*
 * Runs the library's update check on a random timer. start fills in the system's conditions and
 * draw and puts run into the periodic slot; run then loops over a sleep, a look at the closing
 * flag, the tests for a check and the check itself. A failure inside a check is logged by class
 * and the loop goes on, while an abort ends the task.
 */
#include "library/periodic.h"

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <system_error>

#include "diagnostics/log.h"
#include "library/library.h"
#include "library/manage.h"
#include "library/operations.h"
#include "platform/connectivity.h"
#include "platform/power.h"
#include "platform/random.h"

namespace vantor::library::periodic {

namespace asio = boost::asio;

namespace {

constexpr std::uint8_t kLowBatteryPercent = 20;
constexpr std::string_view kTarget = "vantor_desktop_daemon::library";

// What kind of failure ended a cycle, for the log: no message text, which
// may carry paths.
std::string_view error_class(const std::exception_ptr& failure) {
    // The order of the handlers matters: bad_alloc and system_error both derive from
    // std::exception and would be reported as "exception" if that came first.
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "memory";
    } catch (const std::system_error&) {
        return "system";
    } catch (const std::exception&) {
        return "exception";
    } catch (...) {
        return "unknown";
    }
}

// A draw that fails leaves r at 0: the shortest delay.
std::uint16_t draw_or_zero(const Draw& draw) {
    try {
        return draw();
    } catch (...) {
        return 0;
    }
}

// A paused download counts as idle, so it does not hold back the checks.
bool idle(const LibraryState& state, const std::string& key, const Record& record) {
    return state.run_of(key).launch == LaunchPhase::idle && !in_flight(record.status);
}

}  // namespace

asio::awaitable<void> SystemConditions::sleep(std::chrono::nanoseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

bool SystemConditions::network_available() {
    // Any hint other than no_internet counts as available, so an unclear reading does not stop the
    // checks.
    return platform::network_connectivity_hint_at(roots_.proc_net, roots_.sys_class_net) !=
           platform::ConnectivityHint::no_internet;
}

bool SystemConditions::low_battery() {
    auto percent = platform::power_status_at(roots_.power_supply);
    // Without a reading the battery is not low; 20 itself still is.
    return percent && *percent <= kLowBatteryPercent;
}

std::uint16_t system_draw() {
    std::array<std::uint8_t, 2> bytes{};
    platform::fill_random(bytes);
    // The first byte is the low one: 0x34 then 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The product is at most 117,963,000 and fits 32 bits. For r = 32767 the division gives 899, so
// the delay is 2699 s.
std::chrono::seconds delay_for(std::uint16_t r) { return std::chrono::seconds(1800 + std::uint32_t{r} * 1800 / 65535); }

bool check_due(Library& library) {
    return library.with_state([](LibraryState& state) {
        if (!state.player || state.checking_updates || state.moving_storage) return false;
        const auto& records = state.journal.records;
        return std::all_of(records.begin(), records.end(),
                           [&](const auto& entry) { return idle(state, entry.first, entry.second); });
    });
}

asio::awaitable<void> run(std::shared_ptr<Library> library, std::shared_ptr<Conditions> conditions, Draw draw) {
    for (;;) {
        // Sleeping comes first, so starting the daemon does not set off a check at once. It also
        // stands outside the try: an abort during the sleep leaves the coroutine directly.
        co_await conditions->sleep(delay_for(draw_or_zero(draw)));
        if (library->with_state([](LibraryState& state) { return state.closing; })) co_return;
        // One failed cycle must not end the checks for the daemon's life.
        std::exception_ptr failure;
        try {
            // The library's state is tested first, so the system's folders are read only when a
            // check is due.
            if (check_due(*library) && conditions->network_available() && !conditions->low_battery()) {
                // Refused or already running, a check ends the cycle quietly.
                Management action = management::CheckUpdates{};
                (void)co_await manage::handle_management(library, std::move(action));
            }
        } catch (...) {
            // Kept for after the handler, because co_await is not allowed inside a catch block and
            // the cancellation state below needs one.
            failure = std::current_exception();
        }
        if (!failure) continue;
        // An abort arrives as a failure too, and still ends the task.
        if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
            std::rethrow_exception(failure);
        diagnostics::warn(kTarget, "library_periodic_failed",
                          {diagnostics::field("error_class", error_class(failure))});
    }
}

void start(const std::shared_ptr<Library>& library, std::shared_ptr<Conditions> conditions, Draw draw) {
    if (!conditions) conditions = std::make_shared<SystemConditions>();
    if (!draw) draw = system_draw;
    // Calling run only creates the suspended coroutine; its body begins once the slot starts it.
    // Its own shared pointer keeps the library alive meanwhile.
    library->start_in_slot(library->periodic_slot(), run(library, std::move(conditions), std::move(draw)));
}

}  // namespace vantor::library::periodic
