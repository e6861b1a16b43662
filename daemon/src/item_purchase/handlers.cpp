#include "item_purchase/handlers.h"

#include "auth/auth.h"
#include "game_page/game_page.h"
#include "item_purchase/checks.h"
#include "item_purchase/flow.h"
#include "item_purchase/store_reads.h"
#include "server/dispatcher.h"
#include "text/identifiers.h"

namespace vantor::items {

namespace asio = boost::asio;
using protocol::Response;
using protocol::response::ItemPurchaseRejected;

namespace {

struct Services {
    std::shared_ptr<auth::AuthService> account;
    std::shared_ptr<game_page::AccountSessions> sessions;
    std::filesystem::path data_dir;
    std::shared_ptr<ItemPurchaseState> state = std::make_shared<ItemPurchaseState>();
};

// The read as the named player, or `sign_in_required` when that session
// does not stand throughout.
template <typename T, typename Read>
asio::awaitable<Response> signed_in_read(const Services& services, std::string_view player_id, Read read) {
    auto outcome = co_await game_page::with_player_session<std::expected<T, Problem>>(
        *services.sessions, player_id, [&](const json::SecretText& token) { return read(token.view()); });
    if (!outcome) co_return ItemPurchaseRejected{.problem = Problem::sign_in_required};
    if (!*outcome) co_return ItemPurchaseRejected{.problem = outcome->error()};
    if constexpr (std::is_same_v<T, item_purchase::BundlePrice>)
        co_return protocol::response::BundlePrice{.price = std::move(**outcome)};
    else
        co_return protocol::response::OwnedItems{.owned = std::move(**outcome)};
}

asio::awaitable<Response> bundle_price(std::shared_ptr<const Services> services,
                                       protocol::command::BundlePrice command) {
    if (!text::is_id_token(command.game_id) || !validate_bundle_key(command.key))
        co_return ItemPurchaseRejected{.problem = Problem::invalid_request};
    const auth::SignInConfig& config = services->account->config();
    co_return co_await signed_in_read<item_purchase::BundlePrice>(
        *services, command.player_id, [&](std::string_view token) {
            return send_bundle_price_request(command.player_id, command.game_id, command.key, token, config);
        });
}

asio::awaitable<Response> owned_items(std::shared_ptr<const Services> services, protocol::command::OwnedItems command) {
    if (!text::is_id_token(command.game_id)) co_return ItemPurchaseRejected{.problem = Problem::invalid_request};
    const auth::SignInConfig& config = services->account->config();
    co_return co_await signed_in_read<item_purchase::OwnedItems>(
        *services, command.player_id, [&](std::string_view token) {
            return send_owned_items_request(command.player_id, command.game_id, token, config);
        });
}

// One command at a time: a second finds the lock taken and is told so.
asio::awaitable<Response> item_purchase(std::shared_ptr<const Services> services,
                                        protocol::command::ItemPurchase command) {
    auto& state = *services->state;
    if (state.busy) co_return ItemPurchaseRejected{.problem = Problem::busy};
    state.busy = true;
    struct Release {
        ItemPurchaseState& state;
        ~Release() { state.busy = false; }
    } release{state};

    auto session = co_await services->sessions->current_session();
    if (!session || session->user_id != command.player_id)
        co_return ItemPurchaseRejected{.problem = Problem::sign_in_required};
    // The cached balance belongs to one player of one session.
    if (!state.owner_player_id || state.owner_generation != session->generation ||
        *state.owner_player_id != command.player_id) {
        state.owner_generation = session->generation;
        state.owner_player_id = command.player_id;
        state.balance.reset();
    }
    const auth::SignInConfig& config = services->account->config();
    using Outcome = std::expected<item_purchase::Snapshot, Problem>;
    auto outcome = co_await game_page::with_player_session<Outcome>(
        *services->sessions, command.player_id, [&](const json::SecretText& token) {
            return run_item_purchase(services->data_dir, command.player_id, token.view(), config, command.action,
                                     state);
        });
    if (!outcome) co_return ItemPurchaseRejected{.problem = Problem::sign_in_required};
    if (!*outcome) co_return ItemPurchaseRejected{.problem = outcome->error()};
    co_return protocol::response::ItemPurchase{.snapshot = std::move(**outcome)};
}

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<auth::AuthService> account,
                       std::filesystem::path data_dir) {
    auto services = std::make_shared<const Services>(Services{
        .account = account, .sessions = game_page::account_sessions(account), .data_dir = std::move(data_dir)});
    dispatcher.on_request<protocol::command::BundlePrice>(
        [services](const protocol::command::BundlePrice& command) { return bundle_price(services, command); });
    dispatcher.on_request<protocol::command::ItemPurchase>(
        [services](const protocol::command::ItemPurchase& command) { return item_purchase(services, command); });
    dispatcher.on_request<protocol::command::OwnedItems>(
        [services](const protocol::command::OwnedItems& command) { return owned_items(services, command); });
}

}  // namespace vantor::items
