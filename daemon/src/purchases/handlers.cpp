/*
 * Answers the purchases command by turning its action into one GET against the economy API and the
 * JSON answer into a typed reply. The handler checks the action before any network use, then
 * builds the URL, fetches and reads the body inside a with_player_session call that supplies the
 * token. Failures travel up as Problem values in std::expected until the handler turns them into a
 * PurchasesRejected response. The account service and the sessions object are shared pointers,
 * held by the registered callback and by each running request.
 */
#include "purchases/handlers.h"

#include <sodium.h>

#include <string>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "game_page/game_page.h"
#include "json/value.h"
#include "provider/provider.h"
#include "purchases/readers.h"
#include "server/dispatcher.h"
#include "text/url.h"

namespace vantor::purchases {

namespace asio = boost::asio;
using protocol::Response;
using Outcome = std::expected<Reply, Problem>;

namespace {

asio::awaitable<std::expected<json::Value, Problem>> get_purchases_json(const auth::SignInConfig& config,
                                                                        std::string url,
                                                                        std::string_view access_token) {
    std::string bearer = "Bearer ";
    bearer += access_token;
    auto request = http::RequestBuilder("GET", std::move(url))
                       .header("Authorization", bearer)
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .build();
    // The header text holds the access token, so this buffer is wiped once the request is built,
    // before the early return and the wait below.
    sodium_memzero(bearer.data(), bearer.size());
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await provider::send_json(*request, *config.client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    switch (answer->status) {
    case 200: break;
    case 400: co_return std::unexpected(Problem::invalid_request);
    case 401: co_return std::unexpected(Problem::sign_in_required);
    case 403: co_return std::unexpected(Problem::forbidden);
    case 404: co_return std::unexpected(Problem::not_found);
    // Only a 200 goes on to parsing; a 429 or a 500, for instance, ends here without its body
    // being read.
    default: co_return std::unexpected(Problem::unavailable);
    }
    auto value =
        json::parse_tree(std::string_view(reinterpret_cast<const char*>(answer->body.data()), answer->body.size()));
    if (!value) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*value);
}

asio::awaitable<Outcome> send_purchases(const auth::SignInConfig& config, std::string_view access_token,
                                        std::string_view player_id, const Action& action) {
    if (const auto* page = std::get_if<action::Page>(&action)) {
        std::string url = config.api_origin + "/v1/economy/me/receipts?limit=25";
        if (page->cursor) url += "&cursor=" + text::form_urlencode(*page->cursor);
        auto value = co_await get_purchases_json(config, std::move(url), access_token);
        if (!value) co_return std::unexpected(value.error());
        auto read = read_receipts_page(*value, player_id);
        if (!read) co_return std::unexpected(Problem::invalid_response);
        co_return Reply{std::move(*read)};
    }
    // The page branch above has returned by now, so the variant holds a Refund and std::get does
    // not throw.
    const auto& refund = std::get<action::Refund>(action);
    // One path segment, a '/' in the id included.
    std::string url = config.api_origin + "/v1/economy/me/refunds/" + text::percent_encode_component(refund.command_id);
    auto value = co_await get_purchases_json(config, std::move(url), access_token);
    if (!value) co_return std::unexpected(value.error());
    // The id that was asked for is passed along, so an answer about another purchase is refused
    // and becomes invalid_response.
    auto read = read_refund_status(*value, player_id, refund.command_id);
    if (!read) co_return std::unexpected(Problem::invalid_response);
    co_return Reply{std::move(*read)};
}

// The cursor rule is the one read_receipts_page applies to nextCursor, so a cursor handed out in a
// reply passes here when it comes back.
bool action_is_valid(const Action& action) {
    if (const auto* page = std::get_if<action::Page>(&action)) return !page->cursor || is_dotted_id(*page->cursor);
    return is_command_id(std::get<action::Refund>(action).command_id);
}

asio::awaitable<Response> handle_purchases(std::shared_ptr<auth::AuthService> account,
                                           std::shared_ptr<game_page::AccountSessions> sessions,
                                           protocol::command::Purchases command) {
    using protocol::response::PurchasesRejected;
    if (!action_is_valid(command.action)) co_return PurchasesRejected{.problem = Problem::invalid_request};
    const auth::SignInConfig& config = account->config();
    // The lambda and send_purchases refer to the config, the command and its strings across
    // suspensions; they stay valid because this frame owns the command and the account pointer and
    // waits for the call to finish.
    auto outcome = co_await game_page::with_player_session<Outcome>(
        *sessions, command.player_id, [&](const json::SecretText& token) {
            return send_purchases(config, token.view(), command.player_id, command.action);
        });
    // Two layers of result: an empty outer one means the session call produced no Outcome, an
    // error in the inner one is the request's own problem.
    if (!outcome) co_return PurchasesRejected{.problem = Problem::sign_in_required};
    if (!*outcome) co_return PurchasesRejected{.problem = outcome->error()};
    co_return protocol::response::Purchases{.purchases = std::move(**outcome)};
}

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<auth::AuthService> account) {
    auto sessions = game_page::account_sessions(account);
    dispatcher.on_request<protocol::command::Purchases>(
        [account, sessions](const protocol::command::Purchases& command) {
            // handle_purchases takes its arguments by value, so the coroutine frame has its own
            // command and does not depend on the reference passed to this callback.
            return handle_purchases(account, sessions, command);
        });
}

}  // namespace vantor::purchases
