/*
 * Sends one request and reads its answer within a size limit; an answer of whatever status counts
 * as a success here, so the caller has to judge the status itself.
 */
#include "social/wire.h"

#include <fmt/format.h>

#include "provider/idempotency_key.h"
#include "provider/provider.h"

namespace vantor::social::wire {

std::uint64_t social_retry_after(const http::HeaderList& headers) {
    auto header = http::first_header(headers, "retry-after");
    if (!header) return 60;
    auto seconds = http::retry_after_value(*header);
    if (!seconds) return 60;
    if (*seconds == 0) return 1;
    return std::min<std::uint64_t>(*seconds, 300);
}

boost::asio::awaitable<std::expected<ExchangeAnswer, ExchangeFailure>> execute_request(const http::Request& request,
                                                                                       http::Client& client,
                                                                                       std::size_t limit) {
    auto answer = co_await client.send(request);
    if (!answer) co_return std::unexpected(ExchangeFailure::unavailable);
    std::optional<std::uint64_t> retry_after;
    // Taken before the next step, which moves the answer away into the body reader and takes its
    // headers with it.
    if (answer->status() == 429) retry_after = social_retry_after(answer->headers());
    auto read = co_await provider::read_limited_body(std::move(*answer), limit);
    // Only a body the reader refused counts as a bad answer; a read that failed otherwise is
    // reported like a request that got no answer.
    if (!read)
        co_return std::unexpected(read.error() == provider::SenderFailure::refused ? ExchangeFailure::invalid_response
                                                                                   : ExchangeFailure::unavailable);
    co_return ExchangeAnswer{read->status, std::move(read->body), retry_after};
}

}  // namespace vantor::social::wire
