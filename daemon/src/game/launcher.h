#pragma once

// The game launcher as the library sees it: the blocking hosted launch and
// the blocking plain process start, each supervising its game until it ends,
// the search for a store download's executable, a program release's
// executable, and the game's sandbox file. One interface, so that the daemon
// holds one launcher and tests put their own in its place.

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/bootstrap.h"
#include "game/report.h"
#include "host/launch_settings.h"
#include "library/release_records.h"
#include "library/sessions.h"

namespace vantor::auth {
class AuthService;
}

namespace vantor::social {
class Social;
}
namespace vantor::game_checkout {
class Store;
}

namespace vantor::game {

using library::Problem;
using Outcome = std::optional<Problem>;

// The start report: 0 once the game's process runs.
using StartReport = Report<int>;
using CrashReport = Report<library::Crash>;

// The game-session request a hosted launch hands on: the session copied,
// the launch settings, the account, the launch's stop signal and the run
// time, with the checked game and build identifiers and the release the
// build belongs to (the game's identity toward the platform).
struct SessionRequest {
    library::Session session;
    host::LaunchSettings settings;
    std::shared_ptr<auth::AuthService> account;
    std::stop_token stop;
    boost::asio::any_io_executor executor;
    std::string game_id;
    std::string build_id;
    std::string release_id;
    std::string artifact_sha256;  // the build's client digest
};

struct LaunchArguments {
    SessionRequest request;
    std::filesystem::path install_dir;
    std::filesystem::path executable;
    // None: the game starts in its executable's folder.
    std::optional<std::filesystem::path> working_dir;
    // Given to the game after "--vantor-sandbox"; none: the build has no file.
    std::optional<std::filesystem::path> sandbox_file;
    std::optional<std::filesystem::path> log_file;  // none: the game runs without one
    // The launch's stop: once raised the game is ended and its host's
    // platform calls stop with it, the one in flight dropped.
    std::stop_token stop;
    // The build's receipt audience: only a "public" release's plays (exactly
    // that word) are reported to the store's activity.
    std::string audience;
    StartReport::Sender started;
    CrashReport::Sender crashed;
    // The presence lease's and the left-behind search's time units. A left
    // search may outlive the launch: it is let go at the launch's end.
    std::chrono::nanoseconds lease_unit{std::chrono::milliseconds(1)};
    std::chrono::nanoseconds left_search_unit{std::chrono::milliseconds(1)};
    std::chrono::seconds duration{5};
    // The library's hooks, when they are set.
    std::shared_ptr<social::Social> social;
    std::shared_ptr<game_checkout::Store> checkout;

    // What the game's host is handed beside the request's identity: the
    // game's title, the receipt's execution mode and version text (empty:
    // the build declares none) and the build's host interface record.
    std::string title{};
    std::string execution_mode{};
    std::string version{};
    std::optional<CompatibilityPin> pin{};
};

struct ProcessArguments {
    std::filesystem::path executable;
    std::filesystem::path working_dir;
    std::string game_id;
    boost::asio::any_io_executor executor;
    library::Session session;
    std::shared_ptr<auth::AuthService> account;
    std::stop_token stop;
    std::optional<std::filesystem::path> log_file;
    StartReport::Sender started;
    CrashReport::Sender crashed;
};

// The executable to start and the folder it starts in.
struct FoundExecutable {
    std::string relative_path;  // '/'-separated, below the installation folder
    std::filesystem::path executable;
    std::filesystem::path working_dir;
    bool operator==(const FoundExecutable&) const = default;
};

// What the search of a store download found.
struct NoExecutable {
    bool operator==(const NoExecutable&) const = default;
};
struct Candidates {
    std::vector<std::string> programs;  // relative paths, for the player to choose from
    bool operator==(const Candidates&) const = default;
};
using ExecutableSearch = std::variant<FoundExecutable, Candidates, NoExecutable>;

class Launcher {
public:
    virtual ~Launcher() = default;

    // Both block until the game has ended.
    virtual Outcome launch_game(LaunchArguments arguments) = 0;
    virtual Outcome spawn_process(ProcessArguments arguments) = 0;

    virtual std::expected<ExecutableSearch, Problem> find_game_executable(const std::filesystem::path& install_dir,
                                                                          const std::optional<std::string>& chosen,
                                                                          std::string_view title) = 0;
    virtual std::expected<FoundExecutable, Problem> resolve_program_executable(const std::filesystem::path& install_dir,
                                                                               std::string_view entry,
                                                                               std::string_view executable) = 0;
    // Writes the game's sandbox file and makes its user-data folder.
    virtual Outcome write_sandbox_file(const std::filesystem::path& data_dir, const library::Receipt& game,
                                       std::string_view user_data_name, library::RuntimeSandbox sandbox,
                                       bool microphone) = 0;
};

// The launcher of this build: no game can start yet, so every operation
// answers launch_failed.
std::shared_ptr<Launcher> placeholder_launcher();

}  // namespace vantor::game
