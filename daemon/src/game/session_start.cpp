#include "game/session_start.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "game/spawn_gate.h"
#include "library/records.h"
#include "platform/process_job.h"
#include "play_events/play_events.h"

namespace vantor::game {

std::expected<Process, library::Problem> start_under_session(std::shared_ptr<auth::AuthService> account,
                                                             std::uint64_t generation,
                                                             const boost::asio::any_io_executor& executor,
                                                             std::stop_token stop, const ProcessCommand& command,
                                                             const std::function<bool()>& stopped) {
    using library::Problem;
    std::optional<Process> process;
    bool init_failed = false;
    auto refused = spawn_under_session(std::move(account), generation, executor, std::move(stop), [&] {
        auto started = begin_process(command, StartOptions{.ends_with_daemon = true});
        if (!started) {
            init_failed = started.error().init_failed;
            return false;
        }
        process.emplace(std::move(*started));
        return true;
    });
    if (refused) return std::unexpected(init_failed ? Problem::app_update_required : *refused);
    // Waited for outside the session's lock: a start that never reports
    // holds neither the account nor its stop for longer than its bound.
    if (auto begun = process->await_start(platform::kStartLimit, stopped); !begun) {
        if (begun.error().code == ECANCELED) return std::unexpected(Problem::cancelled);
        // The init is the program's own: only updating the program brings it back.
        return std::unexpected(begun.error().init_failed ? Problem::app_update_required : Problem::launch_failed);
    }
    return std::move(*process);
}

std::chrono::milliseconds pass_wait(const play_events::PlayTracker* tracker, const Process& process) {
    using Clock = std::chrono::steady_clock;
    Clock::duration wait = tracker ? play_events::until_heartbeat(*tracker) : play_events::kHeartbeatInterval;
    if (const auto look = process.next_look()) wait = std::min(wait, *look - Clock::now());
    // Rounded up: a wait cut short of its time would only come back at once.
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero()));
}

}  // namespace vantor::game
