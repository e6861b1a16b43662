#include "social/wire.h"

#include <fmt/format.h>
#include <sodium.h>

#include "auth/idempotency_key.h"
#include "auth/provider.h"
#include "platform/random.h"

namespace vantor::social::wire {

std::string idempotency_key_from(std::span<const std::uint8_t, 32> seed) {
    std::string text = vantor::idempotency_key_from(seed);
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x40);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    const auto* d = digest.data();
    return fmt::format(
        "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", d[0],
        d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
}

std::string new_idempotency_key() {
    std::array<std::uint8_t, 32> seed;
    platform::fill_random(seed);
    return idempotency_key_from(seed);
}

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
    if (answer->status() == 429) retry_after = social_retry_after(answer->headers());
    auto read = co_await provider::read_limited_body(std::move(*answer), limit);
    if (!read)
        co_return std::unexpected(read.error() == provider::SenderFailure::refused ? ExchangeFailure::invalid_response
                                                                                   : ExchangeFailure::unavailable);
    co_return ExchangeAnswer{read->status, std::move(read->body), retry_after};
}

}  // namespace vantor::social::wire
