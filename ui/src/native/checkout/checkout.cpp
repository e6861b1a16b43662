#include "native/checkout/checkout.h"

#include "auth/records.h"
#include "framework/application.h"
#include "native/analytics/analytics.h"
#include "native/runtime/runtime.h"
#include "text/url.h"

namespace vantor::ui::checkout {

std::string_view payment_open_error() { return "Could not open secure payment"; }

json::Value event_of(const std::optional<OpenCheckout>& open) {
    if (!open) return json::Value(nullptr);
    return json::Value(json::Object{{"id", json::Value::from_u64(open->id)},
                                    {"playerId", json::Value(open->player_id)},
                                    {"accountRevision", json::Value::from_u64(open->account_revision)},
                                    {"orderId", json::Value(order_id(open->kind))},
                                    {"browserRequired", json::Value(open->browser_required)}});
}

namespace {

void emit(framework::Application& app, const json::Value& payload) { app.emit_to("main", kEvent, payload); }

void note(framework::Application& app, const CheckoutKind& kind, std::optional<std::string_view> reason) {
    if (auto* handle = app.state<analytics::AnalyticsHandle>())
        analytics::analytics_note_checkout(*handle, game_id(kind), reason);
}

}  // namespace

bool open(framework::Application& app, Checkout& checkout, std::string_view player_id, std::string_view url,
          CheckoutKind kind, std::uint64_t expected_epoch, std::uint64_t account_revision) {
    if (!is_payment_url(url)) return true;
    std::lock_guard lock(checkout.mutex);
    if (checkout.epoch.load() != expected_epoch) return true;
    close_view(app, checkout.current);
    const std::uint64_t id = checkout.next_id.fetch_add(1) + 1;
    note(app, kind, std::nullopt);
    checkout.current = OpenCheckout{std::string(player_id),
                                    id,
                                    account_revision,
                                    false,
                                    std::string(url),
                                    std::move(kind),
                                    std::make_shared<std::atomic<bool>>(true)};
    emit(app, event_of(checkout.current));
    return false;
}

void close(framework::Application& app, Checkout& checkout, std::optional<std::uint64_t> id,
           std::optional<std::string_view> reason) {
    std::lock_guard lock(checkout.mutex);
    if (id && (!checkout.current || checkout.current->id != *id)) return;
    if (checkout.current && reason) note(app, checkout.current->kind, reason);
    close_view(app, checkout.current);
}

void complete(framework::Application& app, Checkout& checkout, std::string_view player_id, std::string_view order) {
    std::lock_guard lock(checkout.mutex);
    if (checkout.current && checkout.current->player_id == player_id && order_id(checkout.current->kind) == order) {
        note(app, checkout.current->kind, "completed");
        close_view(app, checkout.current);
    }
}

void cancel_open(framework::Application& app, Checkout& checkout) {
    // First, so that an open still waiting for the daemon fails its check.
    checkout.epoch.fetch_add(1);
    close(app, checkout);
}

void close_view(framework::Application& app, std::optional<OpenCheckout>& current) {
    if (!current) return;
    current->active->store(false);
    current.reset();
    app.post([&app] {
        if (auto* view = app.web_view(kViewLabel)) view->close();
    });
    emit(app, json::Value(nullptr));
}

void require_browser(framework::Application& app, Checkout& checkout, std::uint64_t id) {
    std::lock_guard lock(checkout.mutex);
    if (!checkout.current || checkout.current->id != id) return;
    checkout.current->browser_required = true;
    app.post([&app] {
        if (auto* view = app.web_view(kViewLabel)) view->hide();
    });
    emit(app, event_of(checkout.current));
}

void follow_account(framework::Application& app, Checkout& checkout, const auth::Account& account) {
    checkout.epoch.fetch_add(1);
    std::lock_guard lock(checkout.mutex);
    if (!checkout.current) return;
    const bool same = account.status == auth::AccountStatus::signed_in && account.player &&
                      account.player->user_id == checkout.current->player_id &&
                      account.revision == checkout.current->account_revision;
    if (!same) close_view(app, checkout.current);
}

std::expected<void, std::string_view> mount(framework::Application& app, Checkout& checkout, std::uint64_t id) {
    std::lock_guard lock(checkout.mutex);
    if (!checkout.current || checkout.current->id != id) return std::unexpected(kPaymentClosed);
    if (app.web_view(kViewLabel)) return {};
    auto* main = app.window("main");
    if (!main) return std::unexpected(kWindowClosed);
    if (!text::parse_url(checkout.current->url)) return std::unexpected(kInvalidPayment);
    auto bounds = view_bounds(main->inner_size().width, main->inner_size().height, main->scale_factor());
    if (!bounds) return std::unexpected(bounds.error());

    framework::WebViewOptions options;
    options.label = std::string(kViewLabel);
    options.url = checkout.current->url;
    // The handlers run on the main thread and never wait: they read the flag
    // and leave the state's lock to a task.
    options.navigation = [&app, &checkout, kind = checkout.current->kind, active = checkout.current->active, id,
                          bases = bases()](std::string_view url) {
        switch (on_navigation(kind, active->load(), url, bases)) {
        case Navigation::allow: return true;
        case Navigation::refuse: return false;
        case Navigation::finish: break;
        }
        std::string reason(*return_outcome(kind, url, bases));
        runtime::spawn_blocking([&app, &checkout, id, reason] { close(app, checkout, id, reason); });
        return false;
    };
    options.new_window = [&app, &checkout, active = checkout.current->active, id] {
        if (active->load()) runtime::spawn_blocking([&app, &checkout, id] { require_browser(app, checkout, id); });
    };
    options.x = static_cast<int>(bounds->x);
    options.y = static_cast<int>(bounds->y);
    options.width = static_cast<int>(bounds->width);
    options.height = static_cast<int>(bounds->height);
    if (!main->add_child(std::move(options))) return std::unexpected(payment_open_error());
    return {};
}

void refit_view(framework::Application& app) {
    auto* view = app.web_view(kViewLabel);
    auto* main = app.window("main");
    if (!view || !main) return;
    auto bounds = view_bounds(main->inner_size().width, main->inner_size().height, main->scale_factor());
    if (!bounds) return;
    view->set_bounds(static_cast<int>(bounds->x), static_cast<int>(bounds->y), static_cast<int>(bounds->width),
                     static_cast<int>(bounds->height));
}

std::expected<void, std::string_view> hand_to_browser(
    framework::Application& app, Checkout& checkout, std::uint64_t id,
    const std::function<std::expected<void, std::string>(std::string_view)>& open_url) {
    std::lock_guard lock(checkout.mutex);
    if (!checkout.current || checkout.current->id != id) return std::unexpected(kPaymentClosed);
    if (!open_url(checkout.current->url)) return std::unexpected(kBrowserFailed);
    close_view(app, checkout.current);
    return {};
}

}  // namespace vantor::ui::checkout
