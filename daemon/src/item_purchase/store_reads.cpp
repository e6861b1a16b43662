/*
 * Reads a bundle's price and a player's owned items from the platform's item store. Both requests
 * extend game_path, go through get_store, turn a status other than 200 into a Problem, and hand
 * the body to its reader together with the ids that were asked for. String views and config are
 * not copied on entry, so they must outlive the awaited coroutine.
 */
#include "item_purchase/store_reads.h"

#include <sodium.h>

#include <string>

#include "auth/sign_in_config.h"
#include "item_purchase/answers.h"
#include "provider/provider.h"

namespace vantor::items {

namespace asio = boost::asio;

namespace {

// A GET of the item store, sent once more when the first got no answer.
asio::awaitable<std::expected<provider::PlatformAnswer, Problem>> get_store(std::string url,
                                                                            std::string_view access_token,
                                                                            const auth::SignInConfig& config) {
    std::string bearer = "Bearer ";
    bearer += access_token;
    auto request = http::RequestBuilder("GET", std::move(url))
                       .header("Authorization", bearer)
                       .header("Accept", "application/protobuf")
                       .header("Cache-Control", "no-store")
                       .build();
    // Done before the result is checked and before the first suspension, so neither the early
    // return nor the wait leaves the token in this buffer.
    sodium_memzero(bearer.data(), bearer.size());
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await provider::send_with_retry(*request, *config.client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    // Any status counts as an answer here: a 500 comes back as a value, so the callers have to
    // check the status themselves.
    co_return std::move(*answer);
}

// 404 means the bundle is gone for the price, but only a failed read for the
// owned items.
Problem status_problem(std::uint16_t status, Problem not_found) {
    // Statuses not listed, 403 and 500 among them, end as unavailable.
    switch (status) {
    case 401: return Problem::sign_in_required;
    case 404: return not_found;
    case 429: return Problem::rate_limited;
    default: return Problem::unavailable;
    }
}

// Leaves no slash at the end: for game "g1" the URL ends in /v1/games/g1, and callers add parts
// that begin with one.
std::string game_path(const auth::SignInConfig& config, std::string_view game_id) {
    std::string url = config.api_origin;
    url += "/v1/games/";
    url += game_id;
    return url;
}

}  // namespace

asio::awaitable<std::expected<item_purchase::BundlePrice, Problem>> send_bundle_price_request(
    std::string_view player_id, std::string_view game_id, std::string_view key, std::string_view access_token,
    const auth::SignInConfig& config) {
    std::string url = game_path(config, game_id);
    url += "/store/bundles/";
    url += key;
    url += "/price";
    auto answer = co_await get_store(std::move(url), access_token, config);
    if (!answer) co_return std::unexpected(answer.error());
    // Another 2xx status is a problem too: a 204 has no price to read and becomes unavailable.
    if (answer->status != 200) co_return std::unexpected(status_problem(answer->status, Problem::item_changed));
    co_return read_bundle_price(answer->body, player_id, game_id, key);
}

asio::awaitable<std::expected<item_purchase::OwnedItems, Problem>> send_owned_items_request(
    std::string_view player_id, std::string_view game_id, std::string_view access_token,
    const auth::SignInConfig& config) {
    auto answer = co_await get_store(game_path(config, game_id) + "/store/owned-items", access_token, config);
    if (!answer) co_return std::unexpected(answer.error());
    if (answer->status != 200) co_return std::unexpected(status_problem(answer->status, Problem::unavailable));
    co_return read_owned_items(answer->body, player_id, game_id);
}

}  // namespace vantor::items
