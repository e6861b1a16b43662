#include "store/handlers.h"

#include "protocol/answers.h"
#include "server/dispatcher.h"

namespace vantor::store {

using protocol::CommandKind;

void register_handlers(server::Dispatcher& dispatcher) {
    struct Unavailable {
        CommandKind kind;
        std::string_view state;
    };
    static constexpr Unavailable kAnswers[] = {
        {CommandKind::onboarding, "onboarding_rejected"},
        {CommandKind::sparks, "sparks_rejected"},
        {CommandKind::game_purchase, "game_purchase_rejected"},
        {CommandKind::item_purchase, "item_purchase_rejected"},
        {CommandKind::bundle_price, "item_purchase_rejected"},
        {CommandKind::owned_items, "item_purchase_rejected"},
        {CommandKind::remix, "game_page_rejected"},
        {CommandKind::web_game, "game_page_rejected"},
        {CommandKind::game_page, "game_page_rejected"},
        {CommandKind::saved_games, "game_page_rejected"},
        {CommandKind::front_page, "game_page_rejected"},
        {CommandKind::store_events, "game_page_rejected"},
        {CommandKind::discovery, "game_page_rejected"},
        {CommandKind::idea, "idea_rejected"},
        {CommandKind::idea_board, "idea_rejected"},
        {CommandKind::settings, "settings_rejected"},
        {CommandKind::referrals, "referrals_rejected"},
        {CommandKind::passport, "passport_rejected"},
        {CommandKind::purchases, "purchases_rejected"},
        {CommandKind::assistant, "assistant_rejected"},
        {CommandKind::assistant_turn, "assistant_rejected"},
    };
    for (const auto& answer : kAnswers) {
        dispatcher.add_answer(answer.kind, protocol::problem_answer(answer.state, "unavailable"));
    }
}

}  // namespace vantor::store
