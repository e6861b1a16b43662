/*
 * Closes a game's connection when a stop comes, so that work blocked on it returns.
 * RequestWatchdog needs just a stop callback; PlayerEventsThread runs the stream on one thread and
 * a watchdog on a second, tied together by one stop source. Whichever ends first requests that
 * stop, and the stream thread joins the watchdog before it reports its own end.
 */
#include "game/watchdog.h"

#include <exception>

#include "diagnostics/log.h"

namespace vantor::game {

namespace {

constexpr std::string_view kEventsTarget = "vantor_desktop_daemon::game::events";

}  // namespace

// If the launch has already stopped, the callback runs right here and the connection is closed
// before the constructor returns.
RequestWatchdog::RequestWatchdog(std::stop_token launch_stop, transport::Connection connection)
    : close_(std::move(launch_stop), Close{std::move(connection)}) {}

PlayerEventsThread::PlayerEventsThread(std::shared_ptr<host::PlayerHost> host, transport::Connection connection,
                                       host::EventStreamAsk ask, std::string game_id, std::stop_token launch_stop,
                                       std::function<void()> ended)
    : alive_(std::make_shared<int>(0)) {
    thread_ = std::thread([host = std::move(host), connection = std::move(connection), ask = std::move(ask),
                           game_id = std::move(game_id), launch_stop, stream = stop_.get_token(), source = stop_,
                           alive = alive_, ended = std::move(ended)]() mutable {
        // The stream's watchdog: a stop of the stream or of the launch closes
        // the connection, so that a write blocked on it returns at once.
        std::thread watchdog([connection, launch_stop, stream, source]() mutable {
            std::mutex mutex;
            std::condition_variable changed;
            bool woken = false;
            auto wake = [&] {
                std::lock_guard lock(mutex);
                woken = true;
                changed.notify_all();
            };
            // A stop requested earlier runs `wake` during construction; `woken` remembers it, so
            // the wait below does not miss it.
            std::stop_callback on_stream(stream, wake);
            std::stop_callback on_launch(launch_stop, wake);
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return woken; });
            }
            // Not under the lock: a first stop of the stream runs `wake` here.
            source.request_stop();
            transport::close(connection);
        });
        std::optional<std::string> stage;
        try {
            stage = host->run_event_stream(connection, ask, stream);
        } catch (...) {
            stage = "transport_panic";
        }
        if (stage && !stream.stop_requested()) {
            diagnostics::warn(
                kEventsTarget, "player_events_closed",
                {diagnostics::field("game", std::string_view(game_id)),
                 diagnostics::field("stage", std::string_view(*stage)), diagnostics::field("code", "unavailable")});
        }
        // Releases the watchdog when the stream ended by itself; without it the join would wait
        // for a stop that may not come.
        source.request_stop();
        watchdog.join();
        // Dropped before `ended`, so player_events_stopped is already true inside that callback.
        alive.reset();
        if (ended) ended();
    });
}

PlayerEventsThread::~PlayerEventsThread() {
    stop_.request_stop();
    // The handle must not be destroyed from within `ended`, as the thread would then join itself.
    if (thread_.joinable()) thread_.join();
}

bool player_events_stopped(const PlayerEventsThread* handle) {
    if (handle == nullptr || !handle->alive_) return true;
    // A count of 1 means only the handle's own reference is left.
    return handle->stop_.stop_requested() || handle->alive_.use_count() == 1;
}

}  // namespace vantor::game
