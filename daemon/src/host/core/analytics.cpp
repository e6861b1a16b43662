/*
 * Turns a game's analytics submission into a one-event upstream batch, sends it through the
 * executor and reduces the acknowledgement to its status word. run_capture_analytics drives the
 * path: capture_analytics checks and builds the call, the executor performs it, and
 * read_analytics_ack judges the result. The event's id comes from the idempotency key alone, so a
 * resend under the same key names the same event. The analytics session id is kept in the host
 * state and set once.
 */
#include "host/core/analytics.h"

#include <span>
#include <string>

#include "host/contract/table.h"
#include "host/model/values.h"

namespace vantor::host::core {

namespace {

HostProblem invalid_submission() {
    return HostProblem::make(400, "invalid_argument", "analytics submission is invalid");
}

std::string hex_of(std::string_view text) {
    return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The table's row decides the limit; the fallback equals that row's present value.
std::size_t max_request_bytes() {
    for (const auto& row : contract::kOperationContracts)
        if (row.name == "capture_analytics") return row.max_request_bytes;
    return 16384;
}

}  // namespace

// The first key wins: after k1, a call with k2 leaves the id made from k1.
void set_analytics_session_id(HostState& host, std::string_view key) {
    if (!host.analytics_session_id) host.analytics_session_id = "as_" + hex_of(key);
}

// The grant an event may be tied to, or null. A grant the player has left does not count: after
// leaving session s at generation 3, a grant for s at 3 gives null but one at 4 is returned. The
// pointer refers into the host state, so it must not outlive a change of the grant.
const AllocationGrant* analytics_allocation(const HostState& host) {
    const auto& grant = host.matchmaking.grant;
    if (host.matchmaking.status != "allocated" || !grant || grant->connection_generation == 0) return nullptr;
    if (host.left_session && host.left_session->session_id == grant->session_id &&
        host.left_session->connection_generation == grant->connection_generation)
        return nullptr;
    return &*grant;
}

std::expected<model::UpstreamRequest, HostProblem> capture_analytics(HostState& host, const json::Value& request,
                                                                     std::string_view key) {
    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    if (!host.analytics_enabled)
        return std::unexpected(
            HostProblem::make(503, "capability_unavailable", "analytics is unavailable with this Host configuration"));
    // Measured on the value written back as text, not on the bytes received; exactly the limit
    // still passes.
    if (json::to_text(request).size() > max_request_bytes())
        return std::unexpected(HostProblem::make(400, "request_too_large", "analytics submission is too large"));
    // Has to precede the lookups, whose results are dereferenced below without a null test.
    if (auto shape = check_request_shape(request, {"name", "properties", "occurredAt"}, {}); !shape)
        return std::unexpected(shape.error());
    const json::Value* name = request.find("name");
    const json::Value* properties = request.find("properties");
    const json::Value* occurred = request.find("occurredAt");
    // Each kind is tested before its value is read as a string. The name's limit of 128 counts
    // bytes, not characters.
    if (!http::is_bounded_token(key) || properties->kind() != json::Kind::object ||
        name->kind() != json::Kind::string || name->as_string().empty() || name->as_string().size() > 128 ||
        occurred->kind() != json::Kind::string || !read_upstream_time("occurredAt", occurred))
        return std::unexpected(invalid_submission());
    // Runs before the identity check, so a submission refused with 401 still fixes the session id.
    set_analytics_session_id(host, key);
    const json::Value* user =
        host.bootstrap().kind() == json::Kind::object ? host.bootstrap().find("user_id") : nullptr;
    if (user == nullptr || user->kind() != json::Kind::string || user->as_string().empty())
        return std::unexpected(HostProblem::make(401, "not_authenticated", "analytics requires a player identity"));

    const std::string event_id = "event_" + hex_of(key);
    // The game id is part of the hash, so one user gets a different id in each game. The newline
    // keeps the pairs "ab", "c" and "a", "bc" apart.
    const std::string distinct_id = "player_" + hex_of(host.binding().game_id + "\n" + user->as_string());
    json::Object context{{"sdkVersion", json::Value("native")}, {"appVersion", json::Value(host.binding().build_id)}};
    if (const AllocationGrant* grant = analytics_allocation(host)) {
        context.push_back({"multiplayerSessionId", json::Value(grant->session_id)});
        context.push_back({"connectionGeneration", json::Value::from_u64(grant->connection_generation)});
    }
    json::Object event{{"v", json::Value::from_u64(2)},
                       {"eventId", json::Value(event_id)},
                       {"name", *name},
                       {"occurredAt", *occurred},
                       {"distinctId", json::Value(distinct_id)},
                       {"analyticsSessionId", json::Value(*host.analytics_session_id)},
                       {"groups", json::Value(json::Object{})},
                       {"properties", *properties},
                       {"context", json::Value(std::move(context))}};
    model::UpstreamRequest call;
    call.method = "POST";
    call.path = "/v1/games/" + host.binding().game_id + "/analytics/events";
    call.idempotency_key = std::string(key);
    // The batch takes the event's id and time; no clock is read.
    call.body = json::Value(json::Object{{"batchId", json::Value(event_id)},
                                         {"sentAt", *occurred},
                                         {"events", json::Value(json::Array{json::Value(std::move(event))})}});
    return call;
}

Outcome read_analytics_ack(std::expected<UpstreamAnswer, UpstreamFailure> outcome) {
    if (!outcome) {
        if (outcome.error().kind == UpstreamFailure::Kind::invalid)
            return std::unexpected(HostProblem::make(502, "upstream_invalid", "upstream response was invalid"));
        return std::unexpected(retryable(503, "upstream_unavailable", "authenticated player service is unavailable"));
    }
    auto answer = map_upstream_outcome(std::move(*outcome));
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Wipes the parsed answer on every return below. `word` refers into it, so the reply text is
    // built as a copy before the wipe.
    struct Wiped {
        json::Value& value;
        ~Wiped() { model::zeroize_json_value(value); }
    } wiped{*answer};
    const json::Value* status = answer->kind() == json::Kind::object ? answer->find("status") : nullptr;
    // Plain counts, not optionals: g++ 12 at -O2 takes an optional read
    // through a conditional for one that may be unset.
    const auto count = [&](const char* name, std::uint64_t& out) {
        const json::Value* value = answer->kind() == json::Kind::object ? answer->find(name) : nullptr;
        // A missing count refuses the acknowledgement; it is not taken as zero.
        if (value == nullptr) return false;
        const auto read = read_json_u64(*value);
        if (!read) return false;
        out = *read;
        return true;
    };
    std::uint64_t accepted = 0;
    std::uint64_t duplicates = 0;
    const auto refused = [] {
        return std::unexpected(
            HostProblem::make(502, "upstream_invalid", "analytics persistence acknowledgement was invalid"));
    };
    if (status == nullptr || status->kind() != json::Kind::string || !count("accepted", accepted) ||
        !count("duplicates", duplicates))
        return refused();
    const std::string& word = status->as_string();
    const bool idle = (word == "needs_pro" || word == "discarded" || word == "monthly_cap_reached") && accepted == 0 &&
                      duplicates == 0;
    // One event was sent, so only 1 accepted with 0 duplicates, or 0 with 1, fits. The bound on
    // `accepted` also stops a wrapped sum: 2 plus the largest 64-bit value is 1.
    const bool persisted = word == "persisted" && accepted <= 1 && accepted + duplicates == 1;
    if (!idle && !persisted) return refused();
    const std::string text = json::to_text(json::Value(json::Object{{"status", json::Value(word)}}));
    return OperationAnswer(200, "application/json", AnswerBodyKind::json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

Outcome run_capture_analytics(HostState& host, const json::Value& request, std::string_view key,
                              const UpstreamExecutor& execute) {
    auto call = capture_analytics(host, request, key);
    if (!call) return std::unexpected(std::move(call.error()));
    // Without an executor the call ends as a default upstream failure, after the submission has
    // been checked.
    if (!execute) return read_analytics_ack(std::unexpected(UpstreamFailure{}));
    auto outcome = execute(std::move(*call), kUpstreamDeadlineMs);
    // Checked again because the host may have closed during the call. The answer is then dropped,
    // and its body wiped here since read_analytics_ack will not see it.
    if (auto open = host.check_open(); !open) {
        if (outcome) model::zeroize_json_value(outcome->body);
        return std::unexpected(std::move(open.error()));
    }
    return read_analytics_ack(std::move(outcome));
}

}  // namespace vantor::host::core
