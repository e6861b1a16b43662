#include "auth/game/bridges.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <memory>
#include <stop_token>

#include "runtime/either.h"
#include "runtime/wait_future.h"
#include "runtime/watch.h"

namespace vantor::auth::game {

namespace {

void put_varint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

using Sent = std::expected<SessionResponse, FailureKind>;

boost::asio::awaitable<void> until_raised(runtime::Watch<bool>::Receiver seen) {
    while (!seen.borrow_and_update()) {
        const bool changed = co_await seen.changed();
        if (!changed) co_return;
    }
}

}  // namespace

std::vector<std::uint8_t> encode_session_launch_body(std::string_view client_ref,
                                                     std::span<const std::uint8_t> carrier) {
    std::vector<std::uint8_t> out;
    if (!client_ref.empty()) {
        out.push_back(0x0a);
        put_varint(out, client_ref.size());
        out.insert(out.end(), client_ref.begin(), client_ref.end());
    }
    if (!carrier.empty()) {
        out.push_back(0x12);
        put_varint(out, carrier.size());
        out.insert(out.end(), carrier.begin(), carrier.end());
    }
    return out;
}

std::expected<SessionResponse, FailureKind> send_blocking(const PlayerSession& session, SessionRequest request) {
    // The call's frame holds its own copy of the session, so a run time that
    // stops with the call queued leaves nothing behind that points here.
    auto call = [](PlayerSession copy,
                   SessionRequest sent) -> boost::asio::awaitable<std::expected<SessionResponse, FailureKind>> {
        co_return co_await send(copy, std::move(sent));
    };
    auto future = boost::asio::co_spawn(session.executor, call(session, std::move(request)), boost::asio::use_future);
    // A daemon that has stopped answers nothing more.
    if (!runtime::wait_unless_stopped(future, session.executor)) return std::unexpected(kUnavailable);
    return future.get();
}

std::expected<SessionResponse, FailureKind> send_blocking_unless_stopped(const PlayerSession& session,
                                                                         SessionRequest request) {
    if (session.stop.stop_requested()) return std::unexpected(kUnavailable);
    // The stop, a thread-safe token, reaches the call through a watch that
    // only the run time touches.
    auto raised = std::make_shared<runtime::Watch<bool>>(false);
    auto call = [](PlayerSession copy, SessionRequest sent,
                   std::shared_ptr<runtime::Watch<bool>> stop) -> boost::asio::awaitable<Sent> {
        auto seen = stop->subscribe();
        auto raced = co_await runtime::either(send(copy, std::move(sent)), until_raised(seen));
        if (raced.index() != 0) co_return std::unexpected(kUnavailable);
        co_return std::get<0>(std::move(raced));
    };
    auto future =
        boost::asio::co_spawn(session.executor, call(session, std::move(request), raised), boost::asio::use_future);
    std::stop_callback on_stop(session.stop, [&session, &raised] {
        boost::asio::post(session.executor, [raised] { raised->publish(true); });
    });
    if (!runtime::wait_unless_stopped(future, session.executor)) return std::unexpected(kUnavailable);
    Sent answer = future.get();
    // An answer that came as the stop was raised is not handed over.
    if (answer && session.stop.stop_requested()) {
        wipe_answer(answer->body);
        return std::unexpected(kUnavailable);
    }
    return answer;
}

std::expected<SessionResponse, FailureKind> request_launch(const PlayerSession& session, std::string_view session_id,
                                                           std::string_view client_ref,
                                                           std::span<const std::uint8_t> carrier,
                                                           std::string_view idempotency_key) {
    if (!is_identifier(session_id) || !is_slug(client_ref) || carrier.empty() || carrier.size() > kCarrierLimit ||
        !is_bounded_token(idempotency_key)) {
        return std::unexpected(kInvalid);
    }
    SessionRequest request{.body = encode_session_launch_body(client_ref, carrier),
                           .method = "POST",
                           .path = "/v1/sessions/" + std::string(session_id) + ":launch",
                           .headers = {},
                           .idempotency_key = std::string(idempotency_key),
                           .response_limit = 131072,
                           .deadline_ms = 20000};
    return send_blocking(session, std::move(request));
}

}  // namespace vantor::auth::game
