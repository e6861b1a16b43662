#include "game/hosted_launch.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include <boost/asio/post.hpp>
#include "diagnostics/log.h"

#include "game/endpoint.h"
#include "game/game_client.h"
#include "game/lane.h"
#include "game/lease.h"
#include "game/left_search.h"
#include "game/listener.h"
#include "game/output.h"
#include "game/process.h"
#include "game/session_start.h"
#include "game/wake.h"
#include "game/watchdog.h"
#include "host/answers.h"
#include "play_events/play_events.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game";
using Clock = std::chrono::steady_clock;

std::uint64_t result_code(const Outcome& outcome) { return outcome ? static_cast<std::uint64_t>(*outcome) : 255; }

std::uint64_t whole_ms(Clock::duration span) {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(span).count()));
}

ProcessCommand hosted_command(const LaunchArguments& arguments, const fs::path& socket, const fs::path& working_dir,
                              const char* const* environment) {
    ProcessCommand command{
        .program = arguments.executable, .arguments = {}, .environment = {}, .working_dir = working_dir};
    if (arguments.sandbox_file) command.arguments = {"--vantor-sandbox", arguments.sandbox_file->string()};
    command.environment.push_back("VANTOR_PLAYER_HOST_SOCKET=" + socket.string());
    auto allowed = allowed_environment(arguments.working_dir ? plain_variables() : hosted_variables(), environment);
    auto desktop = allowed_environment(desktop_variables(), environment);
    command.environment.insert(command.environment.end(), std::make_move_iterator(allowed.begin()),
                               std::make_move_iterator(allowed.end()));
    command.environment.insert(command.environment.end(), std::make_move_iterator(desktop.begin()),
                               std::make_move_iterator(desktop.end()));
    return command;
}

std::string_view sandbox_label(const LaunchArguments& arguments) {
    if (arguments.working_dir) return "none";
    if (arguments.sandbox_file) return "configured";
    return "reviewed";
}

// What the launch keeps while the game runs; dropped in tear-down order.
struct Running {
    // Rung by what ends a pass early besides a request and the game's end:
    // the stop, the gate's closing, an events stream's end. Shared with
    // those, which may ring it after the launch.
    std::shared_ptr<const Wake> wake;
    std::shared_ptr<host::PlayerHost> host;
    std::optional<AnalyticsLane> lane;
    endpoint::GameEndpoint endpoint;
    std::unique_ptr<PlayerEventsThread> events;
    GameClient client;
    std::optional<lease::Lease> lease;
    std::optional<left_search::Task> left_search;
    std::string last_ticket;  // the search ticket last seen on the host
};

std::optional<host::SearchTicket> pending_ticket(const Running& running) {
    auto pending = running.host->pending_search_ticket();
    if (!running.host->matchmaking()) return std::nullopt;
    return pending;
}

// The left search may outlive the launch: its client ends with the player's
// account session, whose end signal both a sign-out and the daemon's
// shutdown fire, instead of with the launch.
void start_left_search(Running& running, const LaunchArguments& arguments) {
    running.left_search.reset();
    GameClient client = running.client;
    client.shutdown = arguments.request.session.ended;
    auto started = left_search::start(pending_ticket(running), running.last_ticket, arguments.request.game_id,
                                      std::move(client), arguments.left_search_unit);
    if (started) running.left_search.emplace(std::move(*started));
}

// A stream that stopped may have left a search behind.
void after_events(Running& running, const LaunchArguments& arguments) {
    if (!running.events || !player_events_stopped(running.events.get())) return;
    running.events.reset();
    start_left_search(running, arguments);
}

// At the launch's end a stream still open stops with the game, and the
// search it may have left is settled as after any stream that stopped; the
// launch lets the task go on by itself, so that a game that quits at once
// still has its ticket settled.
void let_left_search_go(Running& running, const LaunchArguments& arguments) {
    if (running.events) {
        running.events.reset();
        start_left_search(running, arguments);
    }
    if (running.left_search) running.left_search->release();
    running.left_search.reset();
}

void route(Running& running, const LaunchArguments& arguments, QueuedRequest queued);

void serve(Running& running, const LaunchArguments& arguments, QueuedRequest queued) {
    after_events(running, arguments);
    route(running, arguments, std::move(queued));
    // The ticket is remembered as it stands after each request.
    auto pending = running.host->pending_search_ticket();
    running.last_ticket = pending ? pending->ticket_id : std::string();
}

