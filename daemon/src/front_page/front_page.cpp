/*
 * Fetches the store lineup over HTTP and turns it into a page the daemon can answer with. Control
 * runs from URL to headers, status check and JSON tree, which read_front_page then validates and
 * converts. The read-ahead path builds its request through the same two helpers and the same body
 * limit as the real one, so under the same token both ask for the same thing. Failures travel as a
 * Problem, and the library callback runs after the page was accepted.
 */
#include "front_page/front_page.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "front_page/page_reader.h"
#include "http/http_client.h"
#include "provider/provider.h"
#include "text/url.h"

namespace vantor::front_page {

namespace asio = boost::asio;
using game_page::Problem;

namespace {

// Goes out in the query and is also compared with the platform named in the answer, so both uses
// must share one value.
constexpr std::string_view kPlatform = "windows";

std::optional<http::Request> front_page_request(std::string_view url, std::optional<std::string_view> access_token) {
    std::string bearer;
    http::RequestBuilder builder("GET", std::string(url));
    builder.header("Accept", "application/json").header("Cache-Control", "no-store");
    if (access_token) {
        bearer = "Bearer ";
        bearer.append(*access_token);
        builder.header("Authorization", bearer);
        // The fill wipes the text that the header call reads, so it has to stay after that call.
        std::fill(bearer.begin(), bearer.end(), '\0');
    }
    return builder.build();
}

std::optional<std::string> front_page_url(const game_page::StoreServices& services) {
    auto url = text::parse_url(services.api_base);
    // An opaque path cannot take the path set below, and without a client nothing could be sent,
    // so either gives nullopt just as an unparsable base does.
    if (!url || url->opaque_path || !services.client) return std::nullopt;
    // Replaces whatever path the base had: a base ending in /api leads to /v1/store/front-page,
    // not to a path below /api. The query becomes platform=windows&includeImageVariants=true, and
    // a fragment is dropped.
    url->path = "/v1/store/front-page";
    url->query = text::serialize_urlencoded({{"platform", std::string(kPlatform)}, {"includeImageVariants", "true"}});
    url->fragment.reset();
    return url->href();
}

}  // namespace

asio::awaitable<void> read_ahead_front_page(game_page::StoreServices services, std::chrono::milliseconds keep) {
    const auto href = front_page_url(services);
    if (!href) co_return;
    // As the page will ask: as the signed-in player, else anonymously.
    if (auto session = co_await services.account->current_session()) {
        co_await game_page::run_with_player_session(
            *services.account, session->user_id, [&](const json::SecretText& token) -> asio::awaitable<void> {
                if (auto request = front_page_request(*href, token.view()))
                    co_await services.client->read_ahead(std::move(*request), kFrontPageBodyLimit, keep);
            });
    } else if (auto request = front_page_request(*href, std::nullopt)) {
        co_await services.client->read_ahead(std::move(*request), kFrontPageBodyLimit, keep);
    }
}

asio::awaitable<std::expected<json::Value, Problem>> send_front_page(http::Client& client, std::string_view url,
                                                                     std::optional<std::string_view> access_token) {
    auto request = front_page_request(url, access_token);
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await provider::send_request(*request, client, kFrontPageBodyLimit);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    // Only 200 goes on to parsing; a status without a case of its own, such as 204 or 500, counts
    // as unavailable.
    switch (answer->status) {
    case 200: break;
    case 400: co_return std::unexpected(Problem::invalid_request);
    case 401: co_return std::unexpected(Problem::sign_in_required);
    case 404: co_return std::unexpected(Problem::not_found);
    case 429: co_return std::unexpected(Problem::rate_limited);
    default: co_return std::unexpected(Problem::unavailable);
    }
    // A view into the answer's bytes, so answer has to live until parse_tree returns.
    const std::string_view body(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    auto value = json::parse_tree(body);
    if (!value) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*value);
}

asio::awaitable<PageResult> handle_front_page(const game_page::StoreServices& services,
                                              const catalog::PublicCatalog& catalog, const LibraryRefresh& library,
                                              const protocol::command::FrontPage& command) {
    const auto url = front_page_url(services);
    if (!url) co_return std::unexpected(Problem::invalid_request);
    const std::string& href = *url;

    std::expected<json::Value, Problem> answer;
    // When the named player's request fails there is no fallback to the anonymous one: its Problem
    // is returned.
    if (command.player_id) {
        answer = co_await game_page::require_player_session<json::Value>(
            *services.account, *command.player_id, Problem::sign_in_required,
            [&](const json::SecretText& token) -> asio::awaitable<std::expected<json::Value, Problem>> {
                co_return co_await send_front_page(*services.client, href, token.view());
            });
    } else {
        answer = co_await send_front_page(*services.client, href, std::nullopt);
    }
    if (!answer) co_return std::unexpected(answer.error());
    auto page = read_front_page(std::move(*answer), kPlatform, catalog);
    if (page && library) {
        // Flattens the rows in order and keeps duplicates: rows of 3 and 2 items give 5 games, and
        // a game in both is listed twice. The span handed on points into this local vector, so the
        // callback must copy what it keeps.
        std::vector<catalog::Game> games;
        for (const auto& row : page->rows) games.insert(games.end(), row.items.begin(), row.items.end());
        library(games);
    }
    co_return page;
}

}  // namespace vantor::front_page
