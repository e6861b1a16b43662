/*
 * Rebuilds the "capabilities" member of a game's bootstrap object from the host's flags and
 * binding. Both are read afresh on each call and nothing is stored, so a changed adapter,
 * presenter or switch shows in the next answer. The host stays const throughout, and its open
 * state is checked on both sides of the work.
 */
#include "host/core/capabilities.h"

#include <string>

namespace vantor::host::core {

namespace {

// The ended session is tested first, so it wins when both conditions hold; only the closed host's
// answer is set retryable here.
std::expected<void, HostProblem> open(const HostState& host) {
    if (host.gate().is_closed())
        return std::unexpected(HostProblem::make(503, "host_closed", "player session has ended"));
    if (host.closed()) {
        HostProblem problem = HostProblem::make(503, "host_closed", "development Player Host is closed");
        problem.retryable = true;
        return std::unexpected(std::move(problem));
    }
    return {};
}

}  // namespace

std::vector<std::string_view> capability_list(const HostState& host) {
    const bool matchmaking = host.binding().matchmaking;
    std::vector<std::string_view> list;
    // The order of the calls below is the order of the list. Default flags with a matchmaking
    // binding give player.analytics, player.store.read, player.rankings, player.data and
    // network.public.
    const auto grant = [&](bool granted, std::string_view capability) {
        if (granted) list.push_back(capability);
    };
    grant(host.analytics_enabled, "player.analytics");
    grant(true, "player.store.read");
    grant(host.rankings_enabled, "player.rankings");
    grant(matchmaking && host.prepare_enabled, "player.matchmaking.prepare");
    grant(host.checkout_presenter, "player.store.checkout");
    grant(host.sparks_presenter, "player.store.sparks_purchase");
    grant(matchmaking && host.player_data_enabled, "player.data");
    grant(host.channel_adapter, "player.channels");
    grant(host.party_adapter && matchmaking, "player.party");
    grant(host.messaging_adapter, "player.messaging");
    grant(host.messaging_adapter && host.consent_presenter, "player.consent");
    grant(host.messaging_adapter && host.consent_presenter, "player.friends");
    grant(true, "network.public");
    grant(host.router_enabled, "player.router");
    return list;
}

std::expected<json::Value, HostProblem> capabilities(const HostState& host, const json::Value& bootstrap) {
    if (auto checked = open(host); !checked) return std::unexpected(checked.error());
    json::Value copy = bootstrap.kind() == json::Kind::object ? bootstrap : json::Value(json::Object{});
    json::Array list;
    for (const auto capability : capability_list(host)) list.emplace_back(std::string(capability));
    auto& members = copy.as_object();
    // Removed before the new list is appended, so the key never stands twice; make_tree then
    // restores the key order that the append may break.
    std::erase_if(members, [](const json::Member& m) { return m.key == "capabilities"; });
    members.push_back({"capabilities", json::Value(std::move(list))});
    json::make_tree(copy);
    if (auto checked = open(host); !checked) return std::unexpected(checked.error());
    return copy;
}

}  // namespace vantor::host::core
