/*
 * Writes the frame text by hand into one string, slipping the payload member in among the header
 * keys, then gives the text to player_events::parse_frame and returns it only if that reader
 * accepts it. The size of the last text is kept per thread to size the next buffer.
 */
#include "host/player_events/build_frame.h"

#include "json/writer.h"

namespace vantor::player_projection {

std::expected<std::string, player_events::FrameError> build_frame(
    std::string_view player_id, std::string_view host_runtime_epoch, std::uint64_t projection_version,
    std::int64_t occurred_at_unix_msec, std::string_view type, std::optional<FramePayload> payload) {
    // Written straight out with every key in ascending byte order: the header's
    // keys are fixed, and the payload's member takes its place among them.
    // The payload's own objects keep the order they arrived in (a tree).
    static thread_local std::size_t last_size = 0;
    std::string text;
    text.reserve(last_size + 64);
    bool first = true;
    // Runs once per header key, in ascending order. A pending payload whose name sorts before the
    // key goes out first, and the reset keeps it from being written twice. "join" lands ahead of
    // "occurredAtUnixMsec"; "channel" sorts before "cursor" and so takes the opening brace.
    auto key = [&](std::string_view name) {
        if (payload && payload->member < name) {
            text.push_back(first ? '{' : ',');
            first = false;
            json::write_string(text, payload->member);
            text.push_back(':');
            json::write_value(text, payload->value);
            payload.reset();
        }
        text.push_back(first ? '{' : ',');
        first = false;
        json::write_string(text, name);
        text.push_back(':');
    };
    key("cursor");
    std::string cursor(host_runtime_epoch);
    cursor.push_back('_');
    cursor += std::to_string(projection_version);
    json::write_string(text, cursor);
    key("hostRuntimeEpoch");
    json::write_string(text, host_runtime_epoch);
    key("occurredAtUnixMsec");
    json::write_i64(text, occurred_at_unix_msec);
    key("playerId");
    json::write_string(text, player_id);
    key("projectionVersion");
    json::write_u64(text, projection_version);
    key("type");
    json::write_string(text, type);
    key("v");
    text.push_back('1');
    // Still pending only when the member's name does not sort below "v".
    if (payload) {
        text.push_back(',');
        json::write_string(text, payload->member);
        text.push_back(':');
        json::write_value(text, payload->value);
    }
    text.push_back('}');
    last_size = text.size();
    // An error here, such as Invalid for a projection version of 0, drops the text.
    if (auto checked = player_events::parse_frame(text); !checked) return std::unexpected(checked.error());
    return text;
}

}  // namespace vantor::player_projection
