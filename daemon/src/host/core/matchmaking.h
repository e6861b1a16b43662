#pragma once

// The matchmaking family: the game's ticket (find, follow, accept, decline,
// cancel), the world join and launch reissue, the session leave and its
// status, and the regional measurement before a search. Every platform
// answer is read within bounds and fenced against another game, Build,
// ticket or world before it touches the host's state; every answer is wiped
// before it is released.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/execution.h"
#include "host/core/upstream.h"
#include "host/qos/probe.h"
#include "json/value.h"

namespace vantor::host::core {

// The probe as the game session runs it: targets, samples per region and
// budget in, samples per region out, or no measurement at all.
using ProbeRunner = std::function<std::expected<std::vector<qos::RegionResult>, qos::ProbeError>(
    const std::vector<qos::ProbeTarget>& targets, std::size_t samples, std::uint32_t budget_ms)>;

// The host's fetch of the launch carrier for the current allocation under
// an idempotency key: the accepted payload, written, or a launch failure
// kind (0 to 7).
using LaunchDeliverer =
    std::function<std::expected<DeliveredLaunch, std::uint8_t>(const AllocationGrant& grant, std::string_view key)>;
// Milliseconds since the Unix epoch; none when the clock cannot be read.
using WallClockMs = std::function<std::optional<std::int64_t>()>;

struct MatchmakingServices {
    UpstreamExecutor execute;
    ProbeRunner run_probes;
    LaunchDeliverer deliver_launch;
    WallClockMs now_ms;
    // Player data and inventory pages, answered as the platform's messages.
    RawExecutor read_raw;
    // The messaging adapter's identity and the consent prompt; without the
    // identity the host has no messaging, without the prompt no consent.
    std::optional<model::UpstreamIdentity> messaging_identity;
    ConsentPresent present_consent;
    // The party screens, where the launch has the social service.
    std::shared_ptr<PartyPresenter> party_presenter;
};

inline constexpr std::uint32_t kCatalogDeadlineMs = 3000;
inline constexpr std::uint32_t kUploadDeadlineMs = 2000;
inline constexpr std::uint32_t kProbeBudgetMs = 2000;

// The operations this family answers.
bool is_matchmaking_family_operation(std::string_view name);

Outcome run_matchmaking_operation(HostState& host, std::string_view name, json::Value request,
                                  std::optional<std::string_view> idempotency_key, const MatchmakingServices& services);

// The request's ticket against the host's: the host's own, or one read
// from the platform when the host holds none yet.
std::expected<std::string, HostProblem> resolve_ticket(HostState& host, const json::Value& request,
                                                       const MatchmakingServices& services);
// The ticket read again; its status and grant are the host's from then on.
std::expected<json::Value, HostProblem> refresh_ticket(HostState& host, const std::string& ticket_id,
                                                       const MatchmakingServices& services);

// A view of a ticket answer: the projection for the game and the grant kept.
struct TicketView {
    json::Value projection;
    std::optional<AllocationGrant> grant;
};

std::expected<std::string, HostProblem> read_opaque_id(std::string_view label, const json::Value* value,
                                                       std::size_t max_len);
std::expected<AllocationGrant, HostProblem> read_allocation(const HostState& host, const json::Value& answer);
std::expected<TicketView, HostProblem> read_ticket_answer(const HostState& host, const json::Value& answer);
// The view installed as the host's ticket (full set); the delivery and
// ticket replays are dropped.
Outcome apply_ticket_answer(HostState& host, const json::Value& answer, std::optional<std::string_view> expected_world);

bool is_leave_proof(std::string_view text);

struct Measurement {
    std::vector<std::string> measured_regions;
    std::string fresh_until;
};
std::expected<Measurement, HostProblem> measure_regions(HostState& host, std::string_view queue,
                                                        const MatchmakingServices& services);
// The "region" text of each summary, in order.
std::vector<std::string> measured_region_names(const json::Array& summaries);

// The search a stopped game leaves open: the ticket and the key of the
// search that made it, while the status is proposed, searching, allocating
// or allocated on a host that is not closed.
std::optional<SearchTicket> pending_search_ticket(const HostState& host);

// The ticket operations' replays: dropped after a world join.
void prune_ticket_replays(IdempotencyTable& table);

}  // namespace vantor::host::core
