// Item purchases, bundle prices, owned items and the purchase history: one
// daemon request each, answered with its record or the feature's problem.

#include "item_purchase/records.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "purchases/records.h"

namespace vantor::ui::commands::bodies {

namespace cmd = protocol::command;
namespace rs = protocol::response;

// The arguments are read in order and the first bad one ends the command before any request is
// made.
void item_purchase(Call& call) {
    cmd::ItemPurchase command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    // The template arguments pick the expected record and the one member of it that becomes the
    // page's answer; a refusal goes through the second handler, which yields its problem.
    forward(call, command, {kUnavailable, true}, accept_payload<rs::ItemPurchase, &rs::ItemPurchase::snapshot>(),
            rejected_problem<rs::ItemPurchaseRejected>());
}

void bundle_price(Call& call) {
    cmd::BundlePrice command;
    if (!read(call, "playerId", command.player_id) || !read(call, "gameId", command.game_id) ||
        !read(call, "key", command.key))
        return;
    // The price has no rejection record of its own: it shares the item purchase's, as owned_items
    // does, so a change to that record affects all three commands.
    forward(call, command, {kUnavailable, true}, accept_payload<rs::BundlePrice, &rs::BundlePrice::price>(),
            rejected_problem<rs::ItemPurchaseRejected>());
}

void owned_items(Call& call) {
    cmd::OwnedItems command;
    if (!read(call, "playerId", command.player_id) || !read(call, "gameId", command.game_id)) return;
    forward(call, command, {kUnavailable, true}, accept_payload<rs::OwnedItems, &rs::OwnedItems::owned>(),
            rejected_problem<rs::ItemPurchaseRejected>());
}

// Unlike the commands above, the history is refused with its own record, PurchasesRejected.
void purchases(Call& call) {
    cmd::Purchases command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    forward(call, command, {kUnavailable, true}, accept_payload<rs::Purchases, &rs::Purchases::purchases>(),
            rejected_problem<rs::PurchasesRejected>());
}

}  // namespace vantor::ui::commands::bodies
