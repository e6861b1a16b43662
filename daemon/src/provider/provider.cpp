#include "provider/provider.h"

#include <sodium.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "diagnostics/daemon_events.h"

#include <algorithm>

namespace vantor::provider {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds kRetryPause{500};

asio::awaitable<SendResult> send_retrying(const http::Request& request, http::Client& client, std::size_t limit,
                                          bool any_method) {
    auto answer = co_await client.send(request);
    if (!answer && (any_method || request.method() == "GET")) {
        asio::steady_timer pause(co_await asio::this_coro::executor, kRetryPause);
        boost::system::error_code ec;
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::unexpected(SenderFailure::no_answer);
        answer = co_await client.send(request);
    }
    if (!answer) co_return std::unexpected(SenderFailure::no_answer);
    co_return co_await read_limited_body(std::move(*answer), limit);
}

}  // namespace

// g++ 12 copies an lvalue named in co_return: bodies are moved out by hand.
asio::awaitable<SendResult> read_limited_body(http::Answer answer, std::size_t limit) {
    std::uint16_t status = answer.status();
    if (status >= 300 && status <= 399) co_return std::unexpected(SenderFailure::refused);
    bool malformed = false;
    auto declared = http::declared_length(answer.headers(), malformed);
    if (malformed) co_return std::unexpected(SenderFailure::no_answer);
    if (declared && *declared > limit) co_return std::unexpected(SenderFailure::refused);

    PlatformAnswer result{status, answer.headers(), {}};
    diagnostics::record_platform_request_failed(status, result.headers);
    auto body = co_await read_body(answer, limit, declared.value_or(0));
    if (!body) co_return std::unexpected(body.error());
    result.body = std::move(*body);
    co_return std::move(result);
}

asio::awaitable<std::expected<std::vector<std::uint8_t>, SenderFailure>> read_body(http::Answer& answer,
                                                                                   std::size_t limit,
                                                                                   std::size_t reserve) {
    std::vector<std::uint8_t> body;
    body.reserve(std::min(reserve, limit));
    while (true) {
        auto chunk = co_await answer.next_chunk();
        if (!chunk) co_return std::unexpected(SenderFailure::no_answer);
        if (!*chunk) co_return std::move(body);
        auto bytes = **chunk;
        if (bytes.size() > limit - body.size()) co_return std::unexpected(SenderFailure::refused);
        // Grown by hand: the bytes may be tokens, and the buffer left behind
        // is wiped rather than freed as it is.
        if (body.size() + bytes.size() > body.capacity()) {
            std::vector<std::uint8_t> grown;
            grown.reserve(std::min(limit, std::max(body.size() + bytes.size(), 2 * body.capacity())));
            grown.assign(body.begin(), body.end());
            if (!body.empty()) sodium_memzero(body.data(), body.size());
            body.swap(grown);
        }
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
}

asio::awaitable<SendResult> send_request(const http::Request& request, http::Client& client, std::size_t limit) {
    auto answer = co_await client.send(request);
    if (!answer) co_return std::unexpected(SenderFailure::no_answer);
    co_return co_await read_limited_body(std::move(*answer), limit);
}

asio::awaitable<SendResult> send_json(const http::Request& request, http::Client& client) {
    return send_request(request, client, kDefaultBodyLimit);
}

asio::awaitable<SendResult> send_with_retry(const http::Request& request, http::Client& client) {
    return send_retrying(request, client, kDefaultBodyLimit, false);
}

asio::awaitable<SendResult> send_with_retry_limited(const http::Request& request, http::Client& client,
                                                    std::size_t limit) {
    return send_retrying(request, client, limit, true);
}

}  // namespace vantor::provider
