#include "game_checkout/answer.h"

#include <string>

#include "game_checkout/decisions.h"

namespace vantor::game_checkout {

namespace asio = boost::asio;
using item_purchase::CheckoutState;

asio::awaitable<GatewayResult> submit_decision(CheckoutStore& store, std::string_view player_id,
                                               CheckoutGateway& gateway, const consent::Decision& decision) {
    GatewayResult result = co_await gateway.answer_request(decision.request_id, decision.decision, decision.version);
    if (result)
        store.mark_decisions_resolved(player_id, decision, *result);
    else if (result.error().definitive)
        store.forget_decision(player_id, decision.game_id, decision.request_id);
    // A failure that may pass stays in the journal, to be sent again.
    co_return result;
}

asio::awaitable<std::expected<void, Problem>> answer_prompt(CheckoutStore& store, const SessionLive& live,
                                                            std::optional<std::uint64_t> expected_version,
                                                            std::string_view player_id, std::string_view prompt_id,
                                                            bool decline) {
    auto begun = store.begin_accept(player_id, prompt_id);
    if (!begun) co_return std::unexpected(begun.error());
    const Prompt prompt = std::move(begun->prompt);
    const std::shared_ptr<CheckoutGateway> gateway = std::move(begun->gateway);
    const std::string id(prompt_id);
    const std::string player(player_id);

    if (prompt.state != CheckoutState::awaiting_approval || prompt.decided ||
        (expected_version && *expected_version != prompt.version)) {
        store.apply_accept_result(id, nullptr, Problem::changed);
        co_return std::expected<void, Problem>{};
    }
    if (is_quote_expired(prompt.expires_at)) {
        store.apply_accept_result(id, nullptr, Problem::expired);
        co_return std::expected<void, Problem>{};
    }
    // Nothing is journalled or sent for a player who is no longer signed in.
    const bool signed_in = co_await live(player);
    if (!signed_in || !gateway) {
        store.apply_accept_result(id, nullptr, Problem::sign_in_required);
        co_return std::unexpected(Problem::sign_in_required);
    }
    const consent::Decision decision = decision_for_prompt(prompt, decline);
    if (const auto kept = store.append_decision(player, decision); !kept) {
        store.apply_accept_result(id, nullptr, Problem::storage_unavailable);
        co_return std::expected<void, Problem>{};
    }
    store.mark_decided(id, true, true);

    const GatewayResult result = co_await submit_decision(store, player, *gateway, decision);
    if (result) {
        store.apply_accept_result(id, &*result, std::nullopt);
        co_return std::expected<void, Problem>{};
    }
    const Problem problem = result.error().problem;
    if (result.error().definitive) {
        store.mark_decided(id, false, false);
        const GatewayResult status = co_await gateway->request_status(prompt.request_id);
        store.apply_accept_result(id, status ? &*status : nullptr, problem);
        co_return std::expected<void, Problem>{};
    }
    const GatewayResult status = co_await gateway->request_status(prompt.request_id);
    if (!status) {
        store.apply_accept_result(id, nullptr, problem);
        co_return std::expected<void, Problem>{};
    }
    store.mark_decisions_resolved(player, decision, *status);
    const bool settled = status->state != CheckoutState::awaiting_approval;
    store.apply_accept_result(id, &*status, settled ? std::nullopt : std::optional<Problem>(problem));
    co_return std::expected<void, Problem>{};
}

asio::awaitable<std::expected<void, Problem>> dismiss_prompt(CheckoutStore& store, const SessionLive& live,
                                                             std::string_view player_id, std::string_view prompt_id) {
    const auto needs = store.needs_decline(player_id, prompt_id);
    if (!needs) co_return std::unexpected(needs.error());
    if (*needs) {
        const auto declined = co_await answer_prompt(store, live, std::nullopt, player_id, prompt_id, true);
        if (!declined) co_return declined;
    }
    store.remove_prompt(prompt_id);
    co_return std::expected<void, Problem>{};
}

namespace {

asio::awaitable<std::expected<void, Problem>> check_prompt(CheckoutStore& store, std::string_view player_id,
                                                           std::string_view prompt_id) {
    auto begun = store.begin_accept(player_id, prompt_id);
    if (!begun) co_return std::unexpected(begun.error());
    const Prompt prompt = std::move(begun->prompt);
    const std::shared_ptr<CheckoutGateway> gateway = std::move(begun->gateway);
    const std::string id(prompt_id);
    const std::string player(player_id);
    if (!gateway) {
        store.apply_accept_result(id, nullptr, Problem::unavailable);
        co_return std::expected<void, Problem>{};
    }
    std::optional<consent::Decision> decision;
    if (prompt.decided) {
        if (auto decisions = store.load_decisions(player))
            decision = find_open_decision(std::move(*decisions), prompt.game_id, prompt.request_id);
    }
    const GatewayResult status = co_await gateway->request_status(prompt.request_id);
    if (!status) {
        store.apply_accept_result(id, nullptr, status.error().problem);
        co_return std::expected<void, Problem>{};
    }
    if (!decision) {
        store.apply_accept_result(id, &*status, std::nullopt);
        co_return std::expected<void, Problem>{};
    }
    if (status->state == CheckoutState::awaiting_approval && status->version == decision->version) {
        // The platform has not seen the decision: it is sent again.
        const GatewayResult resent = co_await submit_decision(store, player, *gateway, *decision);
        if (resent)
            store.apply_accept_result(id, &*resent, std::nullopt);
        else
            store.apply_accept_result(id, &*status, resent.error().problem);
        co_return std::expected<void, Problem>{};
    }
    store.mark_decisions_resolved(player, *decision, *status);
    store.apply_accept_result(id, &*status, std::nullopt);
    co_return std::expected<void, Problem>{};
}

}  // namespace

asio::awaitable<std::expected<Snapshot, Problem>> handle_game_checkout(CheckoutStore& store, const SessionLive& live,
                                                                       std::string_view player_id,
                                                                       const Action& action) {
    std::expected<void, Problem> done;
    if (const auto* confirm = std::get_if<Confirm>(&action)) {
        done = co_await answer_prompt(store, live, confirm->version, player_id, confirm->prompt_id, false);
    } else if (const auto* cancel = std::get_if<Cancel>(&action)) {
        done = co_await dismiss_prompt(store, live, player_id, cancel->prompt_id);
    } else if (const auto* dismiss = std::get_if<Dismiss>(&action)) {
        done = co_await dismiss_prompt(store, live, player_id, dismiss->prompt_id);
    } else {
        done = co_await check_prompt(store, player_id, std::get<Check>(action).prompt_id);
    }
    if (!done) co_return std::unexpected(done.error());
    co_return store.current_snapshot();
}

}  // namespace vantor::game_checkout
