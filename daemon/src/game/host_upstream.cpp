#include "game/host_upstream.h"

#include "auth/game/bridges.h"
#include "auth/game/player_session.h"

namespace vantor::game {

namespace {

using host::core::UpstreamFailure;

void wipe(std::optional<std::vector<std::uint8_t>>& body) {
    if (body) auth::game::wipe_answer(*body);
}

}  // namespace

host::core::UpstreamExecutor upstream_executor(BlockingSend send, UpstreamCodec codec) {
    return [send = std::move(send), codec = std::move(codec)](
               model::UpstreamRequest request,
               std::uint32_t deadline_ms) -> std::expected<host::UpstreamAnswer, UpstreamFailure> {
        struct Wipe {
            model::UpstreamRequest& request;
            ~Wipe() { host::core::wipe_upstream_request(request); }
        } wipe_request{request};
        auto encoded = codec.encode ? codec.encode(request) : std::nullopt;
        if (!encoded) return std::unexpected(UpstreamFailure{UpstreamFailure::Kind::unavailable, 0});
        auth::game::SessionRequest call{.body = std::move(encoded->body),
                                        .method = std::move(encoded->method),
                                        .path = std::move(encoded->target),
                                        .headers = std::move(encoded->headers),
                                        .idempotency_key = request.idempotency_key,
                                        .response_limit = encoded->response_limit,
                                        .deadline_ms = deadline_ms};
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
            return auth::game::send_blocking(session, std::move(request));
        },
        std::move(codec));
}

}  // namespace vantor::game
