#include "game/system_launcher.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "auth/game/bridges.h"
#include "auth/game/player_session.h"
#include "clock/clock.h"
#include "game/bootstrap.h"
#include "game/checkout_presenter.h"
#include "game/consent_presenter.h"
#include "game/discovery.h"
#include "game/events/stream.h"
#include "game/host_upstream.h"
#include "game/party_presenter.h"
#include "game/plain_launch.h"
#include "game/sandbox.h"
#include "game/spawn_gate.h"
#include "game/stand_in_presenters.h"
#include "host/channel/channel_host.h"
#include "host/channels/registry.h"
#include "host/core/launch_core.h"
#include "host/core/matchmaking.h"
#include "host/launch/delivery.h"
#include "host/qos/probe.h"
#include "play_events/play_events.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

// Milliseconds since the Unix epoch; none before it or past 63 bits.
std::optional<std::int64_t> wall_clock_ms() {
    const auto now = clock::unix_millis_checked();
    if (!now) return std::nullopt;
    return static_cast<std::int64_t>(*now);
}

// The game's identity toward the platform: release, Build and a hosted
// build's multiplayer flag.
std::optional<model::UpstreamIdentity> launch_identity(const LaunchArguments& arguments) {
    const auto& request = arguments.request;
    return model::UpstreamIdentity::make(
        model::GameBinding{request.game_id, request.build_id, request.settings.hosted, false}, request.release_id,
        "windows");
}

auth::game::PlayerSession launch_session(const LaunchArguments& arguments) {
    const auto& request = arguments.request;
    return auth::game::PlayerSession{.executor = request.executor,
                                     .gate = request.session.gate,
                                     .cancel = request.session.ended,
                                     .generation = request.session.generation,
                                     .release_id = request.release_id,
                                     .build_id = request.build_id,
                                     .game_id = request.game_id,
                                     .account = request.account,
                                     .stop = arguments.stop};
}

// The presence lease's and the left search's calls go the way of the host's:
// through the route gate for the game's identity and the player session.
std::shared_ptr<GameCalls> launched_game_calls(const LaunchArguments& arguments) {
    auto identity = launch_identity(arguments);
    if (!identity) return nullptr;
    auto calls = std::make_shared<GameCalls>();
    calls->send = session_game_sender(launch_session(arguments), routed_codec(std::move(*identity)));
    return calls;
}

