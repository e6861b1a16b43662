/*
 * Lets one launched game show checkouts through the shared store and settles the decisions left
 * from earlier. new_presenter returns a presenter and an Activation that share one flag, false at
 * first, so is_available refuses until activate_presenter sets it. The first activation also
 * starts recover_decisions in the background, and close clears the flag and removes the prompt.
 */
#include "game_checkout/presenter.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "economy/quote_checks.h"
#include "game_checkout/answer.h"

namespace vantor::game_checkout {

namespace asio = boost::asio;
using item_purchase::CheckoutState;

// id_ is read through store_, not through the moved-from parameter; this works because store_ is
// declared, and so initialized, before id_.
CheckoutPresenter::CheckoutPresenter(std::shared_ptr<CheckoutStore> store, std::shared_ptr<const GameContext> game,
                                     std::shared_ptr<std::atomic<bool>> active)
    : store_(std::move(store)), game_(std::move(game)), active_(std::move(active)), id_(store_->next_presenter_id()) {}

bool CheckoutPresenter::is_available() {
    if (!active_->load()) return false;
    // A context without a session_closed function counts as open.
    if (game_->session_closed && game_->session_closed()) return false;
    return store_->can_present();
}

// Returns 0 for a refusal and kAccepted otherwise. The quote must fit both the request and this
// game before the store sees it.
std::uint8_t CheckoutPresenter::present(economy::CheckoutRequest request, const item_purchase::CheckoutQuote& quote) {
    if (!economy::CheckoutRequest::is_valid(request) || !economy::quote_matches_request(quote, game_->game_id, request))
        return 0;
    auto presented = store_->present_quote(id_, game_->player_id, game_->gateway, std::move(request), quote);
    if (std::holds_alternative<PresentRefused>(presented)) return 0;
    // The balance is read in the background, so the prompt does not wait for it. The lambda holds
    // its own store and game pointers because the presenter may be gone when the read ends.
    if (const auto* shown = std::get_if<PromptShown>(&presented); shown && game_->read_balance && game_->executor) {
        // Only the prompt it was started for takes the balance.
        asio::co_spawn(
            game_->executor,
            [store = store_, game = game_, prompt_id = shown->prompt_id]() -> asio::awaitable<void> {
                const auto balance = co_await game->read_balance();
                if (balance) store->set_prompt_balance(prompt_id, *balance);
            },
            asio::detached);
    }
    return kAccepted;
}

// The decision is found by player, game and request id alone, so the version makes no difference.
std::uint8_t CheckoutPresenter::acknowledge(std::string_view request_id, std::uint64_t) {
    store_->forget_decision(game_->player_id, game_->game_id, request_id);
    return kAccepted;
}

void CheckoutPresenter::close() {
    // Cleared first, so that is_available already refuses while the prompt is being taken away.
    active_->store(false);
    store_->close_presenter_prompt(id_);
}

std::pair<std::unique_ptr<CheckoutPresenter>, Activation> new_presenter(std::shared_ptr<CheckoutStore> store,
                                                                        std::shared_ptr<const GameContext> game) {
    auto active = std::make_shared<std::atomic<bool>>(false);
    auto presenter = std::make_unique<CheckoutPresenter>(store, game, active);
    return {std::move(presenter), Activation{std::move(active), std::move(store), std::move(game)}};
}

void activate_presenter(const Activation& activation) {
    // Each new event stream of the game activates again; the decisions are
    // settled only the first time.
    if (activation.active->exchange(true)) return;
    if (activation.game->executor)
        asio::co_spawn(activation.game->executor, recover_decisions(activation.store, activation.game), asio::detached);
}

// The pointers are taken by value because the detached coroutine can outlive the Activation it was
// started from.
asio::awaitable<void> recover_decisions(std::shared_ptr<CheckoutStore> store, std::shared_ptr<const GameContext> game) {
    if (!game->gateway) co_return;
    auto decisions = store->load_decisions(game->player_id);
    if (!decisions) co_return;
    const auto shown = store->current_snapshot().prompt;
    for (const consent::Decision& decision : *decisions) {
        if (decision.game_id != game->game_id || decision.confirmed_version) continue;
        // A request already on screen is left to its prompt. The snapshot is taken once, before
        // the loop.
        if (shown && shown->request_id == decision.request_id) continue;
        const GatewayResult status = co_await game->gateway->request_status(decision.request_id);
        if (!status) {
            // Only a definitive failure drops the decision; after a timeout or a 429 it stays
            // stored.
            if (status.error().definitive)
                store->forget_decision(game->player_id, decision.game_id, decision.request_id);
            continue;
        }
        // The player's answer holds for one version only. If version 3 was accepted and the quote
        // now stands at 4, the decision is marked resolved and not sent again.
        if (status->state != CheckoutState::awaiting_approval || status->version != decision.version) {
            store->mark_decisions_resolved(game->player_id, decision, *status);
            continue;
        }
        const GatewayResult resent = co_await submit_decision(*store, game->player_id, *game->gateway, decision);
        (void)resent;
    }
}

}  // namespace vantor::game_checkout
