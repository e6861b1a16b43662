#include "game/plain_launch.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "diagnostics/log.h"
#include "game/output.h"
#include "game/process.h"
#include "game/spawn_gate.h"
#include "platform/process_job.h"
#include "play_events/play_events.h"

namespace vantor::game {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game";
// One supervision pass: the stop is read once a pass, an exit wakes it early.
constexpr std::chrono::milliseconds kPass{50};

std::uint64_t result_code(const Outcome& outcome) { return outcome ? static_cast<std::uint64_t>(*outcome) : 255; }

}  // namespace

Outcome spawn_process(ProcessArguments arguments, const std::shared_ptr<play_events::PlayClock>& clock,
                      const char* const* environment) {
    const ProcessCommand command = plain_command(arguments.executable, arguments.working_dir, environment);
    // An unpacked file keeps the archive's mode; only the one started is made runnable.
    if (!make_owner_executable(arguments.executable)) return Problem::launch_failed;

    std::optional<Process> process;
    bool init_failed = false;
    auto refused =
        spawn_under_session(arguments.account, arguments.session.generation, arguments.executor, arguments.stop, [&] {
            auto started = begin_process(command, StartOptions{.ends_with_daemon = true});
            if (!started) {
                init_failed = started.error().init_failed;
                return false;
            }
            process.emplace(std::move(*started));
            return true;
        });
    if (refused) return init_failed ? Problem::app_update_required : *refused;
    // Waited for outside the session's lock: a start that never reports
    // holds neither the account nor its stop for longer than its bound.
    if (auto begun = process->await_start(platform::kStartLimit, [&] { return arguments.stop.stop_requested(); });
        !begun) {
        if (begun.error().code == ECANCELED) return Problem::cancelled;
        // The init is the program's own: only updating the program brings it back.
        return begun.error().init_failed ? Problem::app_update_required : Problem::launch_failed;
    }

    auto capture = output::start(process->take_output(), process->take_error(), arguments.log_file, clock->now());
    diagnostics::info(
        kTarget, "game_started",
        {diagnostics::field("game", std::string_view(arguments.game_id)),
         diagnostics::field("pid", static_cast<std::uint64_t>(process->pid())), diagnostics::field("sandbox", "none")});
    arguments.started.send(0);
    auto tracker = play_events::run_play_tracker(arguments.executor, arguments.account, arguments.session.generation,
                                                 arguments.game_id, clock);

    Outcome result;
    for (;;) {
        if (arguments.stop.stop_requested()) break;
        play_events::send_heartbeat_event(tracker);
        auto polled = process->poll(kPass);
        if (!polled) {
            result = Problem::launch_failed;
            break;
        }
        if (!*polled) continue;
        if (auto crash = output::finish(capture, **polled, clock->now())) {
            diagnostics::warn(kTarget, "game_crashed",
                              {diagnostics::field("game", std::string_view(arguments.game_id)),
                               diagnostics::field("status", std::string_view(crash->status)),
                               diagnostics::field("starting", crash->starting)});
            arguments.crashed.send(std::move(*crash));
            result = Problem::launch_failed;
        }
        break;
    }

    // Whatever the game left running in its group ends with it.
    process.reset();
    play_events::send_session_event(std::move(tracker));
    diagnostics::info(kTarget, "game_stopped",
                      {diagnostics::field("game", std::string_view(arguments.game_id)),
                       diagnostics::field("result", result_code(result))});
    return result;
}

}  // namespace vantor::game
