#include "host/player_events/build_frame.h"

#include <algorithm>

namespace vantor::player_projection {

std::expected<std::string, player_events::FrameError> build_frame(
    std::string_view player_id, std::string_view host_runtime_epoch, std::uint64_t projection_version,
    std::int64_t occurred_at_unix_msec, std::string_view type, std::optional<FramePayload> payload) {
    json::Object object;
    object.reserve(8);
    object.push_back({"v", json::Value::from_u64(1)});
    object.push_back({"type", json::Value(std::string(type))});
    object.push_back(
        {"cursor", json::Value(std::string(host_runtime_epoch) + "_" + std::to_string(projection_version))});
    object.push_back({"playerId", json::Value(std::string(player_id))});
    object.push_back({"hostRuntimeEpoch", json::Value(std::string(host_runtime_epoch))});
    object.push_back({"projectionVersion", json::Value::from_u64(projection_version)});
    object.push_back({"occurredAtUnixMsec", json::Value::from_i64(occurred_at_unix_msec)});
    if (payload) object.push_back({std::string(payload->member), std::move(payload->value)});
    // Members in ascending key order, as every written object.
    std::sort(object.begin(), object.end(), [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
    std::string text = json::to_text(json::Value(std::move(object)));
    if (auto checked = player_events::parse_frame(text); !checked) return std::unexpected(checked.error());
    return text;
}

}  // namespace vantor::player_projection
