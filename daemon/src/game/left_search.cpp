/*
 * Asks the host about one matchmaking ticket, after a first delay, again and again until the
 * ticket is cancelled or no longer searching. start() checks the ticket, makes the stop signal and
 * spawns settle_task on the client's executor, and the Task handle keeps the signal and the task's
 * future. Dropping the handle raises the signal and waits, while release() gives up the handle's
 * share and leaves the coroutine running. Both publishing the signal and letting go of the
 * handle's share are posted to the executor, so the launch's thread does neither itself.
 */
#include "game/left_search.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "diagnostics/log.h"
#include "game/game_client.h"
#include "runtime/either.h"
#include "runtime/wait_future.h"

namespace vantor::game::left_search {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game::left_search";
// Counted in units: with a unit of 1 ms the first request goes out after 60 s and a retry after 5
// s.
constexpr std::uint64_t kFirstWait = 60000;
constexpr std::uint64_t kRetryWait = 5000;
// Handed to send() as it stands, never scaled by the unit.
constexpr std::uint32_t kDeadlineMs = 20000;

// `held` keeps the stop signal alive as long as the task runs, so that a
// task its launch let go is not ended by the signal's end.
asio::awaitable<void> settle_task(GameClient client, host::LeftSearch search, std::chrono::nanoseconds unit,
                                  runtime::Watch<bool>::Receiver stop, std::shared_ptr<runtime::Watch<bool>> held) {
    (void)held;
    runtime::Watch<bool>::Receiver shutdown = client.shutdown;
    std::uint64_t wait = kFirstWait;
    for (;;) {
        if (wait != 0) {
            for (;;) {
                auto waited =
                    co_await runtime::either(stop.changed(), shutdown.changed(), sleep_for(scaled(unit, wait)));
                // Index 2 is the timer, the last of the three; a wake of either signal ends the
                // task only when it carries a stop.
                if (waited.index() == 2) break;
                if (waited.index() == 0 && stopped(stop)) co_return;
                if (waited.index() == 1 && (shutdown.closed() || shutdown.borrow_and_update())) co_return;
            }
        }
        wait = 0;
        // Asked before every request, also when no wait came first.
        if (stopped(stop) || shutdown.peek() || client.gate.is_closed()) co_return;
        auto sent =
            co_await runtime::either(stop.changed(), client.send(host::left_search_request(search), kDeadlineMs));
        if (sent.index() == 0 || stopped(stop)) co_return;
        // Only index 1 is left here, since index 0 has returned above.
        const std::uint8_t outcome = host::left_search_outcome(search, std::get<1>(std::move(sent)));
        if (outcome <= 1) {
            diagnostics::info(kTarget, "left_search_settled",
                              {diagnostics::field("ticket", std::string_view(search.ticket_id)),
                               diagnostics::field("outcome", outcome == 0 ? "Cancelled" : "NotSearching")});
            co_return;
        }
        // Only outcome 3 waits; any other above 1 leaves the wait at 0, so the next request
        // follows at once.
        if (outcome == 3) wait = kRetryWait;
    }
}

}  // namespace

struct Task::Shared {
    asio::any_io_executor executor;
    std::shared_ptr<runtime::Watch<bool>> stop;
    std::future<void> task;
};

Task::~Task() {
    // A handle moved from or released is empty and has nothing to stop.
    if (!shared_) return;
    asio::post(shared_->executor, [stop = shared_->stop] { stop->publish(true); });
    // get() would block on a task that never finishes, so it is called only when this wait returns
    // true.
    if (runtime::wait_unless_stopped(shared_->task, shared_->executor)) {
        try {
            shared_->task.get();
        } catch (...) {
            // Nothing of the task reaches the launch.
        }
    }
    asio::post(shared_->executor, [stop = std::move(shared_->stop)] {});
}

void Task::release() {
    if (!shared_) return;
    // The signal goes on the run time's thread; the task holds its own share.
    asio::post(shared_->executor, [stop = std::move(shared_->stop)] {});
    // Dropping a future that co_spawn gave does not wait for the coroutine, as one from std::async
    // would.
    shared_.reset();
}

std::optional<Task> start(std::optional<host::SearchTicket> pending, std::string_view ticket_id,
                          std::string_view game_id, GameClient client, std::chrono::nanoseconds unit) {
    if (!pending || pending->ticket_id != ticket_id) return std::nullopt;
    auto search = host::LeftSearch::make(pending->ticket_id, pending->idempotency_key);
    if (!search) return std::nullopt;
    diagnostics::info(kTarget, "left_search_pending",
                      {diagnostics::field("game", game_id), diagnostics::field("ticket", ticket_id)});
    Task task;
    task.shared_ = std::make_shared<Task::Shared>();
    task.shared_->executor = client.executor;
    task.shared_->stop = std::make_shared<runtime::Watch<bool>>(false);
    auto receiver = task.shared_->stop->subscribe();
    // Copied out first: the call below moves the client, and the order in which its arguments are
    // evaluated is not fixed.
    auto executor = client.executor;
    task.shared_->task = asio::co_spawn(
        executor, settle_task(std::move(client), std::move(*search), unit, std::move(receiver), task.shared_->stop),
        asio::use_future);
    return task;
}

}  // namespace vantor::game::left_search
