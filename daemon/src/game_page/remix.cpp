/*
 * Looks for a release of one game that can be remixed, asking the store for one platform after
 * another and turning the first answer into a grant. handle_remix checks the game id and runs
 * send_remix inside the player's session, which supplies the token. Requests go out one at a time,
 * so a game without any release costs five of them.
 */
#include "game_page/remix.h"

#include <algorithm>

#include "game_page/store_json.h"
#include "provider/field_checks.h"

namespace vantor::game_page {

namespace asio = boost::asio;

namespace {

// The order is the preference: with releases for both windows and web, the windows one is taken
// and web is never asked for.
constexpr std::string_view kPlatforms[] = {"macos", "windows", "ios", "android", "web"};

}  // namespace

asio::awaitable<std::expected<json::Value, Problem>> send_remix(const StoreServices& services,
                                                                std::string_view access_token,
                                                                std::string_view game_id) {
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    for (std::string_view platform : kPlatforms) {
        auto url = provider::api_path_with_escaped_id(services.api_base, "/v1/store/games", game_id, "/spin-release");
        if (!url) co_return std::unexpected(Problem::invalid_request);
        url->query = "platform=" + std::string(platform) + "&includeSource=true";
        auto answer =
            co_await send_store_json(*services.client, "GET", url->href(), access_token, std::nullopt, nullptr);
        // Only a missing release moves on to the next platform. After macos gives 404 and windows
        // 429, the result is rate_limited and ios is not tried.
        if (!answer && answer.error() == Problem::not_found) continue;
        if (!answer) co_return std::unexpected(answer.error());
        // The reader's result is final, even when it is a problem: later platforms are not tried
        // in its place.
        co_return read_remix_grant(*answer, game_id, platform);
    }
    co_return std::unexpected(Problem::not_found);
}

asio::awaitable<std::expected<json::Value, Problem>> handle_remix(const StoreServices& services,
                                                                  const protocol::command::Remix& command) {
    // Checked before the session is opened, so an id out of bounds leads to no request.
    if (!provider::is_bounded_key(command.game_id)) co_return std::unexpected(Problem::invalid_request);
    co_return co_await require_player_session<json::Value>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<std::expected<json::Value, Problem>> {
            co_return co_await send_remix(services, token.view(), command.game_id);
        });
}

}  // namespace vantor::game_page
