#include "game/host_upstream.h"

#include <memory>

#include "auth/game/bridges.h"
#include "auth/game/player_session.h"
#include "host/core/upstream.h"
#include "host/upstream_wire/route_gate.h"
#include "host/upstream_wire/upstream_wire.h"

namespace vantor::game {

namespace {

using host::core::UpstreamFailure;

void wipe(std::optional<std::vector<std::uint8_t>>& body) {
    if (body) auth::game::wipe_answer(*body);
}

// A call's texts wiped however the scope is left.
struct RequestWipe {
    model::UpstreamRequest& request;
    ~RequestWipe() { host::core::wipe_upstream_request(request); }
};

// The codec's call as the player session sends it.
auth::game::SessionRequest session_request(EncodedCall encoded, std::optional<std::string> idempotency_key,
                                           std::uint32_t deadline_ms) {
    return auth::game::SessionRequest{.body = std::move(encoded.body),
                                      .method = std::move(encoded.method),
                                      .path = std::move(encoded.target),
                                      .headers = std::move(encoded.headers),
                                      .idempotency_key = std::move(idempotency_key),
                                      .response_limit = encoded.response_limit,
                                      .deadline_ms = deadline_ms};
}

// The frame owns the session and the codec: the task that awaits it may
// outlive the sender it was made by.
boost::asio::awaitable<std::optional<host::UpstreamAnswer>> send_game_call(
    std::shared_ptr<const auth::game::PlayerSession> session, std::shared_ptr<const UpstreamCodec> codec,
    host::UpstreamRequest request, std::uint32_t deadline_ms) {
    model::UpstreamRequest call{.path = std::move(request.path),
                                .method = std::move(request.method),
                                .query = {},
                                .body = std::move(request.body),
                                .headers = {},
                                .idempotency_key = std::move(request.idempotency_key)};
    RequestWipe wipe_call{call};
    auto encoded = codec->encode ? codec->encode(call) : std::nullopt;
    if (!encoded) co_return std::nullopt;
    auto answer =
        co_await auth::game::send(*session, session_request(std::move(*encoded), call.idempotency_key, deadline_ms));
    if (!answer) co_return std::nullopt;
    auto decoded = codec->decode ? codec->decode(call, answer->status, answer->body) : std::nullopt;
    auth::game::wipe_answer(answer->body);
    const bool success = answer->status >= 200 && answer->status <= 299;
    if (!decoded && success) co_return std::nullopt;
    co_return host::UpstreamAnswer{answer->status, decoded ? std::move(*decoded) : json::Value(nullptr)};
}

}  // namespace

UpstreamCodec routed_codec(model::UpstreamIdentity identity) {
    auto shared = std::make_shared<const model::UpstreamIdentity>(std::move(identity));
    UpstreamCodec codec;
    codec.encode = [shared](const model::UpstreamRequest& request) -> std::optional<EncodedCall> {
        auto routed = upstream_wire::game_request_path(*shared, request);
        if (!routed) return std::nullopt;
        RequestWipe wipe{*routed};
        auto body = upstream_wire::encode_request_body(*routed);
        if (!body) return std::nullopt;
        EncodedCall call;
        call.method = routed->method;
        call.target = host::core::build_path_with_query(routed->path, routed->query);
        if (body->kind == upstream_wire::EncodedBody::Kind::protobuf) call.body = std::move(body->bytes);
        for (const auto& [name, value] : routed->headers) call.headers.emplace_back(name, value);
        call.response_limit = upstream_wire::response_limit_for(*routed);
        return call;
    };
    codec.decode = [shared](const model::UpstreamRequest& request, std::uint16_t status,
                            std::span<const std::uint8_t> body) -> std::optional<json::Value> {
        // The answer's message follows the platform path the call went to.
        auto routed = upstream_wire::game_request_path(*shared, request);
        const model::UpstreamRequest& chosen = routed ? *routed : request;
        auto decoded = upstream_wire::decode_response(chosen, status, body);
        if (routed) host::core::wipe_upstream_request(*routed);
        if (!decoded) return std::nullopt;
        json::make_tree(*decoded);
        return std::move(*decoded);
    };
    return codec;
}

host::core::UpstreamExecutor upstream_executor(BlockingSend send, UpstreamCodec codec) {
    return [send = std::move(send), codec = std::move(codec)](
               model::UpstreamRequest request,
               std::uint32_t deadline_ms) -> std::expected<host::UpstreamAnswer, UpstreamFailure> {
        RequestWipe wipe_request{request};
        auto encoded = codec.encode ? codec.encode(request) : std::nullopt;
        if (!encoded) return std::unexpected(UpstreamFailure{UpstreamFailure::Kind::unavailable, 0});
        auto call = session_request(std::move(*encoded), request.idempotency_key, deadline_ms);
        // The send takes its own copy; ours goes now.
        auto sent = send(call);
        wipe(call.body);
        if (!sent) {
            const auto kind = sent.error() == auth::game::kInvalid ? UpstreamFailure::Kind::invalid
                                                                   : UpstreamFailure::Kind::unavailable;
            return std::unexpected(UpstreamFailure{kind, 0});
        }
        auto decoded = codec.decode ? codec.decode(request, sent->status, sent->body) : std::nullopt;
        auth::game::wipe_answer(sent->body);
        if (!decoded) return std::unexpected(UpstreamFailure{UpstreamFailure::Kind::invalid, sent->status});
        return host::UpstreamAnswer{sent->status, std::move(*decoded)};
    };
}

host::core::UpstreamExecutor session_upstream_executor(const auth::game::PlayerSession& session, UpstreamCodec codec) {
    return upstream_executor(
        [session](auth::game::SessionRequest request) {
            return auth::game::send_blocking_unless_stopped(session, std::move(request));
        },
        std::move(codec));
}

host::core::RawExecutor raw_upstream_executor(BlockingSend send, model::UpstreamIdentity identity) {
    return [send = std::move(send), identity = std::move(identity)](
               model::UpstreamRequest request,
               std::uint32_t deadline_ms) -> std::expected<host::core::RawAnswer, UpstreamFailure> {
        RequestWipe wipe_request{request};
        auto routed = upstream_wire::game_request_path(identity, request);
        if (!routed) return std::unexpected(UpstreamFailure{UpstreamFailure::Kind::unavailable, 0});
        RequestWipe wipe_routed{*routed};
        auth::game::SessionRequest call{.body = std::nullopt,
                                        .method = routed->method,
                                        .path = host::core::build_path_with_query(routed->path, routed->query),
                                        .headers = {},
                                        .idempotency_key = routed->idempotency_key,
                                        .response_limit = upstream_wire::response_limit_for(*routed),
                                        .deadline_ms = deadline_ms};
        for (const auto& [name, value] : routed->headers) call.headers.emplace_back(name, value);
        auto sent = send(std::move(call));
        if (!sent) {
            const auto kind = sent.error() == auth::game::kInvalid ? UpstreamFailure::Kind::invalid
                                                                   : UpstreamFailure::Kind::unavailable;
            return std::unexpected(UpstreamFailure{kind, 0});
        }
        return host::core::RawAnswer{sent->status, std::move(sent->body)};
    };
}

host::core::RawExecutor session_raw_executor(const auth::game::PlayerSession& session,
                                             model::UpstreamIdentity identity) {
    return raw_upstream_executor(
        [session](auth::game::SessionRequest request) {
            return auth::game::send_blocking_unless_stopped(session, std::move(request));
        },
        std::move(identity));
}

GameClient::Sender session_game_sender(auth::game::PlayerSession session, UpstreamCodec codec) {
    auto shared_session = std::make_shared<const auth::game::PlayerSession>(std::move(session));
    auto shared_codec = std::make_shared<const UpstreamCodec>(std::move(codec));
    return [shared_session, shared_codec](host::UpstreamRequest request, std::uint32_t deadline_ms) {
        return send_game_call(shared_session, shared_codec, std::move(request), deadline_ms);
    };
}

}  // namespace vantor::game
