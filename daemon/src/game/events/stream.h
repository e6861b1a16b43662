#pragma once

// A hosted game's player-events stream: the response head, the player-state
// snapshot, the purchase backlog page by page, then what the platform
// pushes over the authorised realtime WebSocket, each as a length-prefixed
// `PlayerEvent`. It never reconnects: its first failure ends it with one
// stage label, and the game asks again for a fresh stream.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "game/events/rules.h"
#include "game/transport.h"
#include "host/player_projection/event_feed.h"
#include "host/session_gate.h"

namespace vantor::auth::game {
struct PlayerSession;
}
namespace vantor::host::channels {
class EventLog;
}

namespace vantor::game::events {

// The party and consent hand-over flags of the game's host; either may be
// missing. What the game's request asked beside them: its direct-message
// revisions, and the host's channel events that follow its after cursor.
// The ready notice, when there is one, runs once on the run time when the
// stream first becomes ready.
struct Handles {
    event_feed::WatchFlag party;
    event_feed::WatchFlag consent;
    bool messaging = false;
    std::shared_ptr<host::channels::EventLog> channel_events;
    std::string after;
    std::function<void()> ready;
};

// POST "/v1/realtime:authorize" for the game; none on any failure.
boost::asio::awaitable<std::optional<Grant>> authorize_realtime(const auth::game::PlayerSession& session,
                                                                std::string_view game_id);

// The output's held purchase outcomes reported, then each frame written on
// its own, in order, while the pass is current; false at the first frame
// that fails (those after it are not written).
bool write_feed_output(const transport::Connection& connection, const host::GatePass& pass,
                       const event_feed::FeedOutput& output);

// The stream on the daemon's run time; returns its stage label.
boost::asio::awaitable<std::string_view> run_player_events(const auth::game::PlayerSession& session,
                                                           transport::Connection connection, std::string game_id,
                                                           Handles handles, Deadlines deadlines);

// Blocks the calling thread on the stream; none when `stop` was raised
// first (the stream is then dropped). A panic of the stream is rethrown.
std::optional<std::string> run_blocking(const auth::game::PlayerSession& session,
                                        const transport::Connection& connection, std::string game_id, Handles handles,
                                        std::stop_token stop);

}  // namespace vantor::game::events
