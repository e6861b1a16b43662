/*
 * Fetches one page of the player's passport items. The command's cursor is checked first, then the
 * request is sent with the player's token, the status mapped to a problem, and a 200 body read
 * into a page. Pages are chained by the cursor: the one returned with a page is what the next
 * command sends back, and both directions obey the same length limit.
 */
#include "passport/passport.h"

#include <algorithm>
#include <vector>

#include "catalog/passport_item.h"
#include "http/http_client.h"
#include "json/value.h"
#include "provider/provider.h"
#include "text/url.h"

namespace vantor::passport {

namespace asio = boost::asio;

namespace {

bool is_cursor(std::string_view cursor) { return !cursor.empty() && cursor.size() <= kCursorLimit; }

}  // namespace

// The player id is not looked for in the body; the page is stamped with the id the caller asked
// for.
PageResult read_passport_page(std::string_view body, std::string_view player_id) {
    auto value = json::parse_tree(body);
    if (!value || value->kind() != json::Kind::object) return std::unexpected(Problem::invalid_response);
    const json::Value* items = value->find("items");
    if (!items || items->kind() != json::Kind::array) return std::unexpected(Problem::invalid_response);
    Page page{.player_id = std::string(player_id), .items = {}, .next_cursor = std::nullopt};
    for (const auto& element : items->as_array()) {
        // An item that cannot be read is left out without failing the page. A page of 20 with two
        // such items yields 18, so a short or even empty page does not mean the end; a missing
        // cursor does.
        if (auto item = catalog::read_passport_item(element)) page.items.push_back(std::move(*item));
    }
    if (const json::Value* next = value->find("nextCursor"); next && next->kind() != json::Kind::null) {
        // An empty cursor is an error rather than the end of the list, which is told by null or by
        // leaving the key out.
        if (next->kind() != json::Kind::string || !is_cursor(next->as_string()))
            return std::unexpected(Problem::invalid_response);
        page.next_cursor = next->as_string();
    }
    return page;
}

asio::awaitable<PageResult> send_passport(const game_page::StoreServices& services, std::string_view access_token,
                                          std::string_view player_id, const std::optional<std::string>& cursor) {
    auto url = text::parse_url(services.api_base);
    // A URL with an opaque path has no hierarchy in which the path set below could be placed.
    if (!url || url->opaque_path || !services.client) co_return std::unexpected(Problem::invalid_request);
    // The path replaces whatever the base had, and so do the query and fragment below; only the
    // base's earlier parts carry over.
    url->path = "/v1/passport/me/items";
    std::vector<std::pair<std::string, std::string>> query{{"limit", "20"}};
    if (cursor) query.emplace_back("cursor", *cursor);
    // Encoding keeps the cursor in one piece: "a+b&c" is sent as limit=20&cursor=a%2Bb%26c.
    url->query = text::serialize_urlencoded(query);
    url->fragment.reset();

    std::string bearer = "Bearer ";
    bearer.append(access_token);
    auto request = http::RequestBuilder("GET", url->href())
                       .header("Authorization", bearer)
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .build();
    // Wiped only after the request is built, since the header was given this text.
    std::fill(bearer.begin(), bearer.end(), '\0');
    if (!request) co_return std::unexpected(Problem::invalid_request);

    auto answer = co_await provider::send_json(*request, *services.client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    // The status is settled before the body is looked at, so an error answer needs no JSON.
    switch (answer->status) {
    case 200: break;
    case 400: co_return std::unexpected(Problem::invalid_request);
    case 401: co_return std::unexpected(Problem::sign_in_required);
    case 403: co_return std::unexpected(Problem::forbidden);
    default: co_return std::unexpected(Problem::unavailable);
    }
    const std::string_view body(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    co_return read_passport_page(body, player_id);
}

asio::awaitable<PageResult> handle_passport(const game_page::StoreServices& services,
                                            const protocol::command::Passport& command) {
    // No cursor asks for the first page; an empty one is refused here, before the session is
    // touched.
    if (command.cursor && !is_cursor(*command.cursor)) co_return std::unexpected(Problem::invalid_request);
    co_return co_await game_page::require_player_session<Page>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<PageResult> {
            co_return co_await send_passport(services, token.view(), command.player_id, command.cursor);
        });
}

}  // namespace vantor::passport
