/*
 * Sends one authorised JSON request to the store and gives back either the parsed answer or a
 * single Problem. The steps run in a fixed order: build the request, send it, check the status,
 * then parse, and the first failure ends the call. The body of an answer other than 200 is
 * therefore never parsed.
 */
#include "game_page/store_json.h"

#include <algorithm>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "provider/provider.h"

namespace vantor::game_page {

namespace asio = boost::asio;

// Reached for any status but 200, so 201 and 204 also come out as unavailable, just like 500.
Problem store_status_problem(std::uint16_t status) {
    switch (status) {
    case 400: return Problem::invalid_request;
    case 401: return Problem::sign_in_required;
    case 403: return Problem::forbidden;
    case 404: return Problem::not_found;
    case 409: return Problem::conflict;
    case 429: return Problem::rate_limited;
    default: return Problem::unavailable;
    }
}

asio::awaitable<StoreJson> send_store_json(http::Client& client, std::string_view method, std::string_view url,
                                           std::string_view access_token,
                                           std::optional<std::string_view> idempotency_key, const json::Value* body) {
    std::string bearer = "Bearer ";
    bearer.append(access_token);
    http::RequestBuilder builder(method, std::string(url));
    builder.header("Authorization", bearer).header("Accept", "application/json").header("Cache-Control", "no-store");
    std::fill(bearer.begin(), bearer.end(), '\0');
    if (idempotency_key) builder.header("Idempotency-Key", *idempotency_key);
    // The request only points at the body: it lives until the answer is read.
    std::string text;
    // A null pointer means no body and no Content-Type header, as in the GET requests of
    // send_remix.
    if (body) {
        text = json::to_text(*body);
        builder.header("Content-Type", "application/json")
            .body({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    auto request = builder.build();
    // A request that cannot be built counts as the caller's mistake, and nothing has been sent
    // yet.
    if (!request) co_return std::unexpected(Problem::invalid_request);

    auto answer = co_await provider::send_json(*request, client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    if (answer->status != 200) co_return std::unexpected(store_status_problem(answer->status));
    // Only a view of the answer's bytes, so the answer must stay alive while they are parsed.
    const std::string_view bytes(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    auto value = json::parse_tree(bytes);
    if (!value) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*value);
}

}  // namespace vantor::game_page
