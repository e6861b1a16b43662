#include "social/party_rules.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "social/presentation.h"

namespace vantor::social::parties {

namespace {

constexpr std::size_t kTextLimit = 4000;

// The first `limit` code points of UTF-8 text.
std::string first_chars(std::string_view utf8, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (chars == limit) return std::string(utf8.substr(0, i));
        ++chars;
    }
    return std::string(utf8);
}

std::optional<std::int64_t> positive_i64(const json::Value& object, std::string_view name) {
    const json::Value* member = object.find(name);
    if (!member || member->kind() != json::Kind::number) return std::nullopt;
    const auto& number = member->as_number();
    if (number.cls != json::NumberClass::unsigned_integer || number.u == 0 ||
        number.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(number.u);
}

}  // namespace

std::optional<ChannelMessage> read_channel_message(const json::Value& object,
                                                   std::optional<std::string_view> fallback_text) {
    if (object.kind() != json::Kind::object) return std::nullopt;
    std::optional<std::string_view> text = fallback_text;
    if (const json::Value* member = object.find("text"); member && member->kind() == json::Kind::string)
        text = member->as_string();
    if (!text || text->empty()) return std::nullopt;
    const json::Value* author = object.find("authorKind");
    const bool by_player = author && author->kind() == json::Kind::string && author->as_string() == "player";
    auto id = wire::json_id_field(object, "id");
    auto conversation_id = wire::json_id_field(object, "conversationId");
    auto sequence = positive_i64(object, "sequence");
    if (!id || !conversation_id || !sequence) return std::nullopt;
    return ChannelMessage{.id = std::move(*id),
                          .conversation_id = std::move(*conversation_id),
                          .sequence = *sequence,
                          .player_id = by_player ? wire::json_id_field(object, "playerId") : std::nullopt,
                          .text = first_chars(*text, kTextLimit),
                          .created_at = wire::json_timestamp_field(object, "createdAt"),
                          .expires_at = wire::json_timestamp_field(object, "expiresAt")};
}

bool replaces(const std::optional<Party>& published, const std::optional<Party>& next) {
    if (!next || !published) return true;
    return published->id != next->id || next->version >= published->version;
}

std::vector<ChannelMessage> order_chat(std::vector<ChannelMessage> messages, const std::string& conversation_id) {
    std::erase_if(messages, [&](const ChannelMessage& m) { return m.conversation_id != conversation_id; });
    std::ranges::stable_sort(messages, {}, &ChannelMessage::sequence);
    auto repeated = std::ranges::unique(messages, {}, &ChannelMessage::id);
    messages.erase(repeated.begin(), repeated.end());
    return messages;
}

}  // namespace vantor::social::parties
