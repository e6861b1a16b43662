#include "game/spawn_gate.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>

#include "auth/auth.h"
#include "library/records.h"

namespace vantor::game {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds kLook{50};

// What the calling thread and the lock holder on the run time share.
struct Handover {
    explicit Handover(const asio::any_io_executor& executor)
        : released(executor, asio::steady_timer::time_point::max()) {}
    std::promise<bool> entered;   // true: the lock is held for the calling thread
    asio::steady_timer released;  // run-time side only: cancelled once the start is over
    bool done = false;            // run-time side only
};

// Holds the lock, the session checked, until the calling thread is done.
asio::awaitable<void> hold_for_start(std::shared_ptr<Handover> handover) {
    handover->entered.set_value(true);
    while (!handover->done) {
        boost::system::error_code ec;
        co_await handover->released.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

asio::awaitable<void> gate(std::shared_ptr<auth::AuthService> account, std::uint64_t generation,
                           std::shared_ptr<Handover> handover) {
    // Named: g++ 12 destroys an owning lambda temporary of a co_await
    // expression twice.
    std::move_only_function<asio::awaitable<void>()> body = [handover] { return hold_for_start(handover); };
    bool ran = co_await account->while_usable(generation, std::move(body));
    if (!ran) handover->entered.set_value(false);
}

}  // namespace

std::optional<library::Problem> spawn_under_session(std::shared_ptr<auth::AuthService> account,
                                                    std::uint64_t generation, const asio::any_io_executor& executor,
                                                    std::stop_token stop, std::move_only_function<bool()> start) {
    using library::Problem;
    if (!account) return Problem::sign_in_required;
    auto handover = std::make_shared<Handover>(executor);
    auto entered = handover->entered.get_future();
    auto finished = asio::co_spawn(executor, gate(std::move(account), generation, handover), asio::use_future);

    // The run time may also drop the gate unrun, when it is shutting down.
    while (entered.wait_for(kLook) != std::future_status::ready) {
        if (finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    }
    bool inside = entered.wait_for(std::chrono::seconds(0)) == std::future_status::ready && entered.get();
    std::optional<Problem> outcome;
    if (!inside) {
        outcome = Problem::sign_in_required;
    } else if (stop.stop_requested()) {
        outcome = Problem::cancelled;
    } else {
        try {
            if (!start()) outcome = Problem::launch_failed;
        } catch (...) {
            outcome = Problem::launch_failed;
        }
    }
    if (inside) {
        asio::post(executor, [handover] {
            handover->done = true;
            handover->released.cancel();
        });
    }
    // The lock is given back before the caller goes on.
    try {
        finished.get();
    } catch (...) {
    }
    return outcome;
}

}  // namespace vantor::game
