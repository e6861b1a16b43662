#include <boost/asio/this_coro.hpp>

#include <charconv>
#include <variant>

#include "clock/session_clock.h"
#include "game_page/game_page.h"
#include "runtime/either.h"
#include "social/outbox.h"
#include "social/wire.h"

namespace vantor::social::wire {

namespace asio = boost::asio;

namespace {

Sent<json::Value> failed(Problem problem) { return std::unexpected(Failure{problem, std::nullopt}); }

// The answer of a finished exchange, by its status.
Sent<json::Value> read_answer(const ExchangeAnswer& answer) {
    const std::string_view text(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
    if (answer.status >= 200 && answer.status <= 299) {
        if (text.empty()) return json::Value(nullptr);
        auto value = json::parse_tree(text);
        if (!value) return failed(Problem::invalid_response);
        return std::move(*value);
    }
    std::optional<std::string> code;
    if (auto value = json::parse_tree(text); value && value->kind() == json::Kind::object) {
        if (const auto* error = value->find("error"); error && error->kind() == json::Kind::object) {
            if (const auto* c = error->find("code"); c && c->kind() == json::Kind::string) code = c->as_string();
        }
    }
    return std::unexpected(Failure{classify_error(answer.status, code), answer.retry_after});
}

}  // namespace

asio::awaitable<Sent<json::Value>> send_request(const Request& request) {
    const Caller& caller = *request.caller;
    auto& account = *caller.account;
    auto session = co_await account.current_session();
    if (!session || session->user_id != caller.player_id || session->gate.is_closed())
        co_return failed(Problem::sign_in_required);
    auto token = co_await account.session_token(session->generation);
    if (!token || token->valid_for <= std::chrono::steady_clock::duration::zero())
        co_return failed(Problem::sign_in_required);
    auto& ended = session->ended;
    if (ended.has_changed()) co_return failed(Problem::sign_in_required);

    auto url = endpoint_url(caller.api_base, request.path, request.query);
    if (!url) co_return failed(url.error());
    std::string body_text;
    http::RequestBuilder builder(request.method, std::move(*url));
    {
        std::string bearer = "Bearer ";
        bearer.append(token->token.view());
        builder.header("Authorization", bearer);
        std::fill(bearer.begin(), bearer.end(), '\0');
    }
    token->token.clear();
    builder.header("Accept", "application/json").header("Cache-Control", "no-store");
    if (request.idempotency_key) builder.header("Idempotency-Key", *request.idempotency_key);
    if (request.if_match) builder.header("If-Match", "\"" + std::to_string(*request.if_match) + "\"");
    for (const auto& [name, value] : request.headers) builder.header(name, value);
    if (request.body) {
        body_text = json::to_text(*request.body);
        builder.header("Content-Type", "application/json")
            .body(std::span(reinterpret_cast<const std::uint8_t*>(body_text.data()), body_text.size()));
    }
    auto built = builder.build();
    if (!built) co_return failed(Problem::invalid_request);

    // The end signal first, then the exchange; the token's expiry bounds it.
    auto raced = co_await runtime::either(ended.changed(), execute_request(*built, *caller.client, request.body_limit),
                                          caller.clock->sleep(token->valid_for));
    if (raced.index() != 1 || ended.has_changed()) co_return failed(Problem::sign_in_required);
    auto exchanged = std::get<1>(std::move(raced));
    if (!exchanged)
        co_return failed(exchanged.error() == ExchangeFailure::unavailable ? Problem::unavailable
                                                                           : Problem::invalid_response);
    if (const auto awaited = co_await account.still_current(session->generation); !awaited)
        co_return failed(Problem::sign_in_required);
    // Redirects are never followed.
    if (exchanged->status >= 300 && exchanged->status <= 399) co_return failed(Problem::invalid_response);
    co_return read_answer(*exchanged);
}

asio::awaitable<std::expected<json::Value, Problem>> send_json(const Caller& caller, std::string method,
                                                               std::string path, std::optional<json::Value> body,
                                                               std::optional<std::uint64_t> if_match,
                                                               std::optional<std::string> idempotency_key) {
    Request request{.if_match = if_match,
                    .body = std::move(body),
                    .method = std::move(method),
                    .caller = &caller,
                    .path = std::move(path),
                    .idempotency_key = std::move(idempotency_key)};
    auto sent = co_await send_request(request);
    if (!sent) co_return std::unexpected(sent.error().problem);
    co_return std::move(*sent);
}

asio::awaitable<std::expected<json::Value, Problem>> send_with_identity(const Caller& caller, std::string method,
                                                                        std::string path,
                                                                        std::optional<json::Value> body,
                                                                        const GameIdentity& identity,
                                                                        std::optional<std::string> idempotency_key) {
    Request request{.body = std::move(body),
                    .method = std::move(method),
                    .caller = &caller,
                    .path = std::move(path),
                    .headers = {{"X-Vantor-Platform", identity.platform},
                                {"X-Vantor-Release-ID", identity.release_id},
                                {"X-Vantor-Build-ID", identity.build_id}},
                    .idempotency_key = std::move(idempotency_key)};
    auto sent = co_await send_request(request);
    if (!sent) co_return std::unexpected(sent.error().problem);
    co_return std::move(*sent);
}

asio::awaitable<std::optional<std::expected<json::Value, Problem>>> send_with_deadline(
    const Caller& caller, std::string method, std::string path, std::optional<json::Value> body,
    std::optional<std::string> idempotency_key, std::optional<std::uint64_t> if_match,
    std::chrono::steady_clock::time_point deadline) {
    Request request{.if_match = if_match,
                    .body = std::move(body),
                    .method = std::move(method),
                    .caller = &caller,
                    .path = std::move(path),
                    .idempotency_key = std::move(idempotency_key)};
    const auto now = caller.clock->now();
    const auto left = deadline > now ? deadline - now : std::chrono::steady_clock::duration::zero();
    auto raced = co_await runtime::either(send_request(request), caller.clock->sleep(left));
    if (raced.index() != 0) co_return std::nullopt;
    auto sent = std::get<0>(std::move(raced));
    if (!sent) co_return std::expected<json::Value, Problem>(std::unexpected(sent.error().problem));
    co_return std::expected<json::Value, Problem>(std::move(*sent));
}

asio::awaitable<Sent<json::Value>> get_json_limited(const Caller& caller, std::string path, QueryPairs query,
                                                    std::size_t body_limit) {
    Request request{.query = std::move(query), .caller = &caller, .path = std::move(path), .body_limit = body_limit};
    co_return co_await send_request(request);
}

asio::awaitable<std::expected<json::Value, Problem>> get_json(const Caller& caller, std::string path,
                                                              QueryPairs query) {
    auto sent = co_await get_json_limited(caller, std::move(path), std::move(query), kBodyLimit);
    if (!sent) co_return std::unexpected(sent.error().problem);
    co_return std::move(*sent);
}

}  // namespace vantor::social::wire
