#include "host/core/world_channels.h"

#include "channels/records.h"
#include "host/channels/registry.h"
#include "host/core/dispatch.h"
#include "json/codec.h"
#include "text/identifiers.h"

namespace vantor::host::core {

namespace {

namespace ch = host::channels;

Outcome answer_of(const json::Value& result) {
    const std::string text = json::to_text(result);
    return OperationAnswer(200, "application/json", AnswerBodyKind::private_json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The platform's answer, wiped however the step is left.
struct Wiped {
    json::Value& value;
    ~Wiped() { json::wipe_json_value(value); }
};

Outcome open_channel(HostState& host, ch::ChannelsState& registry, const json::Value& request,
                     const UpstreamExecutor& execute) {
    auto open = vantor::channels::channel_open_from_payload(request);
    if (!open) return std::unexpected(std::move(open.error()));
    if (!ch::is_channel_key(open->channel_key)) return std::unexpected(ch::invalid_request());
    if (auto slot = registry.open_slot(); !slot) return std::unexpected(std::move(slot.error()));
    auto admitted = registry.begin_open();
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    auto answer = call_upstream(
        host, ch::build_state_request(host.binding().game_id, admitted->admission, open->channel_key), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    auto state = json::read_value<ch::State>(json::Value(*answer), json::kHostWireReading);
    if (!state || !ch::state_is_valid(*state)) return std::unexpected(invalid_channel_state());
    auto registered = registry.register_open(*admitted, open->channel_key, *state);
    if (!registered) return std::unexpected(std::move(registered.error()));
    return answer_of(*registered);
}

Outcome close_channel(ch::ChannelsState& registry, const json::Value& request) {
    auto handle = vantor::channels::channel_handle_from_payload(request);
    if (!handle) return std::unexpected(std::move(handle.error()));
    if (!model::is_identifier(handle->handle_id)) return std::unexpected(ch::invalid_request());
    if (auto closed = registry.close_handle(handle->handle_id); !closed) return std::unexpected(closed.error());
    return answer_of(json::Value(json::Object{{"closed", json::Value(true)}}));
}

// The call between the two admission checks; the answer of a stale one is
// wiped and dropped.
std::expected<json::Value, HostProblem> call_admitted(HostState& host, const ch::ChannelAdmission& admitted,
                                                      model::UpstreamRequest call, const UpstreamExecutor& execute) {
    if (!admitted.is_current()) {
        wipe_upstream_request(call);
        return std::unexpected(ch::admission_changed());
    }
    auto answer = call_upstream(host, std::move(call), execute);
    if (!answer) return answer;
    if (!admitted.is_current()) {
        json::wipe_json_value(*answer);
        return std::unexpected(ch::admission_changed());
    }
    return answer;
}

Outcome send_message(HostState& host, ch::ChannelsState& registry, const json::Value& request, std::string_view key,
                     const UpstreamExecutor& execute) {
    auto send = vantor::channels::channel_send_from_payload(request);
    if (!send) return std::unexpected(std::move(send.error()));
    auto admitted = registry.admit(send->handle_id);
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    auto call =
        ch::build_send_request(host.binding().game_id, admitted->admission, admitted->channel_key, send->text, key);
    if (!call) return std::unexpected(std::move(call.error()));
    auto answer = call_admitted(host, *admitted, std::move(*call), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    auto receipt = json::read_value<ch::Receipt>(json::Value(*answer), json::kHostWireReading);
    if (!receipt || !ch::receipt_is_valid(*receipt) || receipt->author_kind != "player" ||
        receipt->player_id != host.gate().owner())
        return std::unexpected(invalid_channel_receipt());
    return answer_of(*answer);
}

Outcome messages_page(HostState& host, ch::ChannelsState& registry, const json::Value& request,
                      const UpstreamExecutor& execute) {
    auto page = vantor::channels::channel_page_request_from_payload(request);
    if (!page) return std::unexpected(std::move(page.error()));
    auto admitted = registry.admit(page->handle_id);
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    auto call = ch::build_page_request(host.binding().game_id, admitted->admission, admitted->channel_key, *page);
    if (!call) return std::unexpected(std::move(call.error()));
    auto answer = call_admitted(host, *admitted, std::move(*call), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    auto read = json::read_value<ch::Page>(json::Value(*answer), json::kHostWireReading);
    if (!read || !ch::page_is_valid(*read, ch::page_limit(*page), page->after, page->cursor.has_value()))
        return std::unexpected(invalid_channel_page());
    json::Value result = *answer;
    result.as_object().push_back({"handleId", json::Value(page->handle_id)});
    auto out = answer_of(result);
    json::wipe_json_value(result);
    return out;
}

}  // namespace

bool is_channel_operation(std::string_view name) {
    return name == "open_world_channel" || name == "close_world_channel" || name == "send_channel_message" ||
           name == "channel_messages_page";
}

Outcome run_channel_operation(HostState& host, std::string_view name, json::Value request,
                              std::optional<std::string_view> key, const UpstreamExecutor& execute) {
    if (!host.channels) return std::unexpected(ch::events_unavailable());
    ch::ChannelsState& registry = *host.channels;
    if (name == "close_world_channel") return close_channel(registry, request);
    if (!execute) return std::unexpected(retryable_unavailable());
    if (name == "open_world_channel") return open_channel(host, registry, request, execute);
    if (name == "send_channel_message")
        return send_message(host, registry, request, key.value_or(std::string_view()), execute);
    if (name == "channel_messages_page") return messages_page(host, registry, request, execute);
    return std::unexpected(HostProblem::make(404, "unsupported_operation", "operation is not supported"));
}

std::optional<GatePass> admit_channel_operation(const HostState& host, std::string_view name,
                                                const json::Value& request) {
    if (host.channel_adapter && host.channels) {
        if (name == "open_world_channel") {
            if (auto pass = host.channels->admit_current()) return pass;
        } else if (name == "send_channel_message" || name == "channel_messages_page") {
            const json::Value* handle = request.kind() == json::Kind::object ? request.find("handleId") : nullptr;
            if (handle != nullptr && handle->kind() == json::Kind::string)
                if (auto admitted = host.channels->admit(handle->as_string())) return admitted->pass;
        }
    }
    return admit_operation(host.gate(), name);
}

void HostState::sync_channel_admission() {
    if (!channel_adapter || !channels) return;
    std::optional<ch::Admission> current;
    if (matchmaking.grant && !closed_ && !gate_.is_closed() && matchmaking.grant->connection_generation != 0) {
        const AllocationGrant& grant = *matchmaking.grant;
        const LeftSession held{grant.session_id, grant.connection_generation};
        if (!left_session || *left_session != held)
            current = ch::Admission{grant.world_id, grant.session_id, grant.connection_generation};
    }
    channels->sync_admission(current);
}

}  // namespace vantor::host::core
