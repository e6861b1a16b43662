/*
 * Gives the dispatcher a fixed answer for the Sparks and game purchase commands: each kind is
 * paired with a rejection whose problem is unavailable, and no request is run.
 */
#include "store/handlers.h"

#include "server/dispatcher.h"

namespace vantor::store {

using protocol::CommandKind;

void register_handlers(server::Dispatcher& dispatcher) {
    using namespace protocol::response;
    const std::pair<CommandKind, protocol::Response> answers[] = {
        {CommandKind::sparks, SparksRejected{.problem = sparks::Problem::unavailable}},
        {CommandKind::game_purchase, GamePurchaseRejected{.problem = game_purchase::Problem::unavailable}},
    };
    for (const auto& [kind, answer] : answers) dispatcher.add_answer(kind, answer);
}

}  // namespace vantor::store
