/*
 * Answers the desktop program's game purchase command. It checks the game id, takes the busy flag,
 * ties the cached owned games to the current session, then runs the purchase flow with the
 * player's access token. One Services is built at registration and shared by the handler of each
 * command, so the flag and the owned games outlive a single command. Refusals made here leave as
 * GamePurchaseRejected, while a problem the platform reports on a purchase call arrives inside a
 * normal snapshot.
 */
#include "game_sales/handlers.h"

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "game_page/game_page.h"
#include "game_sales/sales.h"
#include "server/dispatcher.h"

namespace vantor::game_sales {

namespace asio = boost::asio;
using protocol::Response;
using protocol::response::GamePurchaseRejected;

namespace {

struct Services {
    std::shared_ptr<auth::AuthService> account;
    std::shared_ptr<game_page::AccountSessions> sessions;
    SalesServices sales;
    // Handlers see Services as const, but the state behind this pointer stays writable, and that
    // is how commands share it.
    std::shared_ptr<GameSalesState> state = std::make_shared<GameSalesState>();
};

// Gives 0 when the account service's current answer holds no Account.
std::uint64_t account_revision(auth::AuthService& account) {
    const auto* published = std::get_if<protocol::response::Account>(&account.account().current());
    return published ? published->account.revision : 0;
}

// Both parameters are taken by value so that they live in the coroutine frame: run_game_purchase
// gets views and references into them that must last across suspensions.
asio::awaitable<Response> handle_game_purchase(std::shared_ptr<const Services> services,
                                               protocol::command::GamePurchase command) {
    if (!economy::is_store_game_id(command.game_id))
        co_return GamePurchaseRejected{.problem = Problem::invalid_request};
    // One command at a time, of any player: the lock is tried, never waited for.
    auto& state = *services->state;
    if (state.busy) co_return GamePurchaseRejected{.problem = Problem::busy};
    // No co_await stands between the test and this line, so another command cannot start in the
    // gap.
    state.busy = true;
    // Clears the flag on every way out, exceptions included. It is declared after the busy test,
    // so a command refused as busy leaves the running one's flag alone.
    struct Release {
        GameSalesState& state;
        ~Release() { state.busy = false; }
    } release{state};

    const auto session = co_await services->sessions->current_session();
    if (!session || session->user_id != command.player_id)
        co_return GamePurchaseRejected{.problem = Problem::sign_in_required};
    // The owned games belong to one player of one session.
    if (!state.player_id || state.generation != session->generation || *state.player_id != command.player_id) {
        // The same player under another generation also starts with an empty set.
        state.generation = session->generation;
        state.player_id = command.player_id;
        state.owned_games.clear();
    }
    using Outcome = std::expected<Sale, Problem>;
    auto outcome = co_await game_page::with_player_session<Outcome>(
        *services->sessions, command.player_id, [&](const json::SecretText& token) {
            return run_game_purchase(command.player_id, command.game_id, token.view(), command.action, services->sales,
                                     state);
        });
    // The outer layer is the session's failure, the inner one the problem from run_game_purchase;
    // the outer must be tested first.
    if (!outcome) co_return GamePurchaseRejected{.problem = Problem::sign_in_required};
    if (!*outcome) co_return GamePurchaseRejected{.problem = outcome->error()};
    co_return protocol::response::GamePurchase{.snapshot = std::move((*outcome)->snapshot),
                                               .checkout_url = std::move((*outcome)->checkout_url),
                                               .account_revision = account_revision(*services->account)};
}

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<auth::AuthService> account,
                       std::filesystem::path data_dir) {
    const auth::SignInConfig& config = account->config();
    auto services = std::make_shared<const Services>(Services{
        .account = account,
        .sessions = game_page::account_sessions(account),
        .sales = SalesServices{.client = config.client,
                               .api_base = config.api_origin,
                               .data_dir = std::move(data_dir),
                               .checkout = config.checkout},
    });
    dispatcher.on_request<protocol::command::GamePurchase>(
        [services](const protocol::command::GamePurchase& command) { return handle_game_purchase(services, command); });
}

}  // namespace vantor::game_sales
