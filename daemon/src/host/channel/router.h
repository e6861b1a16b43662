#pragma once

// The Player Host channel's router: one handed-over request in, at most one
// answer out. It checks route, method and headers in a fixed order, enters
// the player's session gate, and asks the host's core for the bodies.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "host/channel/routes.h"
#include "host/player_host.h"
#include "host/records.h"
#include "host/session_gate.h"

namespace vantor::host::channel {

struct OperationAnswer {
    std::uint16_t status = 200;
    std::vector<std::uint8_t> body;  // application/protobuf
    bool secret = false;             // wiped once written: it holds a credential
};

// The host's party and friends watch flags, read by the player-event stream;
// each only where the host has that presenter.
struct WatchFlags {
    std::shared_ptr<const std::atomic<bool>> party;
    std::shared_ptr<const std::atomic<bool>> friends;
};

// What the router needs of the host's core.
class Core {
public:
    virtual ~Core() = default;
    // The bootstrap object with its "capabilities" list.
    virtual std::expected<json::Value, HostProblem> capabilities() = 0;
    virtual std::expected<std::vector<std::uint8_t>, HostProblem> status_body() = 0;
    virtual std::expected<std::vector<std::uint8_t>, HostProblem> contract_body() = 0;
    virtual std::expected<std::vector<std::uint8_t>, HostProblem> bootstrap_body(const json::Value& capabilities) = 0;
    // The operation's request read from its body (an unknown name, a body too
    // large or one that does not decode is a problem).
    virtual std::expected<json::Value, HostProblem> decode_operation(std::string_view name,
                                                                     std::span<const std::uint8_t> body) = 0;
    // The operation's pass through the player's session gate, held for its
    // whole run; none when the gate is closed.
    virtual std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view) { return gate.enter(); }
    // The same with the decoded request, for passes that follow what it names.
    virtual std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view name,
                                                    const json::Value&) {
        return admit_operation(gate, name);
    }
    // The launch is over: the host closes for good.
    virtual void shutdown() {}
    // The game's open search, which the launch abandons when the game stops.
    virtual std::optional<SearchTicket> pending_search_ticket() { return std::nullopt; }
    virtual WatchFlags watch_flags() const { return {}; }
    // Runs an admitted operation; `capture_analytics` goes to the lane instead.
    virtual std::expected<OperationAnswer, HostProblem> execute_operation(std::string_view name, json::Value request,
                                                                          std::string_view idempotency_key) = 0;
    // capture_analytics on the analytics lane: its upload does not hold the
    // core while it is under way.
    virtual std::expected<OperationAnswer, HostProblem> capture_analytics(json::Value, std::string_view) {
        return std::unexpected(HostProblem::make(503, "upstream_unavailable", "analytics service is unavailable"));
    }
};

// Answers problems through `writer`; a failed write is ignored.
void respond(game::transport::CountingWriter& writer, const HostProblem& problem);
void respond_problem(game::transport::CountingWriter& writer, std::uint16_t status, std::string_view code,
                     std::string_view message);

// Answers a capture_analytics request the router handed to the lane: read,
// admitted and run by the core, written while the session still stands.
void answer_analytics(game::transport::CountingWriter& writer, const HostRequest& request, const SessionGate& gate,
                      Core& core);

// Routes one request. An accepted event-feed request comes back with its
// query and nothing written; an admitted capture_analytics request comes back
// as the lane's, nothing written.
RouteOutcome handle_request(game::transport::CountingWriter& writer, const HostRequest& request,
                            const SessionGate& gate, Core& core);

}  // namespace vantor::host::channel
