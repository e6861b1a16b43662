/*
 * Turns a game's purchase request calls into single HTTP exchanges that end in a checked quote or
 * a GatewayFailure. request_status and answer_request both go through send, which gets fresh
 * headers, sends the request, asks whether the session still stands and hands status and body to
 * classify_quote_answer. The first field of a failure tells callers whether it is final for that
 * request, and recover_decisions drops a stored decision on the strength of it. Header values and
 * answer bodies held here are zeroed after use.
 */
#include "game_checkout/gateway.h"

#include <sodium.h>

#include <chrono>

#include "economy/quote_checks.h"
#include "item_purchase/quotes.h"
#include "provider/provider.h"

namespace vantor::game_checkout {

namespace asio = boost::asio;

namespace {

// Limits the HTTP exchange alone to 20 seconds; waiting for headers and for the session check is
// not counted in it.
constexpr auto kCallBudget = std::chrono::milliseconds(20000);

}  // namespace

GatewayResult classify_quote_answer(std::optional<std::uint16_t> status, std::span<const std::uint8_t> body,
                                    std::string_view request_id, std::string_view game_id) {
    const GatewayFailure passing{false, Problem::unavailable};
    if (!status) return std::unexpected(passing);
    switch (*status) {
    case 200:
    case 201: {
        auto answer = items::decode_purchase_request_response(body);
        if (!answer) return std::unexpected(passing);
        auto rebuilt = economy::quote_to_request(answer->quote);
        // The rebuilt request comes from the quote itself, so it cannot show that the right
        // request was answered; the request id is compared separately for that. A 200 with another
        // request's quote ends as unavailable and not definitive.
        if (!economy::CheckoutRequest::is_valid(rebuilt) || answer->quote.request_id != request_id ||
            !economy::quote_matches_request(answer->quote, game_id, rebuilt))
            return std::unexpected(passing);
        return std::move(answer->quote);
    }
    // These refusals are definitive: a 409 during recovery makes recover_decisions forget the
    // decision, while a 401 or 429 leaves it stored.
    case 400:
    case 404:
    case 409:
    case 422: return std::unexpected(GatewayFailure{true, Problem::changed});
    case 401: return std::unexpected(GatewayFailure{false, Problem::sign_in_required});
    case 403: return std::unexpected(GatewayFailure{true, Problem::forbidden});
    case 429: return std::unexpected(GatewayFailure{false, Problem::rate_limited});
    default: return std::unexpected(passing);
    }
}

PlatformCheckoutGateway::PlatformCheckoutGateway(std::shared_ptr<http::Client> client, std::string api_base,
                                                 std::string game_id, Headers headers, StillCurrent still_current)
    : client_(std::move(client)),
      api_base_(std::move(api_base)),
      game_id_(std::move(game_id)),
      headers_(std::move(headers)),
      still_current_(std::move(still_current)) {}

std::optional<std::uint32_t> PlatformCheckoutGateway::game_pid() const {
    // Zero is the starting value of pid_, so it means that no process id has been set.
    const std::uint32_t pid = pid_.load();
    if (pid == 0) return std::nullopt;
    return pid;
}

asio::awaitable<GatewayResult> PlatformCheckoutGateway::request_status(std::string request_id) {
    co_return co_await send("GET", std::move(request_id), "", std::nullopt);
}

asio::awaitable<GatewayResult> PlatformCheckoutGateway::answer_request(std::string request_id,
                                                                       consent::Verdict decision,
                                                                       std::uint64_t version) {
    // A verdict other than accept is sent as a decline. Accepting request "r1" posts to
    // ".../purchase-requests/r1:accept".
    const std::string suffix = decision == consent::Verdict::accept ? ":accept" : ":decline";
    co_return co_await send("POST", std::move(request_id), suffix, version);
}

asio::awaitable<GatewayResult> PlatformCheckoutGateway::send(std::string method, std::string request_id,
                                                             std::string suffix, std::optional<std::uint64_t> version) {
    const GatewayFailure passing{false, Problem::unavailable};
    if (!client_ || !headers_) co_return std::unexpected(passing);
    auto headers = co_await headers_();
    if (!headers) co_return std::unexpected(passing);
    const std::string url = api_base_ + "/v1/games/" + game_id_ + "/economy/purchase-requests/" + request_id + suffix;
    http::RequestBuilder builder(method, url);
    for (const auto& [name, value] : *headers) builder.header(name, value);
    builder.header("Accept", "application/protobuf").header("Cache-Control", "no-store").timeout(kCallBudget);
    std::vector<std::uint8_t> body;
    // Only answer_request passes a version, so a status read carries neither a body nor an
    // idempotency key.
    if (version) {
        // The same answer twice is one answer: keyed by the request itself.
        body = items::version_body(*version);
        builder.header("Content-Type", "application/protobuf").header("Idempotency-Key", request_id).body(body);
    }
    auto request = builder.build();
    // The wipe comes after build, which needs the values, and before the check of its result, so a
    // failed build clears them too.
    for (auto& [name, value] : *headers) sodium_memzero(value.data(), value.size());
    if (!request) co_return std::unexpected(passing);
    auto answer = co_await provider::send_json(*request, *client_);
    if (!answer) co_return std::unexpected(passing);
    bool current = true;
    if (still_current_) current = co_await still_current_();
    // A dropped answer counts as not definitive whatever its status, so even a 404 arriving after
    // a sign-out does not cost the player the stored decision.
    if (!current) {
        sodium_memzero(answer->body.data(), answer->body.size());
        co_return std::unexpected(passing);
    }
    GatewayResult result = classify_quote_answer(answer->status, answer->body, request_id, game_id_);
    // The body can be wiped only now, because classify_quote_answer reads it through a span.
    sodium_memzero(answer->body.data(), answer->body.size());
    co_return result;
}

}  // namespace vantor::game_checkout
