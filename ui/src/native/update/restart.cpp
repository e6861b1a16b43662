/*
 * Puts a downloaded update in place, either with a restart into it or while the program quits.
 * Both ways take the ready offer out of Updates, stop the daemon and call install_package; a
 * restart first claims the right to run and refuses while a game may be running. The outside steps
 * come in as RestartHooks, which program_restart_hooks fills for the real program. The new
 * program's path waits behind a mutex until take_relaunch collects it.
 */
#include "native/update/restart.h"

#include <mutex>

#include "desktop_dir/desktop_dir.h"
#include "diagnostics/log.h"
#include "framework/application.h"
#include "native/checkout/checkout.h"
#include "native/daemon_link/daemon_process.h"
#include "native/main_page/not_responding.h"
#include "native/quit/quit.h"
#include "native/shell/desktop.h"
#include "native/update/flag.h"
#include "native/update/game_check.h"
#include "native/update/install.h"
#include "native/update/updates.h"

namespace vantor::ui::update {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_ui::native::update";

// Guards relaunch_path, which the relaunch hook sets and take_relaunch empties.
std::mutex relaunch_mutex;
std::optional<std::filesystem::path> relaunch_path;

void install_failed(const std::string& error) {
    diagnostics::error(kTarget, "update_install_failed", {diagnostics::field("error", std::string_view(error))});
}

// Moves the daemon out under the lock, so that the wait for its end happens without holding the
// mutex.
std::unique_ptr<DaemonProcess> take_daemon(Desktop& desktop) {
    std::lock_guard lock(desktop.daemon_mutex);
    return std::move(desktop.daemon);
}

}  // namespace

bool game_running(const platform::IoResult<client::KeptExchange>& answer) {
    if (!answer) {
        auto kind = answer.error().kind();
        // Only these two kinds mean that no daemon is there; a time-out, for one, counts as a game
        // running.
        return kind != platform::ErrorKind::NotFound && kind != platform::ErrorKind::ConnectionRefused;
    }
    const auto* library = std::get_if<protocol::response::Library>(&answer->response);
    // An answer of another type says nothing about the items, so it blocks the restart as well.
    if (!library) return true;
    for (const auto& item : library->library.items)
        if (item.launch != library::LaunchPhase::idle) return true;
    return false;
}

bool game_running(const std::optional<std::filesystem::path>& data_dir) {
    // Without a folder there is no daemon to ask, and not knowing counts as a game running.
    if (!data_dir) return true;
    return game_running(client::quick_request(protocol::Command(protocol::command::LibraryWatch{}), *data_dir));
}

RestartHooks program_restart_hooks(framework::Application& app) {
    RestartHooks hooks;
    hooks.game_running = [] {
        auto dir = desktop_dir::default_desktop_dir();
        return game_running(dir ? std::optional(*dir) : std::nullopt);
    };
    hooks.program = [] {
        std::error_code error;
        // Gives the real path that install_package needs; on failure it is empty, which the layout
        // check there refuses.
        return std::filesystem::read_symlink("/proc/self/exe", error);
    };
    hooks.flag_dir = [] { return app_data_dir(); };
    hooks.close_checkout = [&app] {
        if (auto* checkout = app.state<checkout::Checkout>()) checkout::close(app, *checkout);
    };
    hooks.quit = [&app] { quit_sequence_claimed(app); };
    hooks.gave_up = [&app] { app.post([&app] { after_ending_released(app); }); };
    hooks.relaunch = [&app](std::filesystem::path next) {
        {
            std::lock_guard lock(relaunch_mutex);
            relaunch_path = std::move(next);
        }
        // Posted after the path is stored, so the path is already there when the quit runs.
        app.post([&app] { app.quit(); });
    };
    return hooks;
}

std::expected<void, std::string_view> restart(Updates& updates, Desktop& desktop, const RestartHooks& hooks) {
    // The program is quitting: that run installs the update.
    if (!desktop.claim_restart()) return std::unexpected(kRestartUnavailable);
    // A quit asked while this ran was held back for it: it runs now.
    auto give_up = [&](std::string_view why) -> std::expected<void, std::string_view> {
        // True means that a quit was waiting, so only one of the two hooks runs.
        if (desktop.release_restart(false)) {
            if (hooks.quit) hooks.quit();
        } else if (hooks.gave_up) {
            hooks.gave_up();
        }
        return std::unexpected(why);
    };
    // Taken out: a second restart meanwhile finds nothing.
    auto taken = updates.take_ready();
    if (!taken) return give_up(kRestartUnavailable);
    auto& [offer, revision] = *taken;
    // Asked before anything is closed or stopped: a refusal puts the offer back under its revision
    // and leaves the checkout and the daemon alone.
    if (hooks.game_running()) {
        updates.put_back(std::move(offer), revision);
        return give_up(kGameRunning);
    }

    if (hooks.close_checkout) hooks.close_checkout();
    std::optional<std::filesystem::path> flag;
    // Written ahead of the install and removed again on the paths that do not relaunch. Without a
    // folder or on a failed write the restart goes on, just without the flag.
    if (auto dir = hooks.flag_dir()) flag = show_after_update_flag(*dir);
    if (auto daemon = take_daemon(desktop)) (void)stop_daemon_and_wait(std::move(daemon));

    // A reference into the offer, so the offer may be moved back only after install_package has
    // returned.
    const auto& package = std::get<Ready>(offer.download).package;
    auto next = install_package(package, hooks.program(), offer.version);
    std::error_code ignored;
    if (!next) {
        install_failed(next.error());
        if (flag) std::filesystem::remove(*flag, ignored);
        updates.put_back(std::move(offer), revision);
        return give_up(kRestartUnavailable);
    }
    // Asked to quit meanwhile (a log-out, an uninstall): the new version is
    // in and the daemon gone, so the program ends instead of starting again.
    if (desktop.release_restart(true)) {
        if (flag) std::filesystem::remove(*flag, ignored);
        if (hooks.quit) hooks.quit();
        return {};
    }
    // The flag stays behind on this path, for the new version's start to take.
    hooks.relaunch(std::move(*next));
    return {};
}

std::unique_ptr<DaemonProcess> install_at_quit(Updates& updates, std::unique_ptr<DaemonProcess> daemon,
                                               const std::filesystem::path& program) {
    auto taken = updates.take_ready();
    // Nothing to install: the daemon goes back to the caller still running. Otherwise the result
    // is null, as the daemon has been stopped here.
    if (!taken) return daemon;
    // The new version goes in only once the daemon has let go of it.
    if (daemon) (void)stop_daemon_and_wait(std::move(daemon));
    const auto& offer = taken->first;
    // A failure is only logged, so the quit goes on with the install that was there.
    if (auto installed = install_package(std::get<Ready>(offer.download).package, program, offer.version); !installed)
        install_failed(installed.error());
    return nullptr;
}

std::optional<std::filesystem::path> take_relaunch() {
    std::lock_guard lock(relaunch_mutex);
    // Empties the slot while reading it, so a second call gets nothing.
    return std::exchange(relaunch_path, std::nullopt);
}

}  // namespace vantor::ui::update
