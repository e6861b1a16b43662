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

constexpr std::string_view kPlatform = "windows";

}  // namespace

asio::awaitable<std::expected<json::Value, Problem>> send_front_page(http::Client& client, std::string_view url,
                                                                     std::optional<std::string_view> access_token) {
    std::string bearer;
    http::RequestBuilder builder("GET", std::string(url));
    builder.header("Accept", "application/json").header("Cache-Control", "no-store");
    if (access_token) {
        bearer = "Bearer ";
        bearer.append(*access_token);
        builder.header("Authorization", bearer);
        std::fill(bearer.begin(), bearer.end(), '\0');
    }
    auto request = builder.build();
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await provider::send_request(*request, client, kFrontPageBodyLimit);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    switch (answer->status) {
    case 200: break;
    case 400: co_return std::unexpected(Problem::invalid_request);
    case 401: co_return std::unexpected(Problem::sign_in_required);
    case 404: co_return std::unexpected(Problem::not_found);
    case 429: co_return std::unexpected(Problem::rate_limited);
    default: co_return std::unexpected(Problem::unavailable);
    }
    const std::string_view body(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    auto value = json::parse_tree(body);
    if (!value) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*value);
}

asio::awaitable<PageResult> handle_front_page(const game_page::StoreServices& services,
                                              const catalog::PublicCatalog& catalog, const LibraryRefresh& library,
                                              const protocol::command::FrontPage& command) {
    auto url = text::parse_url(services.api_base);
    if (!url || url->opaque_path || !services.client) co_return std::unexpected(Problem::invalid_request);
    url->path = "/v1/store/front-page";
    url->query = text::serialize_urlencoded({{"platform", std::string(kPlatform)}, {"includeImageVariants", "true"}});
    url->fragment.reset();
    const std::string href = url->href();

    std::expected<json::Value, Problem> answer;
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
        std::vector<catalog::Game> games;
        for (const auto& row : page->rows) games.insert(games.end(), row.items.begin(), row.items.end());
        library(games);
    }
    co_return page;
}

}  // namespace vantor::front_page
