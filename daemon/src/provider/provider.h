#pragma once

// The senders through which the daemon's features call the platform. A
// sender never reads a body and never turns a status into an error: every
// status is an answer; only no answer, and an answer refused unread or cut
// off at the limit, are failures.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <vector>

#include "http/http_client.h"

namespace vantor::provider {

struct PlatformAnswer {
    std::uint16_t status = 0;
    http::HeaderList headers;
    std::vector<std::uint8_t> body;
};

enum class SenderFailure : std::uint8_t {
    no_answer,  // not sent, no answer, or the body broke off
    refused,    // 3xx, or a declared or actual body above the limit
};

using SendResult = std::expected<PlatformAnswer, SenderFailure>;

inline constexpr std::size_t kDefaultBodyLimit = 131072;

boost::asio::awaitable<SendResult> send_request(const http::Request& request, http::Client& client, std::size_t limit);
boost::asio::awaitable<SendResult> send_json(const http::Request& request, http::Client& client);
// A GET that got no answer goes once more, 500 ms later.
boost::asio::awaitable<SendResult> send_with_retry(const http::Request& request, http::Client& client);
// The same for a request of any method: only the store-event upload may use it.
boost::asio::awaitable<SendResult> send_with_retry_limited(const http::Request& request, http::Client& client,
                                                           std::size_t limit);
// The body, chunk by chunk: refused when it would grow past the limit, no
// answer when it breaks off. What was read is dropped on failure.
boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, SenderFailure>> read_body(http::Answer& answer,
                                                                                          std::size_t limit,
                                                                                          std::size_t reserve = 0);

// Reads the body of an answer whose status and headers have arrived; logs
// error answers that carry a request or trace id.
boost::asio::awaitable<SendResult> read_limited_body(http::Answer answer, std::size_t limit);

}  // namespace vantor::provider
