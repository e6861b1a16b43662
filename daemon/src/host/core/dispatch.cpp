/*
 * Routes one operation by its name to one of two family callbacks, or answers why it cannot go
 * there. dispatch_host_operation tries the channel, messaging, party and router groups in turn,
 * each behind its flags on the host, and only then searches the route table. Ownership of the
 * request moves along to the family that runs it. A request refused for its shape, its name or a
 * missing flag reaches no family.
 */
#include "host/core/dispatch.h"

#include <algorithm>
#include <array>

namespace vantor::host::core {

namespace {

// One row of the routing table: with takes_key false the caller's key is held back and the family
// receives nullopt.
struct Route {
    std::string_view name;
    bool takes_key;
};

// The operations handed on unchanged.
constexpr std::array<Route, 26> kRoutes = {{
    {"prepare_matchmaking", false},
    {"get_ranking", false},
    {"get_ranking_standing", false},
    {"get_ranking_leaderboard", false},
    {"get_rating", false},
    {"get_standing", false},
    {"get_leaderboard", false},
    {"join_world", true},
    {"reissue_launch", true},
    {"find_session", true},
    {"find_party_session", true},
    {"accept_proposal", true},
    {"decline_proposal", true},
    {"cancel_search", true},
    {"get_session", false},
    {"leave_session", true},
    {"get_leave_status", false},
    {"get_launch_delivery", true},
    {"capture_analytics", true},
    {"request_checkout", true},
    {"ack_checkout_outcome", true},
    {"request_sparks_purchase", true},
    {"ack_sparks_purchase_outcome", true},
    {"store_items_page", false},
    {"owner_inventory_page", false},
    {"player_data_read", false},
}};

constexpr std::array<std::string_view, 4> kChannelOperations = {"open_world_channel", "close_world_channel",
                                                                "send_channel_message", "channel_messages_page"};
constexpr std::array<std::string_view, 4> kPartyOperations = {"party_snapshot", "party_set_data",
                                                              "party_set_member_data", "present_party_ui"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

HostProblem unavailable(std::string_view message) { return HostProblem::make(503, "capability_unavailable", message); }

HostProblem not_supported() { return HostProblem::make(404, "unsupported_operation", "operation is not supported"); }

Outcome run(const Family& family, HostState& host, std::string_view name, json::Value request,
            std::optional<std::string_view> key) {
    // Calling an empty std::function throws bad_function_call, so an absent family is turned into
    // an answer first.
    if (!family) return std::unexpected(retryable_unavailable());
    return family(host, name, std::move(request), key);
}

}  // namespace

HostProblem retryable_unavailable() {
    HostProblem problem = HostProblem::make(503, "upstream_unavailable", "authenticated player service is unavailable");
    problem.retryable = true;
    return problem;
}

// The first part that differs decides: 0.6.9 and 0.7.3 pass, while 0.7.5, 0.8.0 and 1.0.0 do not.
// At 0.7.4 the suffix decides, so 0.7.4-rc1 passes and plain 0.7.4 does not.
bool get_session_offered(const std::optional<ReleaseVersion>& declared) {
    if (!declared) return true;
    if (declared->major != 0) return false;
    if (declared->minor != 7) return declared->minor < 7;
    if (declared->patch != 4) return declared->patch < 4;
    return !declared->is_release;
}

Outcome dispatch_host_operation(HostState& host, std::string_view name, json::Value request,
                                std::string_view idempotency_key, const Families& families) {
    // Tested before the name, so a payload that is not an object answers 400 even when the
    // operation is unknown.
    if (request.kind() != json::Kind::object)
        return std::unexpected(HostProblem::make(400, "invalid_shape", "operation payload is invalid"));
    if (among(kChannelOperations, name)) {
        if (!host.channel_adapter) return std::unexpected(unavailable("channel adapter unavailable"));
        return run(families.groups, host, name, std::move(request), idempotency_key);
    }
    if (is_messaging_operation(name)) {
        if (!host.messaging_adapter) return std::unexpected(unavailable("messaging adapter is unavailable"));
        return run(families.groups, host, name, std::move(request), idempotency_key);
    }
    if (among(kPartyOperations, name)) {
        // The same two conditions grant "player.party" in the capability list, so the two places
        // must change together.
        if (!host.party_adapter || !host.binding().matchmaking)
            return std::unexpected(unavailable("party is unavailable for this Host"));
        // Raised before the family runs and not lowered here, so it stays set even when this
        // operation then fails.
        host.party_watch->store(true);
        return run(families.groups, host, name, std::move(request), idempotency_key);
    }
    if (is_router_operation(name)) {
        if (!host.router_enabled) return std::unexpected(unavailable("Vantor Router is unavailable for this Host"));
        return run(families.groups, host, name, std::move(request), idempotency_key);
    }
    const auto route = std::ranges::find(kRoutes, name, &Route::name);
    if (route == kRoutes.end()) return std::unexpected(not_supported());
    // A game too new for get_session gets the very answer of an unknown name.
    if (name == "get_session" && !get_session_offered(host.declared_version)) return std::unexpected(not_supported());
    return run(families.operations, host, name, std::move(request),
               route->takes_key ? std::optional<std::string_view>(idempotency_key) : std::nullopt);
}

}  // namespace vantor::host::core
