// The purchase window's one command: the page's messages. Only a window
// labelled as a purchase window may send them; a decision goes to the
// daemon as `game_checkout`, one at a time per window, and its answer comes
// back on "purchase-state" unless the window or the player moved on.

#include "environment/link.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/links/links.h"
#include "native/purchase/purchases.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::ui::commands::bodies {

namespace {

using Answer = std::variant<game_checkout::Snapshot, game_checkout::Problem>;

// The daemon's snapshot, its own problem code, or "unavailable" for
// anything else.
Answer game_checkout_request(const Context& context, const purchase::Send& send) {
    auto dir = context.data_dir();
    if (!dir) return game_checkout::Problem::unavailable;
    auto outcome = daemon_exchange(protocol::command::GameCheckout{send.player_id, send.action}, *dir);
    if (!outcome) return game_checkout::Problem::unavailable;
    if (auto* accepted = std::get_if<protocol::response::GameCheckout>(&*outcome)) return accepted->checkout;
    if (auto* rejected = std::get_if<protocol::response::GameCheckoutRejected>(&*outcome)) return rejected->problem;
    return game_checkout::Problem::unavailable;
}

void push_state(framework::Application& app, purchase::Purchases& purchases, const json::Value& payload,
                std::uint64_t epoch) {
    {
        std::lock_guard lock(purchases.mutex);
        if (!purchases.window || purchases.window->epoch != epoch) return;
    }
    app.emit_to(purchase::window_label(epoch), "purchase-state", payload);
}

// On the main thread, unless something newer happened meanwhile: the main
// window on its Sparks page.
void open_sparks_page(const Context& context, purchase::Purchases& purchases, purchase::FocusToken token) {
    auto& app = *context.app;
    auto* desktop = context.desktop;
    app.post([&app, &purchases, desktop, token] {
        {
            std::lock_guard lock(purchases.mutex);
            if (!purchase::focus_applies(purchases, token)) return;
        }
        if (desktop) emit_link(app, *desktop, environment::link::Page{environment::AppPage::sparks});
    });
}

void run_message(const Call& call, purchase::Purchases& purchases, std::uint64_t epoch,
                 const purchase::Message& message) {
    auto& app = *call.context.app;
    purchase::Outcome outcome;
    {
        std::lock_guard lock(purchases.mutex);
        outcome = purchase::reply_to_window(purchases, epoch, message);
    }
    if (auto* push = std::get_if<purchase::Push>(&outcome))
        return push_state(app, purchases, push->payload, push->epoch);
    auto* send = std::get_if<purchase::Send>(&outcome);
    if (!send) return;

    const Answer answer = game_checkout_request(call.context, *send);
    std::optional<json::Value> reply;
    std::optional<purchase::FocusToken> token;
    {
        std::lock_guard lock(purchases.mutex);
        // Another player, or a reset: the answer belongs to nobody now.
        if (purchases.player_generation != send->player_generation || purchases.player != send->player_id) return;
        const bool same = purchases.window && purchases.window->epoch == epoch;
        if (same) {
            purchases.window->busy = false;
            if (!send->sparks) reply = purchase::reply_payload(send->reply_id, answer);
        }
        if (send->sparks && std::holds_alternative<game_checkout::Snapshot>(answer) && (!purchases.window || same))
            token = purchase::FocusToken{epoch, purchases.player_generation, purchase::FocusKind::sparks_page};
    }
    if (reply) push_state(app, purchases, *reply, epoch);
    if (token) open_sparks_page(call.context, purchases, *token);
}

}  // namespace

void purchase_message(Call& call) {
    purchase::Message message;
    if (!read(call, "message", message)) return;
    const auto epoch = purchase::is_purchase_window(call.invocation.window_label);
    if (!epoch) return call.fail("Not a purchase window");
    if (auto* purchases = call.context.app->state<purchase::Purchases>())
        run_message(call, *purchases, *epoch, message);
    call.resolve(nullptr);
}

}  // namespace vantor::ui::commands::bodies
