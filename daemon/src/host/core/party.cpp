/*
 * Answers the party operations along two paths. Snapshot reads and data writes share one: a
 * request is built, run upstream, and its answer read as a snapshot for the gate's owner. Screens
 * take the other, through the presenter, and report only whether one was shown.
 */
#include "host/core/party.h"

#include <algorithm>
#include <array>

#include "host/core/dispatch.h"

namespace vantor::host::core {

namespace {

OperationAnswer json_answer(const json::Value& value, AnswerBodyKind kind) {
    const std::string text = json::to_text(value);
    return OperationAnswer(200, "application/json", kind, std::vector<std::uint8_t>(text.begin(), text.end()));
}

Outcome party_data(HostState& host, std::string_view name, const json::Value& request,
                   std::optional<std::string_view> key, const UpstreamExecutor& execute) {
    // Only the writes carry the idempotency key; a snapshot request is built without it.
    auto call = name == "party_snapshot" ? party::snapshot_request(request) : party::set_data(name, request, key);
    if (!call) return std::unexpected(std::move(call.error()));
    // The request has not been handed over yet, so it is wiped here by hand.
    if (!execute) {
        wipe_upstream_request(*call);
        return std::unexpected(retryable_unavailable());
    }
    auto answer = call_upstream(host, std::move(*call), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    struct Wiped {
        json::Value& value;
        ~Wiped() { json::wipe_json_value(value); }
    } wiped{*answer};
    auto snapshot = party::read_snapshot(*answer, host.gate().owner());
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    // Serialized first, since the snapshot is wiped on the next line.
    OperationAnswer out = json_answer(*snapshot, AnswerBodyKind::private_json);
    json::wipe_json_value(*snapshot);
    return out;
}

Outcome present_party_ui(HostState& host, const json::Value& request) {
    auto asked = party::present_ui(request);
    if (!asked) return std::unexpected(std::move(asked.error()));
    // Screens that need friends require both the messaging adapter and the consent presenter;
    // other screens skip this check.
    if (party::needs_friends(asked->kind) && (!host.messaging_adapter || !host.consent_presenter))
        return std::unexpected(
            HostProblem::make(503, "capability_unavailable", "friends are unavailable for this Host"));
    // Stays false when there is no presenter, when it returns none and when it returns false, so
    // the game sees all three alike.
    bool presented = false;
    // A copy: the presenter holds nothing of the host.
    if (host.party_presenter)
        presented = host.party_presenter->present(GameBinding(host.binding()), *asked).value_or(false);
    // The presenter can block for a long time, so the host is checked again: if it closed
    // meanwhile, the game gets that error even when the screen was shown.
    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    return json_answer(party::presented_answer(presented), AnswerBodyKind::json);
}

}  // namespace

bool is_party_operation(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kNames = {"party_snapshot", "party_set_data",
                                                               "party_set_member_data", "present_party_ui"};
    return std::ranges::find(kNames, name) != kNames.end();
}

Outcome run_party_operation(HostState& host, std::string_view name, const json::Value& request,
                            std::optional<std::string_view> idempotency_key, const UpstreamExecutor& execute) {
    if (name == "present_party_ui") return present_party_ui(host, request);
    // Any other name lands here, and whatever is not party_snapshot is built as a data write.
    return party_data(host, name, request, idempotency_key, execute);
}

}  // namespace vantor::host::core
