#include "auth/game/player_session.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>

#include "auth/auth.h"
#include "auth/game.h"
#include "clock/session_clock.h"
#include "runtime/either.h"

namespace vantor::auth::game {

namespace asio = boost::asio;

namespace {

using Sent = std::expected<SessionResponse, FailureKind>;

// The token's copy inside the call, wiped once the exchange is over.
struct WipedCall {
    GameCall call;
    ~WipedCall() { sodium_memzero(call.access_token.data(), call.access_token.size()); }
};

}  // namespace

std::vector<std::pair<std::string, std::string>> identity_headers(const PlayerSession& session) {
    std::vector<std::pair<std::string, std::string>> headers{{"X-Vantor-Platform", "windows"}};
    if (session.release_id) headers.emplace_back("X-Vantor-Release-ID", *session.release_id);
    if (session.build_id) headers.emplace_back("X-Vantor-Build-ID", *session.build_id);
    return headers;
}

void wipe_answer(std::vector<std::uint8_t>& body) noexcept {
    // The bytes past the size that the buffer still holds are wiped too.
    body.resize(body.capacity());
    sodium_memzero(body.data(), body.size());
    body.clear();
    body.shrink_to_fit();
}

asio::awaitable<Sent> send(const PlayerSession& session, SessionRequest request) {
    if (!session.account) co_return std::unexpected(kUnavailable);
    AuthService& account = *session.account;
    const std::uint64_t generation = session.generation;

    // Copied under the lock; the lock is not held across the exchange.
    auto lease = co_await account.lease(generation);
    if (!lease) co_return std::unexpected(kUnavailable);

    auto cancel = session.cancel;
    if (cancel.borrow_and_update() || cancel.closed()) co_return std::unexpected(kUnavailable);

    Clock& clock = account.clock();
    const auto budget = std::chrono::milliseconds(request.deadline_ms);
    const Instant deadline = std::min(clock.now() + budget, lease->expires_at);

    WipedCall wiped{GameCall{
        .method = std::move(request.method),
        .path = std::move(request.path),
        .time_limit = budget,
        .access_token = std::string(lease->account_token.view()),
        .extra_headers = {},
        .idempotency_key = std::move(request.idempotency_key),
        .body = std::nullopt,
        .limit = static_cast<std::size_t>(std::min<std::uint64_t>(request.response_limit, SIZE_MAX)),
    }};
    lease.reset();
    GameCall& call = wiped.call;
    for (auto& [name, value] : request.headers) call.extra_headers.insert_or_assign(std::move(name), std::move(value));
    if (request.body) call.body = std::span<const std::uint8_t>(*request.body);

    const auto left = deadline - clock.now();
    auto outcome = co_await runtime::either(cancel.changed(), clock.sleep(std::max<std::chrono::nanoseconds>(left, {})),
                                            send_game_request(call, account.config()));

    // The cancel signal first, whatever else woke the call.
    auto* answered = std::get_if<2>(&outcome);
    auto drop = [&]() -> Sent {
        if (answered && *answered) wipe_answer((*answered)->body);
        return std::unexpected(kUnavailable);
    };
    if (cancel.has_changed() || !answered) co_return drop();
    if (!*answered) co_return std::unexpected((*answered).error() == GameFailure::refused ? kInvalid : kUnavailable);

    // Handed over only while the same session still stands.
    bool current = co_await account.session_still_current(generation);
    if (!current || cancel.has_changed()) co_return drop();
    GameAnswer& answer = **answered;
    co_return SessionResponse{answer.status, std::move(answer.body), answer.no_store};
}

asio::awaitable<CheckedAnswer> send_checked(const PlayerSession& session, SessionRequest request) {
    auto sent = co_await send(session, std::move(request));
    if (!sent) co_return CheckedAnswer{std::unexpected(sent.error()), 0};
    if (sent->status >= 200 && sent->status <= 299 && sent->no_store)
        co_return CheckedAnswer{std::move(sent->body), sent->status};
    wipe_answer(sent->body);
    co_return CheckedAnswer{std::unexpected(kUnavailable), sent->status};
}

}  // namespace vantor::auth::game
