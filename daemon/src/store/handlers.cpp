#include "store/handlers.h"

#include "server/dispatcher.h"

namespace vantor::store {

using protocol::CommandKind;

void register_handlers(server::Dispatcher& dispatcher) {
    using namespace protocol::response;
    const IdeaRejected idea{.problem = idea::Problem::unavailable};
    const std::pair<CommandKind, protocol::Response> answers[] = {
        {CommandKind::onboarding, OnboardingRejected{.problem = onboarding::Problem::unavailable}},
        {CommandKind::sparks, SparksRejected{.problem = sparks::Problem::unavailable}},
        {CommandKind::game_purchase, GamePurchaseRejected{.problem = game_purchase::Problem::unavailable}},
        {CommandKind::idea, idea},
        {CommandKind::idea_board, idea},
        {CommandKind::settings, SettingsRejected{.problem = settings::Problem::unavailable}},
        {CommandKind::referrals, ReferralsRejected{.problem = referrals::Problem::unavailable}},
    };
    for (const auto& [kind, answer] : answers) dispatcher.add_answer(kind, answer);
}

}  // namespace vantor::store
