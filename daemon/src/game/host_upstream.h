#pragma once

// A host operation's platform call as the launch runs it: the call written
// by the upstream codec, sent through the player session's blocking bridge,
// and its answer read back by the codec. Blocking; never on the run time.
// The launch's background tasks send theirs the same way on the run time.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game_client.h"
#include "host/core/upstream.h"
#include "host/model/values.h"

namespace vantor::auth::game {
struct PlayerSession;
struct SessionRequest;
struct SessionResponse;
}  // namespace vantor::auth::game

namespace vantor::game {

// What the codec makes of a host call: the platform route (path and query),
// the body in the platform's form, and the answer's bound.
struct EncodedCall {
    std::string method;
    std::string target;
    std::optional<std::vector<std::uint8_t>> body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t response_limit = 131072;
};

struct UpstreamCodec {
    // None: the call is refused and nothing is sent.
    std::function<std::optional<EncodedCall>(const model::UpstreamRequest& request)> encode;
    // The answer as JSON, whatever its status; none when it does not read.
    std::function<std::optional<json::Value>(const model::UpstreamRequest& request, std::uint16_t status,
                                             std::span<const std::uint8_t> body)>
        decode;
};

// The game's codec: every call through the route gate for `identity` (a
// refused call is never encoded or sent), its body in the platform's form,
// and the answer read back by the routed path.
UpstreamCodec routed_codec(model::UpstreamIdentity identity);

using BlockingSend =
    std::function<std::expected<auth::game::SessionResponse, std::uint8_t>(auth::game::SessionRequest)>;

// The executor over `send` (the session's bridge in the launch, a script in
// tests). The answer's bytes and the sent body are wiped once read.
host::core::UpstreamExecutor upstream_executor(BlockingSend send, UpstreamCodec codec);
// The same over the player session's bridge, under the launch's stop: a
// call the stop meets before or while it is sent fails unavailable.
host::core::UpstreamExecutor session_upstream_executor(const auth::game::PlayerSession& session, UpstreamCodec codec);

// Calls whose answer the host reads as the platform's message itself: the
// route gate for `identity` (a refused call is never sent), the answer's
// status and bytes handed back as they came. The session's one goes under
// the launch's stop as the executor above does.
host::core::RawExecutor raw_upstream_executor(BlockingSend send, model::UpstreamIdentity identity);
host::core::RawExecutor session_raw_executor(const auth::game::PlayerSession& session,
                                             model::UpstreamIdentity identity);

// The presence lease's and the left search's sender: each call through the
// codec and the player session on the run time. None when the codec refuses
// it or no answer came; an answer of another status whose body does not read
// keeps its status with a null body, a success that does not read is none.
GameClient::Sender session_game_sender(auth::game::PlayerSession session, UpstreamCodec codec);

}  // namespace vantor::game
