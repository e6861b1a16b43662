/*
 * Opens, feeds and closes the purchase window as the daemon's checkout snapshots ask. A snapshot
 * that opens a window has its record first; then the window is built on the main thread, handed to
 * the follower and stored in the record, and only then do the Sparks permission read and the ready
 * deadline start. The epoch names one window through all of this, and work that finishes late
 * checks it before acting on the record. Window calls are posted to the main thread, and the mutex
 * is released before anything slow or anything that takes it again.
 */
#include "native/purchase/purchases.h"

#include <future>
#include <mutex>

#include "client/exchange.h"
#include "environment/link.h"
#include "framework/application.h"
#include "native/links/links.h"
#include "native/runtime/runtime.h"
#include "native/shell/desktop.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::ui::purchase {

namespace {

using namespace std::chrono_literals;

// Longer than any build takes; a main thread that never gets to it (the
// program is quitting) counts as a failed build.
constexpr auto kBuildWait = 10s;

// Built on the main thread; a window finished after its waiter gave up is
// destroyed there at once.
std::unique_ptr<WindowHandle> build(framework::Application& app, std::uint64_t epoch) {
    // Two threads race to move the state out of pending, and the first decides who deals with the
    // outcome: built or failed leaves it to the waiter, late leaves it to the main thread.
    enum : int { pending, built, failed, late };
    struct Build {
        std::atomic<int> state{pending};
        std::promise<void> done;
    };
    // Shared, because the waiter may return on a timeout while the posted job still has to use the
    // state.
    auto job = std::make_shared<Build>();
    auto done = job->done.get_future();
    app.post([&app, epoch, job] {
        auto window = app.create_window(window_options(epoch));
        int expected = pending;
        if (!job->state.compare_exchange_strong(expected, window ? built : failed)) {
            if (window) (*window)->destroy();
            return;
        }
        job->done.set_value();
    });
    int expected = pending;
    // A timeout alone does not give up: if the exchange fails, the main thread settled the state
    // just before, and its result is used.
    if (done.wait_for(kBuildWait) != std::future_status::ready && job->state.compare_exchange_strong(expected, late))
        return nullptr;
    if (job->state.load() != built) return nullptr;
    auto handle = std::make_unique<WindowHandle>();
    // Holds the label rather than a window pointer, so a window already gone when the main thread
    // gets here is simply not found.
    handle->destroy = [&app, label = window_label(epoch)] {
        app.post([&app, label] {
            if (auto* window = app.window(label)) window->destroy();
        });
    };
    return handle;
}

// "allowed", or why the player may not buy Sparks; none when the answer is
// not this player's catalogue.
std::optional<std::string> read_spending(const DataDir& data_dir, const std::string& player_id) {
    auto dir = data_dir();
    if (!dir) return std::nullopt;
    auto outcome = client::request_with_deadline(protocol::command::Sparks{player_id, sparks::Read{}}, *dir);
    if (!outcome) return std::nullopt;
    const auto* answer = std::get_if<protocol::response::Sparks>(&*outcome);
    if (!answer || answer->snapshot.player_id != player_id || !answer->snapshot.catalog) return std::nullopt;
    const auto& catalog = *answer->snapshot.catalog;
    if (catalog.can_purchase_sparks || catalog.purchase_block_reason.empty()) return std::string("allowed");
    return catalog.purchase_block_reason;
}

void load_spending(framework::Application& app, DataDir data_dir, std::uint64_t epoch, std::string player_id) {
    runtime::spawn_blocking([&app, data_dir = std::move(data_dir), epoch, player_id = std::move(player_id)] {
        auto spending = read_spending(data_dir, player_id);
        if (!spending) return give_up(app, epoch);
        auto* purchases = app.state<Purchases>();
        if (!purchases) return;
        std::optional<json::Value> payload;
        {
            std::lock_guard lock(purchases->mutex);
            auto& window = purchases->window;
            // The daemon's answer may come after the window was replaced; the permission is stored
            // only for the same window and player.
            if (!window || window->epoch != epoch || window->player_id != player_id) return;
            window->spending = std::move(spending);
            payload = state_payload(*window);
        }
        if (payload) push_purchase_state(app, *payload, epoch);
    });
}

// A page that never announced itself, or a permission never read, gives
// the window up.
void ready_deadline(framework::Application& app, std::uint64_t epoch) {
    runtime::after(kReadyDeadline, [&app, epoch] {
        auto* purchases = app.state<Purchases>();
        if (!purchases) return;
        {
            std::lock_guard lock(purchases->mutex);
            const auto& window = purchases->window;
            // Another epoch means the awaited window is gone already, so its deadline has no
            // effect; the current one needs both the announcement and the permission.
            if (!window || window->epoch != epoch || (window->ready && window->spending)) return;
        }
        give_up(app, epoch);
    });
}

}  // namespace

