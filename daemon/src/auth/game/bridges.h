#pragma once

// The blocking entries by which a launch's own threads (the launch job, the
// analytics lane, the presenters) reach the player session on the run time.
// Each runs its call to completion on the calling thread; none may be called
// from a thread of the run time.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "auth/game/player_session.h"
#include "host/model/values.h"
#include "text/identifiers.h"

namespace vantor::auth::game {

// The matchmaking preparation's budgets of its regional calls.
inline constexpr std::uint32_t kRegionalCatalogReadMs = 3000;
inline constexpr std::uint32_t kRegionalProfileWriteMs = 2000;
inline constexpr std::size_t kCarrierLimit = 16384;

// 1 to 160 of [A-Za-z0-9._:-], the first a letter or digit.
using model::is_identifier;
// 1 to 64 of [a-z0-9] words joined by single '-', '.' or '_', and 1 to 256
// bytes each 0x21 to 0x7E: the shared value rules.
inline bool is_slug(std::string_view text) { return model::is_slug_key(text); }
using vantor::http::is_bounded_token;

// SessionLaunchBody: 1 client_ref, 2 carrier, each left out when empty.
std::vector<std::uint8_t> encode_session_launch_body(std::string_view client_ref,
                                                     std::span<const std::uint8_t> carrier);

// POST /v1/sessions/{session_id}:launch with the carrier; kind 1 and nothing
// sent for an input outside its rules. The launch's stop is not consulted:
// the answer is the caller's to classify.
std::expected<SessionResponse, FailureKind> request_launch(const PlayerSession& session, std::string_view session_id,
                                                           std::string_view client_ref,
                                                           std::span<const std::uint8_t> carrier,
                                                           std::string_view idempotency_key);

// Runs `send` for the request on the run time and waits for it; 0 once the
// run time has stopped.
std::expected<SessionResponse, FailureKind> send_blocking(const PlayerSession& session, SessionRequest request);

// `send_blocking` under the launch's stop, as the host's platform calls go:
// once the stop is raised nothing more leaves, and a call it meets in flight
// is dropped and its answer wiped, both with 0.
std::expected<SessionResponse, FailureKind> send_blocking_unless_stopped(const PlayerSession& session,
                                                                         SessionRequest request);

}  // namespace vantor::auth::game
