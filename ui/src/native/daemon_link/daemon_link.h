#pragma once

// Reaching or starting this program's own daemon, and the connection loop
// that follows its five watch connections until they end. `connect_helper`
// blocks: it runs on the run time's blocking pool, never on the main thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/exchange.h"
#include "environment/link.h"
#include "json/value.h"
#include "platform/unique_fd.h"

namespace vantor::auth {
struct Account;
}
namespace vantor::library {
struct Snapshot;
}
namespace vantor::social {
struct Snapshot;
}
namespace vantor::game_checkout {
struct Snapshot;
}

namespace vantor::ui {

struct Desktop;
class ClosedWindows;

// What the link does to the rest of the program; each may be left empty.
struct LinkHooks {
    // One status for the page's channel; false when the channel is gone.
    std::function<bool(const json::Value&)> send_status;
    // First of every connect, before "connecting": the feature states of
    // the connection before are reset.
    std::function<void()> on_connect;
    std::function<void(const library::Snapshot&)> on_library;
    std::function<void(const social::Snapshot&)> on_social;
    std::function<void(const auth::Account&)> on_account;
    std::function<void(const game_checkout::Snapshot&)> on_checkout;
    // The analytics glue: at connect the account, then the library (after
    // the system-integration state's notes, before the other states'); in
    // the loop each library after `on_library`, each account before
    // `on_account`.
    std::function<void(const auth::Account&, const library::Snapshot&)> note_connected;
    std::function<void(const library::Snapshot&)> note_library;
    std::function<void(const auth::Account&)> note_account;
    std::function<void(const environment::Link&)> emit_link;
    std::function<void()> show_main;
    std::function<void()> raise_main;
    // Called when a connection ends by itself (not when aborted).
    std::function<void()> on_disconnected;
    // In place of `on_disconnected` when the connection ended because its
    // page is gone, when set.
    std::function<void()> on_page_gone;
    // A connect after a load of the page's view of its own (Desktop's
    // `main_page`, loading again): the player the windows of the connection before
    // belong to, and in place of `on_connect` when they are kept.
    std::function<std::optional<std::string>()> windows_player;
    std::function<void()> on_kept;
    // Such a connect that cannot keep them, just before it resets them: the
    // page is told what closed.
    std::function<void()> on_not_kept;
    // The record of the windows closed because of the connection: what an
    // account snapshot in the loop closed is told to the page at once.
    ClosedWindows* closed_windows = nullptr;
    // Where the data directory is; default_desktop_dir when empty.
    std::function<platform::IoResult<std::filesystem::path>()> data_dir;
    // The daemon's executable; the one beside this program when empty.
    std::function<std::filesystem::path()> daemon_executable;
};

inline constexpr std::string_view kConnectFailed = "Vantor could not connect. Try again.";
inline constexpr std::chrono::seconds kDaemonStartLimit{5};

// The key that brings the main window forward for a social snapshot: its
// consent prompt's request, else its party presentation's.
std::optional<std::string> attention_key(const social::Snapshot& snapshot);

// Reaches or starts this program's daemon before the page asks, so that its
// start overlaps the window's and the web view's, the way a connect does
// (a daemon on its way out included). Blocks, as connect does; the daemon
// it starts is the one the page's connect then reaches. Of `hooks`, only
// `data_dir` and `daemon_executable` are used.
void start_daemon_early(Desktop& desktop, const LinkHooks& hooks = {});

// Whether a connect keeps the windows of the connection before (the
// web games', the checkout, the purchase window) rather than resetting them:
// only after a load of the page's view of its own, with the daemon that
// served them and the same signed-in player. Every other connect resets.
bool keeps_windows(bool own_load, bool same_daemon, const std::optional<std::string>& windows_player,
                   const auth::Account& account);

// Nothing on success, else the sentence for the page.
std::optional<std::string> connect_helper(Desktop& desktop, LinkHooks hooks);

// The loop runs on the desktop program's run time (native/runtime/).
class ConnectionLoop {
public:
    struct Start {
        LinkHooks hooks;
        client::Connection watch;
        std::vector<client::Connection> features;  // account, library, social, checkout
        std::optional<std::string> account_player;
        int account_status = 0;
        std::optional<std::string> attention;
        std::optional<std::string> navigation;
    };
    explicit ConnectionLoop(Start start);
    // Aborts: no end steps, no "disconnected". Off the run-time thread it
    // waits until the loop has stopped.
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A ConnectionStatus object for the page: "state" and its fields.
json::Value status_value(std::string_view state,
                         std::initializer_list<std::pair<std::string_view, std::string>> fields);

}  // namespace vantor::ui
