#pragma once

// The player-events stream's side of the projection: one feed state per
// stream, the host's party and consent watch flags attached to it, and each
// step's output as the stream writes it.

#include <cstdint>
#include <expected>
#include <string_view>

#include "host/player_projection/projection.h"

namespace vantor::event_feed {

using FeedState = player_projection::PlayerProjection;
using FeedOutput = player_projection::ProjectionStep;
using FeedError = player_projection::FeedError;
using HeldPurchaseOutcome = player_projection::HeldPurchaseOutcome;
using WatchFlag = player_projection::InterestFlag;

inline std::expected<FeedState, FeedError> new_feed_state(std::string_view player_id, std::string_view game_id,
                                                          std::string_view host_runtime_epoch) {
    return FeedState::create(player_id, game_id, host_runtime_epoch);
}

// The party watch decides whether party changes reach the game.
inline FeedState with_party(FeedState state, WatchFlag party_watch) {
    state.set_party_interest(std::move(party_watch));
    return state;
}
// The consent watch decides whether friends changes reach the game.
inline FeedState with_consent(FeedState state, WatchFlag friends_watch) {
    state.set_friends_interest(std::move(friends_watch));
    return state;
}

inline std::expected<FeedOutput, FeedError> apply_snapshot(FeedState& state, std::string_view json,
                                                           std::int64_t now_unix_msec) {
    return state.apply_snapshot(json, now_unix_msec);
}
inline std::expected<FeedOutput, FeedError> apply_purchase_page(FeedState& state, std::string_view requested_cursor,
                                                                std::string_view json, std::int64_t now_unix_msec) {
    return state.apply_purchase_page(requested_cursor, json, now_unix_msec);
}
inline std::expected<FeedOutput, FeedError> apply_realtime_frame(FeedState& state, std::string_view json,
                                                                 std::int64_t now_unix_msec) {
    return state.apply_realtime(json, now_unix_msec);
}
inline std::expected<FeedOutput, FeedError> heartbeat(FeedState& state, std::int64_t now_unix_msec) {
    return state.heartbeat(now_unix_msec);
}

}  // namespace vantor::event_feed
