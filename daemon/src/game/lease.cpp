#include "game/lease.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "game/game_client.h"
#include "runtime/either.h"
#include "runtime/wait_future.h"

namespace vantor::game {

namespace asio = boost::asio;

namespace lease {

namespace {

constexpr std::uint64_t kDelays[] = {0, 5000, 15000};
constexpr std::uint32_t kRenewDeadlineMs = 20000;
constexpr std::uint32_t kReleaseDeadlineMs = 3000;

asio::awaitable<void> lease_task(GameClient client, std::chrono::nanoseconds unit,
                                 runtime::Watch<bool>::Receiver stop) {
    host::LeaseState state = host::LeaseState::make(client.now_ms());
    runtime::Watch<bool>::Receiver shutdown = client.shutdown;
    for (;;) {
        if (stopped(stop) || shutdown.borrow_and_update()) break;
        const host::UpstreamRequest renewal = host::lease_renew_request(state);
        // The stop wins the race: it is looked at first on waking.
        auto sent = co_await runtime::either(stop.changed(), client.send(renewal, kRenewDeadlineMs));
        if (sent.index() == 0 || stopped(stop)) break;
        const std::uint8_t outcome = host::lease_answer_outcome(state, std::get<1>(std::move(sent)), client.now_ms());
        const auto delay = scaled(unit, kDelays[outcome]);
        auto waited = co_await runtime::either(stop.changed(), shutdown.changed(), sleep_for(delay));
        if (waited.index() == 0 && stopped(stop)) break;
        if (waited.index() == 1 && shutdown.closed()) break;
    }
    if (client.shutdown.peek() || client.gate.is_closed()) co_return;
    (void)co_await client.send(host::lease_release_request(state, client.now_ms()), kReleaseDeadlineMs);
}

}  // namespace

struct Lease::Shared {
    asio::any_io_executor executor;
    std::shared_ptr<runtime::Watch<bool>> stop;
    std::future<void> task;
};

Lease spawn(GameClient client, std::chrono::nanoseconds unit) {
    Lease lease;
    lease.shared_ = std::make_shared<Lease::Shared>();
    lease.shared_->executor = client.executor;
    lease.shared_->stop = std::make_shared<runtime::Watch<bool>>(false);
    auto receiver = lease.shared_->stop->subscribe();
    auto executor = client.executor;
    lease.shared_->task =
        asio::co_spawn(executor, lease_task(std::move(client), unit, std::move(receiver)), asio::use_future);
    return lease;
}

void Lease::stop() {
    if (!shared_) return;
    // The signal belongs to the run time's thread.
    asio::post(shared_->executor, [stop = shared_->stop] { stop->publish(true); });
    // A stopped run time will never finish the task: nothing is waited for then.
    if (shared_->task.valid() && runtime::wait_unless_stopped(shared_->task, shared_->executor)) {
        try {
            shared_->task.get();
        } catch (...) {
            // The task's own failure is not the launch's.
        }
    }
    auto shared = std::move(shared_);
    // The watch goes on the run time's thread too.
    asio::post(shared->executor, [stop = std::move(shared->stop)] {});
}

Lease::~Lease() { stop(); }

}  // namespace lease

lease::Lease spawn_session_task(GameClient client, std::chrono::nanoseconds unit) {
    return lease::spawn(std::move(client), unit);
}

}  // namespace vantor::game
