#pragma once

// The platform access of one launched game. It holds no token of its own:
// each call borrows the account session the launch was accepted under, goes
// out only while that session stands, and hands its answer over only if the
// session still stands when the answer arrives.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "host/session_gate.h"
#include "runtime/watch.h"

namespace vantor::auth {
class AuthService;
}

namespace vantor::auth::game {

// Made once per launch and copied into everything of the launch; never
// changed afterwards.
struct PlayerSession {
    boost::asio::any_io_executor executor;  // the daemon's run time
    host::SessionGate gate;
    runtime::Watch<bool>::Receiver cancel;  // the launch's cancel signal (the session's ended signal)
    std::uint64_t generation = 0;           // the session the launch was accepted under
    // The game's identity besides "X-Vantor-Platform: windows".
    std::optional<std::string> release_id, build_id;
    std::string game_id;
    std::shared_ptr<AuthService> account;
    std::stop_token stop;  // the launch's stop, read only
};

struct SessionRequest {
    std::optional<std::vector<std::uint8_t>> body;  // sent as application/protobuf when present
    std::string method, path;                       // path and query below the API origin, "/v1/…"
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> idempotency_key;
    std::uint64_t response_limit = 131072;
    std::uint32_t deadline_ms = 20000;
};

struct SessionResponse {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
    bool no_store = false;  // Cache-Control lists no-store
};

// 0 unavailable: no usable session, cancelled, out of time, or no answer;
// 1 invalid: an answer that is not exactly application/protobuf or is over
// the limit, or a request that could not be formed.
using FailureKind = std::uint8_t;
inline constexpr FailureKind kUnavailable = 0;
inline constexpr FailureKind kInvalid = 1;

// The identity headers of the session's game: "X-Vantor-Platform" and, when
// known, "X-Vantor-Release-ID" and "X-Vantor-Build-ID".
std::vector<std::pair<std::string, std::string>> identity_headers(const PlayerSession& session);

// One authorized request on the run time. The call ends with 0 as soon as
// the cancel signal changes (to either value) or loses its sender, and at
// the deadline: `deadline_ms` from now, or the token's expiry if earlier.
// A dropped answer is overwritten with zeros. `session` must outlive the call.
boost::asio::awaitable<std::expected<SessionResponse, FailureKind>> send(const PlayerSession& session,
                                                                         SessionRequest request);

// `send`, taking only a 2xx answer marked no-store. Any other answer is
// zeroed and fails with 0, its status kept; a failure has status 0.
struct CheckedAnswer {
    std::expected<std::vector<std::uint8_t>, FailureKind> body;
    std::uint16_t status = 0;
};
boost::asio::awaitable<CheckedAnswer> send_checked(const PlayerSession& session, SessionRequest request);

// Overwrites the whole buffer with zeros, then releases it.
void wipe_answer(std::vector<std::uint8_t>& body) noexcept;

}  // namespace vantor::auth::game