// The host of a launched game: its identity toward the platform (release,
// Build, the multiplayer flag of a hosted build), its platform calls through
// the player session, and a probe that stops once the player's session or
// the launch ends.
std::expected<std::shared_ptr<host::PlayerHost>, Problem> launched_player_host(const LaunchArguments& arguments) {
    const auto& request = arguments.request;
    const bool multiplayer = request.settings.hosted;
    auto identity = launch_identity(arguments);
    if (!identity) return std::unexpected(Problem::invalid_release);
    // The hand-off first: a refused pin leaves nothing built.
    auto bootstrap = bootstrap_object(BootstrapSource{.game_id = request.game_id,
                                                      .build_id = request.build_id,
                                                      .release_id = request.release_id,
                                                      .title = arguments.title,
                                                      .client_digest = request.artifact_sha256,
                                                      .execution_mode = arguments.execution_mode,
                                                      .pin_refused = false,
                                                      .pin = arguments.pin});
    if (!bootstrap) return std::unexpected(bootstrap.error());
    auth::game::PlayerSession session = launch_session(arguments);
    host::core::MatchmakingServices services;
    services.execute = session_upstream_executor(session, routed_codec(*identity));
    services.read_raw = session_raw_executor(session, *identity);
    services.messaging_identity = *identity;
    if (arguments.social)
        services.present_consent = consent_presenter(
            launch_consent_parts(arguments, social_consent_prompt(arguments.social, request.session.gate.owner())));
    // A pinned build's launches carry its composition; a plain one's none.
    launch::LaunchExpectation expected{.user_id = request.session.gate.owner(),
                                       .game_id = request.game_id,
                                       .release_id = request.release_id,
                                       .build_id = request.build_id,
                                       .artifact_sha256 = request.artifact_sha256,
                                       .composition_id = arguments.pin ? arguments.pin->composition_id : "",
                                       .schema_hash = arguments.pin ? arguments.pin->schema_hash : ""};
    services.now_ms = wall_clock_ms;
    services.deliver_launch = [session, expected = std::move(expected)](
                                  const host::core::AllocationGrant& grant,
                                  std::string_view key) -> std::expected<host::core::DeliveredLaunch, std::uint8_t> {
        const launch::CarrierFetch fetch =
            [&session](std::string_view session_id, std::string_view client_ref, std::string_view join_ticket,
                       std::string_view idempotency_key) -> std::expected<launch::CarrierAnswer, std::uint8_t> {
            const std::span<const std::uint8_t> carrier(reinterpret_cast<const std::uint8_t*>(join_ticket.data()),
                                                        join_ticket.size());
            auto answer = auth::game::request_launch(session, session_id, client_ref, carrier, idempotency_key);
            if (!answer) return std::unexpected(answer.error());
            // The session takes only protocol-buffer answers; no-store is the rest of the flag.
            return launch::CarrierAnswer{answer->status, launch::WipedBytes(std::move(answer->body)), answer->no_store};
        };
        auto delivered = launch::deliver_launch(expected, grant, key, fetch, wall_clock_ms);
        if (!delivered) return std::unexpected(static_cast<std::uint8_t>(delivered.error()));
        return std::move(*delivered);
    };
    services.run_probes = [gate = request.session.gate, stop = arguments.stop](
                              const std::vector<qos::ProbeTarget>& targets, std::size_t samples,
                              std::uint32_t budget_ms) {
        return qos::probe_regions(targets, samples, budget_ms,
                                  [&gate, &stop] { return gate.is_closed() || stop.stop_requested(); });
    };
    if (arguments.social)
        services.party_presenter =
            social_party_presenter(arguments.social, request.executor, request.game_id, request.session.gate);
    host::GameBinding binding{request.game_id, request.build_id, multiplayer, false};
    auto gate = request.session.gate;
    // The core takes its copy first: the binding is moved into the host below.
    // Test builds may put their journaling screen in place of the store's.
    auto presenters = stand_in_presenters();
    std::function<void()> activate_checkout;
    host::channel::GameStarted started;
    if (!presenters.checkout)
        if (auto checkout = launch_checkout(session, arguments.checkout)) {
            presenters.checkout = std::move(checkout->presenter);
            activate_checkout = std::move(checkout->activate);
            started = std::move(checkout->game_started);
        }
    // The host's channel events, numbered under an epoch of its own, for the
    // game's streams that ask for them.
    auto channel_events = std::make_shared<host::channels::EventLog>(events::new_runtime_epoch(), 256);
    auto core = host::core::launched_core(
        host::core::HandOff{std::move(*bootstrap), host::core::parse_release_version(arguments.version),
                            channel_events},
        gate, binding, std::move(services), std::move(presenters));
    if (!core) return std::unexpected(Problem::invalid_release);
    // The host's party and consent hand-over flags go with every stream.
    const host::channel::WatchFlags watches = (*core)->watch_flags();
    // The checkout screen becomes active once a stream is first ready: a
    // stream that fails before then shows no prompt.
    auto events = [session, game = request.game_id, activate_checkout, watches, channel_events](
                      const transport::Connection& connection, const host::EventStreamAsk& ask, std::stop_token stop) {
        events::Handles handles{watches.party, watches.friends,  ask.messaging, ask.channels ? channel_events : nullptr,
                                ask.after,     activate_checkout};
        return events::run_blocking(session, connection, game, std::move(handles), std::move(stop));
    };
    return std::shared_ptr<host::PlayerHost>(host::channel::channel_player_host(
        gate, std::move(*core), std::move(binding), std::move(events), std::move(started)));
}

class SystemLauncher final : public Launcher {
public:
    explicit SystemLauncher(LauncherOptions options) : options_(std::move(options)) {
        if (!options_.clock) options_.clock = play_events::system_play_clock();
        if (!options_.environment) options_.environment = environ;
        if (!options_.host) options_.host = launched_player_host;
    }

    Outcome launch_game(LaunchArguments arguments) override {
#if defined(VANTOR_PLATFORM_OVERRIDE)
        // A test build can shorten a left search's waits, so that its tests
        // see a ticket settled after the game; other builds have no such setting.
        if (const char* unit = std::getenv("VANTOR_TEST_LEFT_SEARCH_UNIT_US"))
            arguments.left_search_unit = std::chrono::microseconds(std::max(1, std::atoi(unit)));
#endif
        auto calls = options_.calls ? options_.calls : launched_game_calls(arguments);
        return launch_hosted(std::move(arguments),
                             HostedOptions{options_.host, options_.clock, options_.environment, std::move(calls)});
    }

    Outcome spawn_process(ProcessArguments arguments) override {
        return game::spawn_process(std::move(arguments), options_.clock, options_.environment);
    }

    std::expected<ExecutableSearch, Problem> find_game_executable(const fs::path& install_dir,
                                                                  const std::optional<std::string>& chosen,
                                                                  std::string_view title) override {
        return game::find_game_executable(install_dir, chosen, title);
    }

    std::expected<FoundExecutable, Problem> resolve_program_executable(const fs::path& install_dir,
                                                                       std::string_view entry,
                                                                       std::string_view executable) override {
        return resolve_launch_target(install_dir, entry, executable);
    }

    Outcome write_sandbox_file(const fs::path& data_dir, const library::Receipt& game, std::string_view user_data_name,
                               library::RuntimeSandbox sandbox, bool microphone) override {
        auto written = sandbox::write_sandbox_file(data_dir, user_data_name, game.game_id, game.execution_mode, sandbox,
                                                   microphone);
        if (!written) return written.error();
        return std::nullopt;
    }

private:
    LauncherOptions options_;
};

}  // namespace

std::shared_ptr<Launcher> system_launcher(LauncherOptions options) {
    return std::make_shared<SystemLauncher>(std::move(options));
}

}  // namespace vantor::game