framework::WindowOptions window_options(std::uint64_t epoch) {
    framework::WindowOptions options;
    options.view.label = window_label(epoch);
    options.view.url = framework::Application::asset_url(kPage);
    // The program's own pages only: no local server may speak for the
    // player.
    options.view.navigation = [](std::string_view url) { return framework::Application::is_own_origin(url); };
    options.view.transparent = true;
    options.title = "Confirm purchase · Vantor";
    options.width = static_cast<int>(kWindowWidth);
    // A starting height only: the follower places and resizes the window before it first shows it.
    options.height = 500;
    options.resizable = false;
    options.visible = false;
    options.decorations = false;
    options.always_on_top = true;
    options.skip_taskbar = true;
    return options;
}

void on_checkout(framework::Application& app, const DataDir& data_dir, const game_checkout::Snapshot& snapshot) {
    auto* state = app.state<Purchases>();
    if (!state) return;
    auto& purchases = *state;
    Applied applied;
    {
        std::lock_guard lock(purchases.mutex);
        applied = apply_checkout(purchases, snapshot);
    }
    // An update without a payload has nothing to push; it falls through and returns below, as it
    // is not an opening.
    if (auto* updated = std::get_if<Updated>(&applied); updated && updated->payload)
        return push_purchase_state(app, *updated->payload, updated->epoch);
    auto* opened = std::get_if<Opened>(&applied);
    if (!opened) return;
    // What the new window replaces is let go before the build, which can wait up to ten seconds.
    opened->old.reset();
    const std::uint64_t epoch = opened->epoch;
    const std::string player_id = snapshot.prompt->player_id;

    std::unique_ptr<WindowHandle> handle;
    // Without a game there is nothing to keep the window with.
    if (opened->game_pid && *opened->game_pid != 0) handle = build(app, epoch);
    if (handle) follow_game(app, epoch, *opened->game_pid, handle->stop);

    std::optional<PurchaseWindow> dropped;
    std::optional<FocusToken> token;
    std::optional<json::Value> payload;
    bool current = false;
    {
        std::lock_guard lock(purchases.mutex);
        auto& window = purchases.window;
        // The mutex was free during the build, so the record may have been closed or replaced; the
        // handle goes only into the record it was built for.
        current = window && window->epoch == epoch && window->player_id == player_id;
        if (current && !handle) {
            purchases.dismissed = window->prompt_id;
            dropped = std::move(window);
            // Moving out of an optional leaves it engaged, so it is emptied here; otherwise the
            // record would still look like an open window.
            window.reset();
            token = FocusToken{purchases.generation, purchases.player_generation, FocusKind::main_window};
        } else if (current) {
            window->handle = std::move(handle);
            payload = state_payload(*window);
        }
    }
    // Replaced meanwhile: the new window goes at once.
    handle.reset();
    dropped.reset();
    if (token) return post_focus(app, *token);
    if (!current) return;
    if (payload) push_purchase_state(app, *payload, epoch);
    load_spending(app, data_dir, epoch, player_id);
    ready_deadline(app, epoch);
}

void push_purchase_state(framework::Application& app, const json::Value& payload, std::uint64_t epoch) {
    auto* purchases = app.state<Purchases>();
    if (!purchases) return;
    {
        std::lock_guard lock(purchases->mutex);
        if (!purchases->window || purchases->window->epoch != epoch) return;
    }
    // The payload is captured by value, as the caller's may be gone when the main thread runs
    // this.
    app.post([&app, payload, epoch] {
        const auto label = window_label(epoch);
        if (!app.web_view(label)) return give_up(app, epoch);
        app.emit_to(label, kStateEvent, payload);
    });
}

void post_focus(framework::Application& app, FocusToken token) {
    app.post([&app, token] {
        auto* purchases = app.state<Purchases>();
        if (!purchases) return;
        {
            // Judged when the main thread gets here, not when posted, and the lock ends before a
            // window is brought forward.
            std::lock_guard lock(purchases->mutex);
            if (!focus_applies(*purchases, token)) return;
        }
        if (token.kind == FocusKind::main_window) return show_main_window(app);
        if (auto* desktop = app.state<Desktop>())
            emit_link(app, *desktop, environment::link::Page{environment::AppPage::sparks});
    });
}

void give_up(framework::Application& app, std::uint64_t epoch) {
    auto* purchases = app.state<Purchases>();
    if (!purchases) return;
    std::optional<PurchaseWindow> taken;
    std::optional<FocusToken> token;
    {
        std::lock_guard lock(purchases->mutex);
        token = abandon_window(*purchases, epoch, taken);
    }
    // Released after the lock, so whatever letting the record go runs does not hold the mutex.
    taken.reset();
    if (token) post_focus(app, *token);
}

}  // namespace vantor::ui::purchase
