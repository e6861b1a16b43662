/*
 * Hands a matched game its launch payload, one time for each grant. The ticket is resolved, a
 * missing grant is looked for by one refresh, and a table then tells whether this grant was
 * already delivered and under which request key. A repeat with the same key gets the stored
 * payload, another key is refused, and a first request fetches, checks and then records it.
 */
#include "host/core/launch_delivery.h"

#include <array>

namespace vantor::host::core {

namespace {

HostProblem problem(std::uint16_t status, std::string_view code, std::string_view message, bool retryable = false) {
    // retryable is set explicitly here, overriding whatever make chose.
    HostProblem made = HostProblem::make(status, code, message);
    made.retryable = retryable;
    return made;
}

HostProblem clock_unavailable() { return problem(503, "launch_unavailable", "clock unavailable", true); }
HostProblem expired() { return problem(409, "launch_expired", "launch delivery is no longer valid"); }

// Milliseconds since the epoch, none when the clock cannot be read.
std::expected<std::int64_t, HostProblem> now_ms(const MatchmakingServices& services) {
    // A missing clock, an empty reading and a negative one all end as the same retryable 503; 0 is
    // accepted.
    const auto now = services.now_ms ? services.now_ms() : std::nullopt;
    if (!now || *now < 0) return std::unexpected(clock_unavailable());
    return *now;
}

bool within(const DeliveredLaunch& launch, std::int64_t now) {
    // The start is included and the end is not: issued at 1000 and expiring at 5000, a launch is
    // good at 1000 and 4999 but not at 5000.
    return now >= launch.issued_at && now < launch.expires_at;
}

Outcome answer(const DeliveredLaunch& launch) {
    const std::string_view text = launch.text.view();
    if (text.empty()) return std::unexpected(problem(503, "launch_unavailable", "launch serialization failed"));
    return OperationAnswer(200, "application/octet-stream", AnswerBodyKind::opaque_launch,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

// Kinds without a case, such as 6, take the retryable default. Kind 7 is also used below when no
// delivery service is installed.
HostProblem launch_failure_problem(std::uint8_t kind) {
    switch (kind) {
    case 0: return problem(404, "session_not_found", "Session is unavailable");
    case 1: return problem(409, "credential_superseded", "You're playing on another device");
    case 2: return problem(409, "world_unavailable", "World is unavailable");
    case 3: return problem(409, "release_unavailable", "qualified release is unavailable");
    case 4: return problem(409, "launch_request_conflict", "launch request is no longer valid");
    case 5:
        return problem(409, "web_transport_unavailable",
                       "this World cannot be reached right now; leave and search again", true);
    case 7: return problem(503, "temporarily_unavailable", "the development Player Host is unavailable", true);
    default: return problem(503, "launch_unavailable", "launch carrier is unavailable", true);
    }
}

Outcome get_launch_delivery(HostState& host, const json::Value& request, std::string_view key,
                            const MatchmakingServices& services) {
    auto ticket = resolve_ticket(host, request, services);
    if (!ticket) return std::unexpected(std::move(ticket.error()));
    if (!host.matchmaking.grant) {
        auto refreshed = refresh_ticket(host, *ticket, services);
        if (!refreshed) return std::unexpected(std::move(refreshed.error()));
        // Just the refresh's effect on host.matchmaking matters here, so its returned value is
        // wiped.
        json::wipe_json_value(*refreshed);
    }
    if (!host.matchmaking.grant)
        return std::unexpected(problem(409, "launch_not_allocated", "matchmaking ticket has not been allocated"));
    // Generation and revision are part of the key, so a changed grant on the same ticket counts as
    // not yet delivered.
    const LaunchKey table_key{*ticket, host.matchmaking.grant->effective_generation,
                              host.matchmaking.grant->grant_revision};

    const DeliveredLaunch* stored = nullptr;
    switch (host.launch_deliveries.lookup(table_key, key, &stored)) {
    case LaunchDeliveryTable::Lookup::delivered_other_key:
        return std::unexpected(
            problem(409, "launch_already_delivered", "one-shot launch carrier was already delivered"));
    case LaunchDeliveryTable::Lookup::delivered_same_key: {
        auto now = now_ms(services);
        if (!now) return std::unexpected(std::move(now.error()));
        if (!within(*stored, *now)) return std::unexpected(expired());
        return answer(*stored);
    }
    case LaunchDeliveryTable::Lookup::not_delivered: break;
    }

    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    if (!services.deliver_launch) return std::unexpected(launch_failure_problem(7));
    auto delivered = services.deliver_launch(*host.matchmaking.grant, key);
    // A host that closed while the carrier was on its way keeps nothing.
    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    if (!delivered) return std::unexpected(launch_failure_problem(delivered.error()));
    // The clock is read after the delivery, so time spent fetching counts against the validity
    // window.
    auto now = now_ms(services);
    if (!now) return std::unexpected(std::move(now.error()));
    if (!within(*delivered, *now)) return std::unexpected(expired());
    auto answered = answer(*delivered);
    if (!answered) return answered;
    // Recorded last: an expired or empty payload leaves no entry, and a retry can fetch again. The
    // answer copied the text before this move.
    host.launch_deliveries.record(table_key, key, std::move(*delivered));
    return answered;
}

}  // namespace vantor::host::core
