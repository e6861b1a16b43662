/*
 * Turns a game's messaging and router calls into platform requests and returns the results as
 * private JSON. A messaging call is built, authorized against the host's messaging identity, run
 * upstream, checked for the expected player and mapped; a router call is prepared, run and checked
 * against its own request and the host's game id. Consent requests branch off before any of this.
 * Platform answers and the values derived from them are wiped at scope exit, after the reply bytes
 * have been made from them.
 */
#include "host/core/messaging_group.h"

#include <algorithm>

#include "host/messaging/operations.h"
#include "host/router/router.h"
#include "host/upstream_wire/route_gate.h"

namespace vantor::host::core {

namespace {

// Wipes on every return path. It holds only a reference, so declare it after the value it guards;
// the value must still be alive when the guard is destroyed.
struct Wiped {
    json::Value& value;
    ~Wiped() { json::wipe_json_value(value); }
};

// Private content: the body is wiped when the answer is released.
OperationAnswer sensitive_json_answer(const json::Value& value) {
    std::string text = json::to_text(value);
    OperationAnswer answer(200, "application/json", AnswerBodyKind::private_json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
    // The answer owns its own copy by now, so this clears the leftover one. Clearing any earlier
    // would send zero bytes as the body.
    std::fill(text.begin(), text.end(), '\0');
    return answer;
}

// A missing key and a value that is not an object both read as null, so callers compare without
// pointer checks. The reference points into the object or at the static null, and is good only
// while the object lives.
const json::Value& member_or_null(const json::Value& object, std::string_view key) {
    static const json::Value kNull(nullptr);
    const json::Value* value = object.kind() == json::Kind::object ? object.find(key) : nullptr;
    return value != nullptr ? *value : kNull;
}

model::GameBinding binding_of(const HostState& host) {
    model::GameBinding binding;
    binding.game_id = host.binding().game_id;
    binding.build_id = host.binding().build_id;
    return binding;
}

// The outcome indexes the table unchecked: callers must have refused anything above 2. Outcome 1
// gives "dismissed".
std::string_view presentation_text(std::uint8_t outcome) {
    static constexpr std::string_view kNames[] = {"presented", "dismissed", "unavailable"};
    return kNames[outcome];
}

Outcome request_game_consent(HostState& host, const json::Value& request, std::string_view key) {
    auto permissions = messaging::build_consent_request(request);
    if (!permissions) return std::unexpected(std::move(permissions.error()));
    if (!is_consent_key(key))
        return std::unexpected(HostProblem::make(400, "invalid_request", "consent request identity is invalid"));
    if (!host.consent_presenter || !host.present_consent)
        return std::unexpected(
            HostProblem::make(503, "capability_unavailable", "trusted consent presenter is unavailable"));
    model::UpstreamIdentity identity;
    // Without a messaging identity the prompt still runs, with an identity naming just the game
    // and Build.
    if (host.messaging_identity) {
        identity = *host.messaging_identity;
    } else {
        identity.binding.game_id = host.binding().game_id;
        identity.binding.build_id = host.binding().build_id;
    }
    const ConsentReply reply = host.present_consent(identity, *permissions, key);
    // The range check also guards the table lookup below: an outcome of 3 ends here as a retryable
    // 503.
    if (reply.failed || reply.outcome > 2)
        return std::unexpected(retryable(503, "upstream_unavailable", "consent presentation is unavailable"));
    return sensitive_json_answer(
        json::Value(json::Object{{"presentation", json::Value(std::string(presentation_text(reply.outcome)))}}));
}

}  // namespace

// A space (0x20), DEL (0x7F) and bytes from 0x80 up are refused, so "a b" fails while "a-b"
// passes.
bool is_consent_key(std::string_view key) {
    return !key.empty() && key.size() <= 128 &&
           std::ranges::all_of(key, [](unsigned char c) { return c >= 0x21 && c <= 0x7E; });
}

std::expected<json::Value, HostProblem> messaging_exchange(HostState& host, std::string_view name,
                                                           const json::Value& request, model::UpstreamRequest prepared,
                                                           const UpstreamExecutor& execute) {
    auto answer = call_upstream(host, std::move(prepared), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    if (name == "mark_messages_read" && !(member_or_null(*answer, "playerId") == member_or_null(request, "playerId")))
        return std::unexpected(HostProblem::make(502, "upstream_invalid", "read receipt identity is invalid"));
    // A missing or non-string sender is refused like a foreign one, so a sent message is returned
    // only under the gate owner's id.
    if (name == "send_message") {
        const json::Value& sender = member_or_null(*answer, "senderId");
        if (sender.kind() != json::Kind::string || sender.as_string() != host.gate().owner())
            return std::unexpected(HostProblem::make(502, "upstream_invalid", "message sender identity is invalid"));
    }
    return messaging::map_upstream_response(binding_of(host), name, *answer);
}

Outcome run_messaging_operation(HostState& host, std::string_view name, json::Value request, std::string_view key,
                                const UpstreamExecutor& execute) {
    Wiped wiped{request};
    if (name == "request_game_consent") return request_game_consent(host, request, key);
    auto built = messaging::build_upstream_request(binding_of(host), name, request, key);
    if (!built) return std::unexpected(std::move(built.error()));
    std::optional<model::UpstreamRequest> authorized;
    // With no messaging identity the request stays unauthorized and ends in the same 400 as one
    // the route gate refuses.
    if (host.messaging_identity)
        authorized = upstream_wire::route_messaging_request(*host.messaging_identity, std::move(*built));
    if (!authorized) return std::unexpected(HostProblem::make(400, "invalid_request", "messaging scope is invalid"));
    const bool friends = name == "friends_page";
    // The flag goes up before the call, and its earlier value is kept for the failure path. Other
    // operations never touch it, because the exchange is short-circuited.
    const bool was_watching = friends && host.friends_watch->exchange(true);
    auto answer = messaging_exchange(host, name, request, std::move(*authorized), execute);
    if (!answer) {
        // Lowered only if this call raised it; a watch that was already on survives a failed page.
        if (friends && !was_watching) host.friends_watch->store(false);
        return std::unexpected(std::move(answer.error()));
    }
    Wiped mapped{*answer};
    return sensitive_json_answer(*answer);
}

Outcome run_router_operation(HostState& host, std::string_view name, const json::Value& request,
                             const UpstreamExecutor& execute) {
    auto prepared = router::prepare_request(name, request);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto answer = call_upstream(host, std::move(*prepared), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    // The checked value is separate from the raw answer, so each needs its own guard.
    auto checked = router::check_response(name, request, *answer, host.binding().game_id);
    if (!checked) return std::unexpected(std::move(checked.error()));
    Wiped response{*checked};
    return sensitive_json_answer(*checked);
}

}  // namespace vantor::host::core
