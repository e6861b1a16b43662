#include "game/lane.h"

#include "host/answers.h"

namespace vantor::game {

AnalyticsLane::AnalyticsLane(std::shared_ptr<host::PlayerHost> host, host::SessionGate gate)
    : host_(std::move(host)), gate_(std::move(gate)) {
    worker_ = std::thread([this] { work(); });
}

AnalyticsLane::~AnalyticsLane() {
    std::optional<Item> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped = std::exchange(waiting_, std::nullopt);
        changed_.notify_all();
    }
    if (dropped) transport::close(dropped->connection);
    worker_.join();
}

void AnalyticsLane::submit(transport::Connection connection, host::HostRequest request) {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_ && !closed_) {
            waiting_.emplace(Item{std::move(connection), std::move(request)});
            changed_.notify_all();
            return;
        }
    }
    host::channel::write_problem(connection, 429, "capacity_exceeded", "analytics background lane is busy", false);
    transport::close(connection);
}

void AnalyticsLane::work() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return waiting_.has_value() || closed_; });
            if (!waiting_) return;
            item = std::move(*waiting_);
            waiting_.reset();
        }
        if (gate_.is_closed()) {
            host::channel::write_problem(item.connection, 503, "host_closed", "player session has ended", false);
        } else {
            try {
                host_->answer_analytics(item.connection, item.request);
            } catch (...) {
                // A failed operation ends only its own request.
            }
        }
        transport::close(item.connection);
    }
}

}  // namespace vantor::game
