#include "game/launcher.h"

namespace vantor::game {

namespace {

class Placeholder final : public Launcher {
public:
    Outcome launch_game(LaunchArguments) override { return Problem::launch_failed; }
    Outcome spawn_process(ProcessArguments) override { return Problem::launch_failed; }
    std::expected<ExecutableSearch, Problem> find_game_executable(const std::filesystem::path&,
                                                                  const std::optional<std::string>&,
                                                                  std::string_view) override {
        return std::unexpected(Problem::launch_failed);
    }
    std::expected<FoundExecutable, Problem> resolve_program_executable(const std::filesystem::path&, std::string_view,
                                                                       std::string_view) override {
        return std::unexpected(Problem::launch_failed);
    }
    Outcome write_sandbox_file(const std::filesystem::path&, const library::Receipt&, std::string_view,
                               library::RuntimeSandbox, bool) override {
        return Problem::launch_failed;
    }
};

}  // namespace

std::shared_ptr<Launcher> placeholder_launcher() {
    static const std::shared_ptr<Launcher> launcher = std::make_shared<Placeholder>();
    return launcher;
}

}  // namespace vantor::game
