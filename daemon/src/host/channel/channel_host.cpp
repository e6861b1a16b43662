/*
 * Joins the pieces that serve one player's game behind the PlayerHost interface. Requests are read
 * by the http readers and answered by the channel functions, which get the gate and core held
 * here, while event streams and the start notice go to callbacks supplied by the creator. Callers
 * get the object only through channel_player_host, so the class itself stays private to this file.
 */
#include "host/channel/channel_host.h"

#include "host/http/reader.h"

namespace vantor::host::channel {

namespace {

class ChannelHost final : public PlayerHost {
public:
    ChannelHost(SessionGate gate, std::shared_ptr<Core> core, GameBinding binding, EventStreamRunner events,
                GameStarted started)
        : gate_(std::move(gate)),
          core_(std::move(core)),
          binding_(std::move(binding)),
          events_(std::move(events)),
          started_(std::move(started)) {}

    std::optional<HostRequest> read_request(const game::transport::Connection& connection,
                                            std::chrono::steady_clock::time_point accepted_at) override {
        return http::read_host_request(connection, accepted_at);
    }
    std::optional<HostRequest> read_arrived_request(const game::transport::Connection& connection,
                                                    std::chrono::steady_clock::time_point accepted_at) override {
        return http::read_arrived_request(connection, accepted_at);
    }
    RouteOutcome handle_request(game::transport::CountingWriter& writer, const HostRequest& request) override {
        // The channel:: prefix is needed: inside the class the bare name would find this member
        // instead of the free function.
        return channel::handle_request(writer, request, gate_, *core_);
    }
    void answer_analytics(const game::transport::Connection& connection, const HostRequest& request) override {
        // This entry point is given a bare connection, so it wraps it in a writer of its own that
        // lasts for this one answer.
        game::transport::CountingWriter writer(connection);
        channel::answer_analytics(writer, request, gate_, *core_);
    }
    std::optional<std::string> run_event_stream(const game::transport::Connection& connection,
                                                const EventStreamAsk& ask, std::stop_token stop) override {
        // Without a runner the answer is "login" at once, and neither the connection nor the stop
        // token is used.
        if (!events_) return "login";
        return events_(connection, ask, std::move(stop));
    }
    std::optional<SearchTicket> pending_search_ticket() override { return core_->pending_search_ticket(); }
    bool analytics_lane_fits() const override { return true; }
    bool matchmaking() const override { return binding_.matchmaking; }
    // The core is shared, so this shuts it down for every other holder as well.
    void shutdown() override { core_->shutdown(); }
    void game_started(std::uint32_t pid) override {
        // The callback is optional; when it is empty the start notice is dropped.
        if (started_) started_(pid);
    }

private:
    SessionGate gate_;
    std::shared_ptr<Core> core_;
    GameBinding binding_;
    EventStreamRunner events_;
    GameStarted started_;
};

}  // namespace

// Takes over its arguments by move. Either callback may be empty, since both are tested before
// they are called.
std::unique_ptr<PlayerHost> channel_player_host(SessionGate gate, std::shared_ptr<Core> core, GameBinding binding,
                                                EventStreamRunner events, GameStarted started) {
    return std::make_unique<ChannelHost>(std::move(gate), std::move(core), std::move(binding), std::move(events),
                                         std::move(started));
}

}  // namespace vantor::host::channel
