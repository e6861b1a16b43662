/*
 * Carries out what a purchase window's page asks for and what happens to the window itself. A
 * message is judged under the purchases mutex, then answered with a push or sent to the daemon
 * with the mutex free, and the daemon's answer is applied only after the record is checked again.
 * A close request joins the same path as a dismiss action, while a window destroyed from outside
 * is given up.
 */
#include "native/purchase/messages.h"

#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "framework/application.h"
#include "native/purchase/purchases.h"
#include "native/runtime/runtime.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::ui::purchase {

namespace {

using Answer = std::variant<game_checkout::Snapshot, game_checkout::Problem>;

// The daemon's snapshot, its own problem code, or "unavailable" for
// anything else.
Answer game_checkout_request(const DataDir& data_dir, const Send& send) {
    auto dir = data_dir();
    if (!dir) return game_checkout::Problem::unavailable;
    auto outcome = client::request_with_deadline(protocol::command::GameCheckout{send.player_id, send.action}, *dir);
    if (!outcome) return game_checkout::Problem::unavailable;
    if (auto* accepted = std::get_if<protocol::response::GameCheckout>(&*outcome)) return accepted->checkout;
    if (auto* rejected = std::get_if<protocol::response::GameCheckoutRejected>(&*outcome)) return rejected->problem;
    return game_checkout::Problem::unavailable;
}

}  // namespace

void run_message(framework::Application& app, const DataDir& data_dir, std::uint64_t epoch, const Message& message) {
    auto* state = app.state<Purchases>();
    if (!state) return;
    auto& purchases = *state;
    Outcome outcome;
    {
        std::lock_guard lock(purchases.mutex);
        outcome = reply_to_window(purchases, epoch, message);
    }
    // Pushing takes the mutex itself, so it waits until the block above has released it.
    if (auto* push = std::get_if<Push>(&outcome)) return push_purchase_state(app, push->payload, push->epoch);
    auto* send = std::get_if<Send>(&outcome);
    if (!send) return;

    // This waits for the daemon or the deadline, so the mutex stays free and the record may change
    // meanwhile.
    const Answer answer = game_checkout_request(data_dir, *send);
    std::optional<json::Value> reply;
    std::optional<FocusToken> token;
    {
        std::lock_guard lock(purchases.mutex);
        // Another player, or a reset: the answer belongs to nobody now.
        if (purchases.player_generation != send->player_generation || purchases.player != send->player_id) return;
        // A newer window may be open by now: with epoch 4 asking and 5 open, the busy flag of 5
        // stays as it is and no reply is pushed.
        const bool same = purchases.window && purchases.window->epoch == epoch;
        if (same) {
            purchases.window->busy = false;
            if (!send->sparks) reply = reply_payload(send->reply_id, answer);
        }
        // The Sparks page comes forward when no window is open or the asking one still is; a
        // different window suppresses it.
        if (send->sparks && std::holds_alternative<game_checkout::Snapshot>(answer) && (!purchases.window || same))
            token = FocusToken{epoch, purchases.player_generation, FocusKind::sparks_page};
    }
    if (reply) push_purchase_state(app, *reply, epoch);
    if (token) post_focus(app, *token);
}

bool on_window_event(framework::Application& app, framework::Window& window, framework::WindowEvent event) {
    const auto epoch = is_purchase_window(window.label());
    if (!epoch) return false;
    // Gone without us (ours go after their record): given up like a
    // vanished game.
    if (event == framework::WindowEvent::destroyed) {
        give_up(app, *epoch);
        return true;
    }
    if (event != framework::WindowEvent::close_requested) return true;
    std::optional<std::string> prompt;
    if (auto* purchases = app.state<Purchases>()) {
        std::lock_guard lock(purchases->mutex);
        if (purchases->window && purchases->window->epoch == *epoch) prompt = purchases->window->prompt_id;
    }
    // run_message waits for the daemon, so it runs away from the thread that delivers window
    // events.
    if (prompt)
        runtime::spawn_blocking([&app, epoch = *epoch, prompt = std::move(*prompt)] {
            run_message(app, desktop_dir::default_desktop_dir, epoch, Action{0, epoch, game_checkout::Dismiss{prompt}});
        });
    return true;
}

}  // namespace vantor::ui::purchase
