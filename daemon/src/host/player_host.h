#pragma once

// The game launch's view of a game's Player Host: the reader of one request
// on a game connection, the router that answers it, the analytics operation
// the lane runs, the player-events stream's body, and what the launch asks
// of the host when the game stops. The launch holds one through this
// interface; a host that is not there yet reads nothing and refuses every
// call.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "game/transport.h"
#include "host/records.h"

namespace vantor::host {

// One request as the reader hands it over; its connection travels beside it.
struct HostRequest {
    std::string method;
    std::string path;  // as sent, query included
    std::vector<std::uint8_t> body;
    std::map<std::string, std::vector<std::string>> headers;  // lower-cased names
    std::chrono::steady_clock::time_point accepted_at;
    std::uint64_t bytes_read = 0;
};

// What the router did with a request.
enum class Handled : std::uint8_t { answered, analytics_lane, event_stream, panicked };

struct EventStreamAsk {
    std::string after;
    bool messaging = false;
    bool channels = false;
};

struct RouteOutcome {
    Handled handled = Handled::answered;
    std::optional<EventStreamAsk> events;  // set with event_stream
};

// The matchmaking ticket a stopped game may have left searching.
struct SearchTicket {
    std::string ticket_id;
    std::string idempotency_key;
    bool operator==(const SearchTicket&) const = default;
};

// The game's identity and what its bootstrap says (the launch builds it).
struct GameBinding {
    std::string game_id;
    std::string build_id;
    bool matchmaking = false;  // party presentation, search hand-over, presence lease
    bool second = false;
};

class PlayerHost {
public:
    virtual ~PlayerHost() = default;

    // Reads one request; none when the reader closed the connection (with an
    // answer of its own or without one).
    virtual std::optional<HostRequest> read_request(const game::transport::Connection& connection,
                                                    std::chrono::steady_clock::time_point accepted_at) = 0;
    // The request when it has come whole already, read without waiting;
    // none, with the connection untouched, when it has not or does not read
    // as one (read_request then reads it).
    virtual std::optional<HostRequest> read_arrived_request(const game::transport::Connection& /*connection*/,
                                                            std::chrono::steady_clock::time_point /*accepted_at*/) {
        return std::nullopt;
    }
    // Answers the request through `writer`, or passes it on.
    virtual RouteOutcome handle_request(game::transport::CountingWriter& writer, const HostRequest& request) = 0;
    // The capture_analytics operation, answered on the connection; run on the
    // analytics lane's worker.
    virtual void answer_analytics(const game::transport::Connection& connection, const HostRequest& request) = 0;
    // The player-events stream's body on its own thread; returns its stage
    // label when it ends by itself. `stop` is the stream's stop.
    virtual std::optional<std::string> run_event_stream(const game::transport::Connection& connection,
                                                        const EventStreamAsk& ask, std::stop_token stop) = 0;
    virtual std::optional<SearchTicket> pending_search_ticket() = 0;
    // Whether capture_analytics's deadline leaves room for the lane's call.
    virtual bool analytics_lane_fits() const = 0;
    // The binding's first flag: search hand-over and the presence lease.
    virtual bool matchmaking() const = 0;
    // The session has ended: the presenters are told and dropped.
    virtual void shutdown() = 0;
    // The launched game's process runs as `pid` (before the host serves it).
    virtual void game_started(std::uint32_t /*pid*/) {}
};

// The host that stands in until the Player Host is built: its reader closes
// every connection unanswered.
std::unique_ptr<PlayerHost> unavailable_player_host();

}  // namespace vantor::host
