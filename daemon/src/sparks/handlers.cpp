/*
 * Answers the Sparks command, one request at a time for the whole daemon. Registration bundles the
 * account, its sessions, the checkout settings and one shared state object, and the handler it
 * installs starts a coroutine per command. That coroutine takes the busy flag, matches the session
 * to the player, drops a balance held for another player or session, and runs the request with the
 * session's token. The result goes back as a snapshot or as a rejection with its problem.
 */
#include "sparks/handlers.h"

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "game_page/game_page.h"
#include "server/dispatcher.h"
#include "sparks/flow.h"

namespace vantor::sparks {

namespace asio = boost::asio;
using protocol::Response;
using protocol::response::SparksRejected;

namespace {

struct Services {
    std::shared_ptr<auth::AuthService> account;
    std::shared_ptr<game_page::AccountSessions> sessions;
    SparksServices sparks;
    // Coroutines see this struct as const, but constness stops at the pointer, so they can still
    // change the one state they share.
    std::shared_ptr<SparksState> state = std::make_shared<SparksState>();
};

std::uint64_t account_revision(auth::AuthService& account) {
    const auto* published = std::get_if<protocol::response::Account>(&account.account().current());
    return published ? published->account.revision : 0;
}

// Both arguments are taken by value: the coroutine frame keeps them alive across every co_await
// below.
asio::awaitable<Response> handle_sparks(std::shared_ptr<const Services> services, protocol::command::Sparks command) {
    // One command at a time, of any player: the lock is tried, never waited for.
    auto& state = *services->state;
    if (state.busy) co_return SparksRejected{.problem = Problem::busy};
    // No co_await stands between the test and the set, so another coroutine on the same thread
    // cannot slip in. The guard is created only after the test; a command refused as busy
    // therefore never clears the flag of the running one.
    state.busy = true;
    struct Release {
        SparksState& state;
        ~Release() { state.busy = false; }
    } release{state};

    const auto session = co_await services->sessions->current_session();
    if (!session || session->user_id != command.player_id)
        co_return SparksRejected{.problem = Problem::sign_in_required};
    // The balance belongs to one player of one session.
    if (!state.player_id || state.generation != session->generation || *state.player_id != command.player_id) {
        state.generation = session->generation;
        state.player_id = command.player_id;
        state.balance.reset();
    }
    using Outcome = std::expected<SparksAnswer, Problem>;
    // Two layers of failure come back: the outer one from the session helper, reported as
    // sign_in_required whatever its cause, and the inner one from the request, which keeps its own
    // problem.
    auto outcome = co_await game_page::with_player_session<Outcome>(
        *services->sessions, command.player_id, [&](const json::SecretText& token) {
            return send_sparks_request(command.player_id, command.action, token.view(), services->sparks, state);
        });
    if (!outcome) co_return SparksRejected{.problem = Problem::sign_in_required};
    if (!*outcome) co_return SparksRejected{.problem = outcome->error()};
    // The account revision is read after the awaits, so it belongs to the account as it stands
    // when the answer is built.
    co_return protocol::response::Sparks{.snapshot = std::move((*outcome)->snapshot),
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
        .sparks = SparksServices{.client = config.client,
                                 .api_base = config.api_origin,
                                 .data_dir = std::move(data_dir),
                                 .checkout = config.checkout},
    });
    dispatcher.on_request<protocol::command::Sparks>(
        [services](const protocol::command::Sparks& command) { return handle_sparks(services, command); });
}

}  // namespace vantor::sparks
