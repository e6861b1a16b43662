#pragma once

// The social features' exchange with the platform and their idempotency keys.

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

// A fresh key in the hyphenated UUID form: the SHA-256 of 32 random bytes in
// URL-safe base64, its first 16 bytes marked as a version-4 UUID.
std::string new_idempotency_key();
std::string idempotency_key_from(std::span<const std::uint8_t, 32> seed);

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
