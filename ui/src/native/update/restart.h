#pragma once

// Installing the downloaded update: on "restart" (refused while a game may
// be running; the program then starts again from the new version with the
// same arguments) and at quit (after the daemon has ended).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vantor::framework {
class Application;
}

namespace vantor::ui {
class DaemonProcess;
struct Desktop;
}  // namespace vantor::ui

namespace vantor::ui::update {

class Updates;

inline constexpr std::string_view kGameRunning = "game_running";
inline constexpr std::string_view kRestartUnavailable = "unavailable";

// Asks the daemon of `data_dir` (game_check.h); no directory counts as a
// game running.
bool game_running(const std::optional<std::filesystem::path>& data_dir);

// What a restart needs from the program, all replaceable in tests.
struct RestartHooks {
    std::function<bool()> game_running;
    // The running program's real path.
    std::function<std::filesystem::path()> program;
    // Where the show-after-update flag goes; nothing: no flag.
    std::function<std::optional<std::filesystem::path>()> flag_dir;
    // Closes an open checkout before the daemon goes.
    std::function<void()> close_checkout;
    // Ends the loop; the program then starts again from `next`.
    std::function<void(std::filesystem::path next)> relaunch;
    // The quit sequence, for a quit asked while the restart ran: it runs
    // once the restart has given up, or in place of the relaunch.
    std::function<void()> quit;
    // The restart gave up with no quit asked: the program goes on.
    std::function<void()> gave_up;
};
RestartHooks program_restart_hooks(framework::Application& app);

// The "restart" action: an error code ("unavailable", "game_running") or
// nothing, once the relaunch (or the quit asked meanwhile) has been asked
// for. Refused while the program is quitting.
std::expected<void, std::string_view> restart(Updates& updates, Desktop& desktop, const RestartHooks& hooks);

// At quit: a Ready update is installed once `daemon` has ended (10 s at
// most); without one the daemon is handed back untouched.
std::unique_ptr<DaemonProcess> install_at_quit(Updates& updates, std::unique_ptr<DaemonProcess> daemon,
                                               const std::filesystem::path& program);

// Set by a restart, read once the loop has ended.
std::optional<std::filesystem::path> take_relaunch();

}  // namespace vantor::ui::update
