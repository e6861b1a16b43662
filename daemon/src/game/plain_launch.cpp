#include "game/plain_launch.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "diagnostics/log.h"
#include "game/output.h"
#include "game/process.h"
#include "game/session_start.h"
#include "game/wake.h"
#include "play_events/play_events.h"

namespace vantor::game {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game";

std::uint64_t result_code(const Outcome& outcome) { return outcome ? static_cast<std::uint64_t>(*outcome) : 255; }

}  // namespace

Outcome spawn_process(ProcessArguments arguments, const std::shared_ptr<play_events::PlayClock>& clock,
                      const char* const* environment) {
    const ProcessCommand command = plain_command(arguments.executable, arguments.working_dir, environment);
    // An unpacked file keeps the archive's mode; only the one started is made runnable.
    if (!make_owner_executable(arguments.executable)) return Problem::launch_failed;
    // A pass waits for the game's end or the stop, which rings this, and
    // for nothing else but the heartbeat and the looks that are due.
    const Wake wake;
    if (!wake) return Problem::launch_failed;

    auto started = start_under_session(arguments.account, arguments.session.generation, arguments.executor,
                                       arguments.stop, command, [&] { return arguments.stop.stop_requested(); });
    if (!started) return started.error();
    std::optional<Process> process(std::move(*started));

    auto capture = output::start(process->take_output(), process->take_error(), arguments.log_file, clock->now());
    diagnostics::info(
        kTarget, "game_started",
        {diagnostics::field("game", std::string_view(arguments.game_id)),
         diagnostics::field("pid", static_cast<std::uint64_t>(process->pid())), diagnostics::field("sandbox", "none")});
    arguments.started.send(0);
    auto tracker = play_events::run_play_tracker(arguments.executor, arguments.account, arguments.session.generation,
                                                 arguments.game_id, clock);

    Outcome result;
    std::stop_callback on_stop(arguments.stop, [&wake] { wake.ring(); });
    for (;;) {
        // Before the stop is read: a ring after it ends the wait below.
        wake.drain();
        if (arguments.stop.stop_requested()) break;
        play_events::send_heartbeat_event(tracker);
        auto polled = process->poll(pass_wait(&tracker, *process), wake.handle());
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