void route(Running& running, const LaunchArguments& arguments, QueuedRequest queued) {
    const std::string& game = arguments.request.game_id;
    const Clock::time_point taken = Clock::now();
    const std::string operation(listener::route_label(queued.request.path));
    const bool analytics = operation == "capture_analytics";
    // Every request of a busy game passes here: its lines are debug, and a
    // failed one is told at info.
    if (!analytics) {
        diagnostics::log(diagnostics::Level::debug, kTarget, "player_host_request_started",
                         {diagnostics::field("game", std::string_view(game)),
                          diagnostics::field("operation", std::string_view(operation)),
                          diagnostics::field("queued_ms", whole_ms(taken - queued.queued_at)),
                          diagnostics::field("received_bytes", queued.received_bytes)});
    }
    transport::CountingWriter writer(queued.connection);
    host::RouteOutcome outcome;
    {
        RequestWatchdog watchdog(arguments.stop, queued.connection);
        try {
            outcome = running.host->handle_request(writer, queued.request);
        } catch (...) {
            outcome = host::RouteOutcome{host::Handled::panicked, std::nullopt};
        }
    }
    const std::uint16_t status = writer.status();
    static constexpr std::string_view kOutcomes[] = {"answered", "analytics_lane", "event_stream", "panicked"};
    // A stream or the lane answers later; an answer that failed on the host's side is told.
    const bool failed = outcome.handled == host::Handled::panicked ||
                        (outcome.handled == host::Handled::answered && (status == 0 || status >= 500));
    if (!analytics || status >= 400) {
        diagnostics::log(failed ? diagnostics::Level::info : diagnostics::Level::debug, kTarget,
                         "player_host_request_finished",
                         {diagnostics::field("game", std::string_view(game)),
                          diagnostics::field("operation", std::string_view(operation)),
                          diagnostics::field("status", static_cast<std::uint64_t>(status)),
                          diagnostics::field("received_bytes", queued.received_bytes),
                          diagnostics::field("written_bytes", writer.written()),
                          diagnostics::field("elapsed_ms", whole_ms(Clock::now() - taken)),
                          diagnostics::field("outcome", kOutcomes[static_cast<int>(outcome.handled)])});
    }
    switch (outcome.handled) {
    case host::Handled::analytics_lane:
        if (!running.lane) {
            host::channel::write_problem(queued.connection, 503, "temporarily_unavailable",
                                         "the Player Host is unavailable", true);
            break;
        }
        running.lane->submit(std::move(queued.connection), std::move(queued.request));
        return;
    case host::Handled::event_stream: {
        const host::EventStreamAsk ask = outcome.events.value_or(host::EventStreamAsk{});
        running.left_search.reset();
        if (auto pending = running.host->pending_search_ticket()) running.last_ticket = pending->ticket_id;
        // The newer stream replaces the older one.
        running.events.reset();
        running.events = std::make_unique<PlayerEventsThread>(running.host, std::move(queued.connection), ask, game,
                                                              arguments.stop, [wake = running.wake] { wake->ring(); });
        if (running.host->matchmaking() && !running.lease)
            running.lease.emplace(spawn_session_task(running.client, arguments.lease_unit));
        return;
    }
    case host::Handled::answered:
    case host::Handled::panicked: break;
    }
    transport::close(queued.connection);
}

}  // namespace

