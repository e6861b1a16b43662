#include "game/system_launcher.h"

#include <unistd.h>

#include "auth/game/player_session.h"
#include "auth/game/spawn_gate.h"
#include "game/discovery.h"
#include "game/host_upstream.h"
#include "game/plain_launch.h"
#include "game/play_events.h"
#include "game/sandbox.h"
#include "host/channel/channel_host.h"
#include "host/core/launch_core.h"
#include "host/core/matchmaking.h"
#include "host/qos/probe.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

// The host of a launched game: its identity toward the platform (release,
// Build, the multiplayer flag of a hosted build), its platform calls through
// the player session, and a probe that stops once the player's session or
// the launch ends.
std::expected<std::shared_ptr<host::PlayerHost>, Problem> launched_player_host(const LaunchArguments& arguments) {
    const auto& request = arguments.request;
    const bool multiplayer = request.settings.hosted;
    auto identity = model::UpstreamIdentity::make(
        model::GameBinding{request.game_id, request.build_id, multiplayer, false}, request.release_id, "windows");
    if (!identity) return std::unexpected(Problem::invalid_release);
    auth::game::PlayerSession session{.executor = request.executor,
                                      .gate = request.session.gate,
                                      .cancel = request.session.ended,
                                      .generation = request.session.generation,
                                      .release_id = request.release_id,
                                      .build_id = request.build_id,
                                      .game_id = request.game_id,
                                      .account = request.account,
                                      .stop = arguments.stop};
    host::core::MatchmakingServices services;
    services.execute = session_upstream_executor(session, routed_codec(*identity));
    services.run_probes = [gate = request.session.gate, stop = arguments.stop](
                              const std::vector<qos::ProbeTarget>& targets, std::size_t samples,
                              std::uint32_t budget_ms) {
        return qos::probe_regions(targets, samples, budget_ms,
                                  [&gate, &stop] { return gate.is_closed() || stop.stop_requested(); });
    };
    host::GameBinding binding{request.game_id, request.build_id, multiplayer, false};
    auto gate = request.session.gate;
    // The core takes its copy first: the binding is moved into the host below.
    auto core = host::core::launch_core(gate, binding, std::move(services));
    return std::shared_ptr<host::PlayerHost>(
        host::channel::channel_player_host(gate, std::move(core), std::move(binding)));
}

class SystemLauncher final : public Launcher {
public:
    explicit SystemLauncher(LauncherOptions options) : options_(std::move(options)) {
        if (!options_.clock) options_.clock = play_events::system_play_clock();
        if (!options_.environment) options_.environment = environ;
        if (!options_.host) options_.host = launched_player_host;
    }

    Outcome launch_game(LaunchArguments arguments) override {
        return launch_hosted(std::move(arguments),
                             HostedOptions{options_.host, options_.clock, options_.environment, options_.calls});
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
