// Games and Sparks bought through the hosted checkout, and the answer to a
// running game's purchase prompt. A checkout address from the daemon opens
// only for the account it was made for, on the provider's own page.

#include "game_checkout/records.h"
#include "game_purchase/records.h"
#include "native/checkout/checkout.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "sparks/records.h"

namespace vantor::ui::commands::bodies {

namespace cmd = protocol::command;
namespace rs = protocol::response;

namespace {

inline constexpr std::string_view kSignInRequired = "sign_in_required";
inline constexpr std::string_view kInvalidResponse = "invalid_response";

// The signed-in account is still the one the answer was made for: the same
// revision, signed in, as this player.
bool same_account(const std::filesystem::path& dir, std::string_view player_id, std::uint64_t revision) {
    auto answer = daemon_exchange(cmd::AccountWatch{}, dir);
    const auto* account = answer ? std::get_if<rs::Account>(&*answer) : nullptr;
    if (!account) return false;
    const auth::Account& now = account->account;
    return now.revision == revision && now.status == auth::AccountStatus::signed_in && now.player &&
           now.player->user_id == player_id;
}

std::string problem_code(const auto& problem) {
    auto code = json::to_json(problem);  // a quoted snake_case name
    return code.substr(1, code.size() - 2);
}

// What the paying commands share once the daemon accepted: the checks and
// the open when an address came with the answer, then the completion.
struct Paying {
    std::string player_id;
    std::optional<std::string> checkout_url;
    std::uint64_t account_revision = 0;
    // The order to pay and its kind; none when the snapshot carries none.
    std::optional<checkout::CheckoutKind> kind;
    // The order whose payment has ended, if any.
    std::optional<std::string> ended_order;
};

// None to go on with the snapshot (with `unavailable` set when nothing
// opened), else the failure.
std::optional<std::string_view> settle_payment(const Call& call, const std::filesystem::path& dir,
                                               checkout::Checkout& state, std::uint64_t generation,
                                               const Paying& paying, bool& open_failed) {
    auto& app = *call.context.app;
    if (paying.checkout_url) {
        if (!same_account(dir, paying.player_id, paying.account_revision)) return kSignInRequired;
        if (!checkout::is_payment_url(*paying.checkout_url) || !paying.kind) return kInvalidResponse;
        // True when nothing opened: the address refused, or the account changed meanwhile.
        open_failed = checkout::open(app, state, paying.player_id, *paying.checkout_url, *paying.kind, generation,
                                     paying.account_revision);
    }
    if (paying.ended_order) checkout::complete(app, state, paying.player_id, *paying.ended_order);
    return std::nullopt;
}

}  // namespace

void game_purchase(Call& call) {
    cmd::GamePurchase command;
    if (!read(call, "playerId", command.player_id) || !read(call, "gameId", command.game_id) ||
        !read(call, "action", command.action))
        return;
    auto* state = call.context.app->state<checkout::Checkout>();
    if (!state) return call.fail(kUnavailable);
    const std::uint64_t generation = state->epoch.load();
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kUnavailable);
    auto answer = daemon_exchange(command, *dir);
    if (!answer) return call.fail(kUnavailable);
    if (const auto* rejected = std::get_if<rs::GamePurchaseRejected>(&*answer))
        return call.fail(problem_code(rejected->problem));
    auto* accepted = std::get_if<rs::GamePurchase>(&*answer);
    if (!accepted) return call.fail(kUnavailable);
    auto& snapshot = accepted->snapshot;

    Paying paying{command.player_id, accepted->checkout_url, accepted->account_revision, std::nullopt, std::nullopt};
    if (snapshot.purchase) {
        paying.kind = checkout::Game{command.game_id, snapshot.purchase->purchase_id};
        if (!snapshot.pending) paying.ended_order = snapshot.purchase->purchase_id;
    }
    bool open_failed = false;
    if (auto failure = settle_payment(call, *dir, *state, generation, paying, open_failed)) return call.fail(*failure);
    if (open_failed) snapshot.problem = game_purchase::Problem::unavailable;
    call.answer(to_value(snapshot));
}

void sparks(Call& call) {
    cmd::Sparks command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    auto* state = call.context.app->state<checkout::Checkout>();
    if (!state) return call.fail(kUnavailable);
    const std::uint64_t generation = state->epoch.load();
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kUnavailable);
    auto answer = daemon_exchange(command, *dir);
    if (!answer) return call.fail(kUnavailable);
    if (const auto* rejected = std::get_if<rs::SparksRejected>(&*answer))
        return call.fail(problem_code(rejected->problem));
    auto* accepted = std::get_if<rs::Sparks>(&*answer);
    if (!accepted) return call.fail(kUnavailable);
    auto& snapshot = accepted->snapshot;

    Paying paying{command.player_id, accepted->checkout_url, accepted->account_revision, std::nullopt, std::nullopt};
    if (const auto& order = snapshot.checkout) {
        paying.kind = checkout::Sparks{order->order_id};
        const bool credited = order->fulfillment && std::holds_alternative<sparks::Credited>(*order->fulfillment);
        if (order->status == sparks::OrderState::expired || (order->status == sparks::OrderState::paid && credited))
            paying.ended_order = order->order_id;
    }
    bool open_failed = false;
    if (auto failure = settle_payment(call, *dir, *state, generation, paying, open_failed)) return call.fail(*failure);
    if (open_failed) snapshot.problem = sparks::Problem::unavailable;
    call.answer(to_value(snapshot));
}

void game_checkout(Call& call) {
    cmd::GameCheckout command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    forward(call, command, {kUnavailable, true}, accept_payload<rs::GameCheckout, &rs::GameCheckout::checkout>(),
            rejected_problem<rs::GameCheckoutRejected>());
}

}  // namespace vantor::ui::commands::bodies
