/*
 * Turns a web game command into a Launch in three steps, each of which can end early with a
 * Problem. handle_web_game refuses a malformed id and obtains the player's token, send_web_game
 * fetches the game's store listing with it, and read_launch accepts the listing only when
 * read_game_link does. The id check and the link check use the same host constant.
 */
#include "web_game/launch.h"

#include "game_page/store_json.h"
#include "provider/field_checks.h"
#include "web_game/link.h"

namespace vantor::web_game {

namespace asio = boost::asio;
using game_page::Problem;

namespace {

constexpr auto kHost = environment::Environment::production;

}  // namespace

LaunchResult read_launch(const json::Value& listing, std::string_view player_id, std::string_view game_id) {
    auto link = read_game_link(kHost, player_id, game_id, listing);
    // A listing without a play section is reported as not_found, the other refusals as
    // invalid_response.
    if (!link)
        return std::unexpected(link.error() == LinkRefusal::no_play ? Problem::not_found : Problem::invalid_response);
    return Launch{.player_id = std::move(link->tag),
                  .game_id = std::move(link->game_id),
                  .title = std::move(link->name),
                  .url = std::move(link->url)};
}

asio::awaitable<LaunchResult> send_web_game(const game_page::StoreServices& services, std::string_view access_token,
                                            std::string_view player_id, std::string_view game_id) {
    auto url = provider::api_path_with_escaped_id(services.api_base, "/v1/store/listings", game_id, "");
    if (!url || !services.client) co_return std::unexpected(Problem::invalid_request);
    auto listing =
        co_await game_page::send_store_json(*services.client, "GET", url->href(), access_token, std::nullopt, nullptr);
    if (!listing) co_return std::unexpected(listing.error());
    co_return read_launch(*listing, player_id, game_id);
}

// Both arguments are references held across co_await, so the caller must keep them alive until the
// result arrives.
asio::awaitable<LaunchResult> handle_web_game(const game_page::StoreServices& services,
                                              const protocol::command::WebGame& command) {
    // Only the presence of an origin matters here; read_game_link builds the value again for its
    // comparison.
    if (!game_origin(kHost, command.game_id)) co_return std::unexpected(Problem::invalid_request);
    co_return co_await game_page::require_player_session<Launch>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<LaunchResult> {
            co_return co_await send_web_game(services, token.view(), command.player_id, command.game_id);
        });
}

}  // namespace vantor::web_game
