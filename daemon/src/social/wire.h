#pragma once

// The social features' exchange with the platform (their idempotency keys
// are auth/idempotency_key.h's `new_uuid_key`).

#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "auth/http_client.h"

namespace vantor::social::wire {

struct ExchangeAnswer {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
    std::optional<std::uint64_t> retry_after;  // status 429 only
};

// The social problem codes these map to.
enum class ExchangeFailure : std::uint8_t { unavailable, invalid_response };

// The delay of a 429: 60 when missing or unusable, 0 → 1, at most 300.
std::uint64_t social_retry_after(const http::HeaderList& headers);

boost::asio::awaitable<std::expected<ExchangeAnswer, ExchangeFailure>> execute_request(const http::Request& request,
                                                                                       http::Client& client,
                                                                                       std::size_t limit);

}  // namespace vantor::social::wire
