/*
 * Supplies a `PlayerHost` without state whose overrides return at once, so the launch can call it
 * like any other host and needs no null check.
 */
#include "host/player_host.h"

namespace vantor::host {

namespace {

class Unavailable final : public PlayerHost {
public:
    // The connection is left untouched; none tells the caller there is no request to route.
    std::optional<HostRequest> read_request(const game::transport::Connection&,
                                            std::chrono::steady_clock::time_point) override {
        return std::nullopt;
    }
    // A default outcome reads as `answered` with no `events`, so there is no lane or stream to
    // start, although nothing was written.
    RouteOutcome handle_request(game::transport::CountingWriter&, const HostRequest&) override { return {}; }
    void answer_analytics(const game::transport::Connection&, const HostRequest&) override {}
    std::optional<std::string> run_event_stream(const game::transport::Connection&, const EventStreamAsk&,
                                                std::stop_token) override {
        // A label rather than none reports that the stream ended by itself.
        return "login";
    }
    std::optional<SearchTicket> pending_search_ticket() override { return std::nullopt; }
    bool analytics_lane_fits() const override { return false; }
    bool matchmaking() const override { return false; }
    void shutdown() override {}
};

}  // namespace

std::unique_ptr<PlayerHost> unavailable_player_host() { return std::make_unique<Unavailable>(); }

}  // namespace vantor::host
