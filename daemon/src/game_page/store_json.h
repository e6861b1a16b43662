#pragma once

// One JSON request of the player to the store's web services, with the
// session's token, and the store's default reading of a failed answer.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "game_page/records.h"
#include "json/value.h"

namespace vantor::http {
class Client;
}

namespace vantor::game_page {

using StoreJson = std::expected<json::Value, Problem>;

// The problem of an answer whose status is not the call's success status:
// 400, 401, 403, 404, 409 and 429 by name, anything else unavailable.
Problem store_status_problem(std::uint16_t status);

// Sends `method` to `url` with "Bearer <token>", "Accept: application/json"
// and "Cache-Control: no-store"; the key and the body (compact JSON) when
// given. Only 200 with a JSON body is an answer: every other status is read
// by store_status_problem, a redirect, no answer or a body above 131,072
// bytes is unavailable, and a body that is not JSON invalid_response.
boost::asio::awaitable<StoreJson> send_store_json(http::Client& client, std::string_view method, std::string_view url,
                                                  std::string_view access_token,
                                                  std::optional<std::string_view> idempotency_key,
                                                  const json::Value* body);

}  // namespace vantor::game_page