Outcome launch_hosted(LaunchArguments arguments, const HostedOptions& options) {
    const std::string game = arguments.request.game_id;
    const auto clock = options.clock ? options.clock : play_events::system_play_clock();
    auto built = options.make_host(arguments);
    if (!built) return built.error();
    // The daemon's shutdown reaches a launch through its stop; this signal,
    // which never fires, stands for it in the background tasks.
    auto never = std::make_shared<runtime::Watch<bool>>(false);
    struct DropOnRuntime {
        boost::asio::any_io_executor executor;
        std::shared_ptr<runtime::Watch<bool>>& watch;
        ~DropOnRuntime() {
            boost::asio::post(executor, [held = std::move(watch)] {});
        }
    } drop_never{arguments.request.executor, never};
    GameClient::Sender send;
    if (options.calls && options.calls->send) {
        send = options.calls->send;
    } else {
        send = [](host::UpstreamRequest, std::uint32_t) -> boost::asio::awaitable<std::optional<host::UpstreamAnswer>> {
            co_return std::nullopt;
        };
    }
    Running running{.wake = std::make_shared<const Wake>(),
                    .host = std::move(*built),
                    .lane = std::nullopt,
                    .endpoint = {},
                    .events = nullptr,
                    .client = GameClient{arguments.request.executor, arguments.request.session.gate, never->subscribe(),
                                         std::move(send), system_now_ms},
                    .lease = std::nullopt,
                    .left_search = std::nullopt,
                    .last_ticket = {}};
    // A host is shut down however the launch ends.
    struct HostShutdown {
        Running& running;
        ~HostShutdown() {
            if (running.host) running.host->shutdown();
        }
    } host_shutdown{running};

    if (!*running.wake) return Problem::launch_failed;
    if (running.host->analytics_lane_fits()) running.lane.emplace(running.host, arguments.request.session.gate);

    auto pipe = create_game_pipe();
    if (!pipe) return Problem::launch_failed;
    // Until the accept thread owns it, the socket file goes with this frame.
    struct Unlink {
        fs::path path;
        ~Unlink() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } unlink_socket{pipe->path};

    if (arguments.stop.stop_requested()) return Problem::cancelled;
    fs::path working_dir;
    if (arguments.working_dir) {
        working_dir = *arguments.working_dir;
    } else {
        if (!arguments.executable.has_parent_path() || arguments.executable.parent_path() == arguments.executable)
            return Problem::storage_unavailable;
        working_dir = arguments.executable.parent_path();
    }
    const ProcessCommand command = hosted_command(arguments, pipe->path, working_dir, options.environment);
    if (!make_owner_executable(arguments.executable)) return Problem::launch_failed;

    auto started = start_under_session(
        arguments.request.account, arguments.request.session.generation, arguments.request.executor, arguments.stop,
        command, [&] { return arguments.stop.stop_requested() || arguments.request.session.gate.is_closed(); });
    if (!started) return started.error();
    std::optional<Process> process(std::move(*started));
    running.host->game_started(static_cast<std::uint32_t>(process->pid()));

    auto capture = output::start(process->take_output(), process->take_error(), arguments.log_file, clock->now());
    auto started_endpoint = endpoint::start(std::move(*pipe), process->pid(), running.host);
    unlink_socket.path.clear();
    if (!started_endpoint) return Problem::launch_failed;
    running.endpoint = std::move(*started_endpoint);
    if (!running.endpoint.wake_on(running.wake->handle()) || !running.endpoint.wake_on(process->end_handle()))
        return Problem::launch_failed;

    diagnostics::info(kTarget, "game_started",
                      {diagnostics::field("game", std::string_view(game)),
                       diagnostics::field("pid", static_cast<std::uint64_t>(process->pid())),
                       diagnostics::field("sandbox", sandbox_label(arguments))});
    arguments.started.send(0);
    // Only a public release's plays reach the store's activity; the word is
    // compared exactly.
    std::optional<play_events::PlayTracker> tracker;
    if (arguments.audience == "public")
        tracker.emplace(play_events::run_play_tracker(arguments.request.executor, arguments.request.account,
                                                      arguments.request.session.generation, game, clock));

    Outcome result;
    const auto ring = [wake = running.wake] { wake->ring(); };
    std::stop_callback on_stop(arguments.stop, ring);
    const auto on_close = arguments.request.session.gate.when_closed(ring);
    for (;;) {
        // Before the looks: a ring after them ends the wait below.
        running.wake->drain();
        if (arguments.stop.stop_requested() || arguments.request.session.gate.is_closed()) break;
        if (tracker) play_events::send_heartbeat_event(*tracker);
        auto polled = process->poll(std::chrono::milliseconds(0));
        if (!polled) {
            result = Problem::launch_failed;
            break;
        }
        if (*polled) {
            if (auto crash = output::finish(capture, **polled, clock->now())) {
                diagnostics::warn(kTarget, "game_crashed",
                                  {diagnostics::field("game", std::string_view(game)),
                                   diagnostics::field("status", std::string_view(crash->status)),
                                   diagnostics::field("starting", crash->starting)});
                arguments.crashed.send(std::move(*crash));
                result = Problem::launch_failed;
            }
            break;
        }
        after_events(running, arguments);
        auto next = running.endpoint.next_request(pass_wait(tracker ? &*tracker : nullptr, *process));
        if (!next) {
            result = Problem::launch_failed;
            break;
        }
        if (*next) serve(running, arguments, std::move(**next));
    }

    running.endpoint.stop();
    let_left_search_go(running, arguments);
    process.reset();
    if (running.lease) running.lease->stop();
    running.host->shutdown();
    running.host.reset();
    if (tracker) play_events::send_session_event(std::move(*tracker));
    diagnostics::info(
        kTarget, "game_stopped",
        {diagnostics::field("game", std::string_view(game)), diagnostics::field("result", result_code(result))});
    running.lane.reset();
    return result;
}

}  // namespace vantor::game
