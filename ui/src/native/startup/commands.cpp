/*
 * Connects the page to the daemon: it fills a LinkHooks with functions and hands it to
 * connect_helper on a pool thread. Through those hooks, snapshots reach the notifications and
 * analytics, account changes reach the game, checkout and purchase windows, and a new connect or a
 * disconnect closes what was left open. Windows closed on the way are noted in
 * desktop.closed_windows, and a connect that succeeds gives those notes to the page as its answer.
 * Hooks may run long after connect_page has returned, so they copy the channel and hold app and
 * desktop by reference, which must both outlive the link.
 */
#include "native/startup/commands.h"

#include <chrono>
#include <future>

#include "desktop_dir/desktop_dir.h"
#include "framework/application.h"
#include "framework/notifications.h"
#include "native/analytics/analytics.h"
#include "native/checkout/checkout.h"
#include "native/daemon_link/daemon_link.h"
#include "native/integration/integration.h"
#include "native/links/links.h"
#include "native/purchase/purchases.h"
#include "native/runtime/runtime.h"
#include "native/shell/desktop.h"
#include "native/web_game/games.h"
#include "protocol/response.h"
#include "social/records.h"

namespace vantor::ui {

namespace {

integration::Notify notifier() {
    // Made on the first call and shared by every function returned here; being static, it needs no
    // capture and outlives them.
    static framework::Notifications notifications("Vantor Games");
    return [](std::string_view title, std::string_view body) { (void)notifications.show(title, body); };
}

// Asks the daemon for the player's notices. No desktop folder, no answer or a reply of another
// kind gives nullopt, while an empty vector means the daemon answered and had none. The caller
// waits for the request, so this belongs on a pool thread.
std::optional<std::vector<social::Notice>> fetch_notices(const std::string& player) {
    auto dir = desktop_dir::default_desktop_dir();
    if (!dir) return std::nullopt;
    protocol::command::Social command{player, social::action::Notifications{}};
    auto answer = client::request_with_deadline(protocol::Command(std::move(command)), *dir);
    if (!answer) return std::nullopt;
    // Two variants are opened in turn: the response must hold a SocialReply, and that reply must
    // hold Notifications.
    const auto* reply = std::get_if<protocol::response::SocialReply>(&*answer);
    if (!reply) return std::nullopt;
    const auto* notices = std::get_if<social::reply::Notifications>(&reply->reply);
    if (!notices) return std::nullopt;
    return notices->items;
}

// The purchase window belongs to one connection; its record is dropped
// after the lock is let go.
void reset_purchases(framework::Application& app) {
    auto* purchases = app.state<purchase::Purchases>();
    if (!purchases) return;
    // Declared before the lock because locals are destroyed in reverse order: the mutex is
    // released first, then the record goes. With the two lines swapped, the record's destructor
    // would run under the lock.
    std::optional<purchase::PurchaseWindow> dropped;
    std::lock_guard lock(purchases->mutex);
    dropped = purchase::reset(*purchases);
}

// The windows of the connection that are open, by kind.
OpenWindows open_windows(framework::Application& app) {
    // Each mutex is held only within its own block, so no two are ever held together. The three
    // flags are therefore separate readings, not one instant. A state that is not registered
    // leaves its flag as OpenWindows sets it.
    OpenWindows open;
    if (auto* games = app.state<web_game::Games>()) {
        std::lock_guard lock(games->mutex);
        open.game_windows = !games->windows.empty();
    }
    if (auto* checkout = app.state<checkout::Checkout>()) {
        std::lock_guard lock(checkout->mutex);
        open.checkout = checkout->current.has_value();
    }
    if (auto* purchases = app.state<purchase::Purchases>()) {
        std::lock_guard lock(purchases->mutex);
        open.purchase = purchases->window.has_value();
    }
    return open;
}

// Closes the connection's windows, noting what was open for the page.
void close_windows(framework::Application& app, Desktop& desktop, ClosedBy cause) {
    // Read before anything is closed: after the resets below, the windows they closed would be
    // missing from the note.
    const OpenWindows open = open_windows(app);
    web_game::reset(app);
    if (auto* checkout = app.state<checkout::Checkout>()) checkout::cancel_open(app, *checkout);
    reset_purchases(app);
    desktop.closed_windows.note(open, cause);
}

// Asked on the main thread; no answer within a second counts as not focused.
bool main_focused(framework::Application& app) {
    // Shared with the posted function, which may run after this one has given up. If the main loop
    // is busy for 1.5 seconds, the caller gets false after 1 second and the late set_value still
    // has a live promise to write to.
    auto answer = std::make_shared<std::promise<bool>>();
    auto result = answer->get_future();
    app.post([&app, answer] {
        auto* window = app.window("main");
        answer->set_value(window && window->has_focus());
    });
    // The wait comes first because get() alone would block without limit. Calling this on the main
    // thread would hold up the very loop that has to answer.
    return result.wait_for(std::chrono::seconds(1)) == std::future_status::ready && result.get();
}

}  // namespace

void connect_page(framework::Application& app, Desktop& desktop, const framework::Channel& channel,
                  const framework::Responder& responder) {
    LinkHooks hooks;
    hooks.send_status = [channel](const json::Value& status) { return channel.send(status); };
    hooks.emit_link = [&app, &desktop](const environment::Link& link) { emit_link(app, desktop, link); };
    hooks.show_main = [&app] { show_main_window(app); };
    if (auto* states = app.state<integration::Integration>()) {
        hooks.on_library = [states](const library::Snapshot& snapshot) { states->note_library(snapshot, notifier()); };
        hooks.on_social = [&app, states](const social::Snapshot& snapshot) {
            // Only a snapshot for which note_social returns true goes on to fetch notices.
            if (!states->note_social(snapshot)) return;
            // Moved to the pool because fetching waits for the daemon and main_focused waits for
            // the main thread. The player's id is copied, as the snapshot is only borrowed for
            // this call.
            runtime::spawn_blocking([&app, states, player = snapshot.player_id] {
                states->notify_social(player, {fetch_notices, [&app] { return main_focused(app); }}, notifier());
            });
        };
    }
    hooks.raise_main = [&app] { raise_main_window(app); };
    // The game windows belong to one connection and its signed-in player:
    // what the connection before left open is its page's, which has gone.
    hooks.on_connect = [&app, &desktop, channel] {
        // Closing comes before attaching; in the other order, the reset in close_windows would run
        // on games already attached to the new channel.
        close_windows(app, desktop, ClosedBy::reload);
        web_game::attach(app, channel);
    };
    hooks.note_connected = [&app](const auth::Account& account, const library::Snapshot& library) {
        if (auto* handle = app.state<analytics::AnalyticsHandle>())
            analytics::analytics_note_connected(*handle, account, library);
    };
    hooks.note_library = [&app](const library::Snapshot& snapshot) {
        if (auto* handle = app.state<analytics::AnalyticsHandle>())
            analytics::analytics_note_library(*handle, snapshot);
    };
    hooks.note_account = [&app](const auth::Account& account) {
        if (auto* handle = app.state<analytics::AnalyticsHandle>()) analytics::analytics_note_account(*handle, account);
    };
    hooks.on_account = [&app, &desktop](const auth::Account& account) {
        // Taken before the features follow the account, so that the second reading at the end
        // shows which windows the change itself closed.
        const OpenWindows before = open_windows(app);
        web_game::on_account(app, account);
        if (auto* checkout = app.state<checkout::Checkout>()) checkout::follow_account(app, *checkout, account);
        if (auto* purchases = app.state<purchase::Purchases>()) {
            std::optional<purchase::PurchaseWindow> dropped;
            std::lock_guard lock(purchases->mutex);
            dropped = purchase::set_player(*purchases, account);
        }
        desktop.closed_windows.note(before.gone_in(open_windows(app)), ClosedBy::account);
    };
    hooks.on_checkout = [&app](const game_checkout::Snapshot& snapshot) {
        purchase::on_checkout(app, desktop_dir::default_desktop_dir, snapshot);
    };
    hooks.on_disconnected = [&app, &desktop] { close_windows(app, desktop, ClosedBy::connection); };
    // A page that its view is loading again connects anew: whether its
    // windows stay is for that connect to say.
    hooks.on_page_gone = [&app, &desktop] {
        if (desktop.main_page.phase() != PagePhase::loading_again) close_windows(app, desktop, ClosedBy::reload);
    };
    // The player is copied into the result while the lock is still held.
    hooks.windows_player = [&app]() -> std::optional<std::string> {
        auto* games = app.state<web_game::Games>();
        if (!games) return std::nullopt;
        std::lock_guard lock(games->mutex);
        return games->player;
    };
    // Attaches the channel without the closing that on_connect does first.
    hooks.on_kept = [&app, channel] { web_game::attach(app, channel); };
    hooks.closed_windows = &desktop.closed_windows;
    // connect_helper blocks until the connect has ended, so it runs on the pool. The lambda is
    // mutable so that the hooks can be moved out of it, which makes it good for one run. Each path
    // answers the responder exactly once.
    runtime::spawn_blocking([&desktop, hooks = std::move(hooks), responder]() mutable {
        if (auto failure = connect_helper(desktop, std::move(hooks)))
            responder.reject(json::Value(std::move(*failure)));
        else
            // What closed since the page last heard, whichever page that was;
            // a connect that fails leaves it for the next one.
            responder.resolve(desktop.closed_windows.take());
    });
}

}  // namespace vantor::ui
