#include "social/home.h"

#include "social/presentation.h"

namespace vantor::social::home {

using json::Array;
using json::Value;

namespace {

// Entries that do not read are left out without a word; the rest keep
// their order.
template <typename T, typename Read>
std::vector<T> collect(const Array& items, Read read) {
    std::vector<T> out;
    out.reserve(items.size());
    for (const Value& item : items) {
        if (auto record = read(item)) out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace

std::vector<Friend> collect_friends(const Array& items) { return collect<Friend>(items, presentation::read_friend); }

std::vector<FriendRequest> collect_friend_requests(const Array& items, Direction direction) {
    return collect<FriendRequest>(items, [direction](const Value& item) -> std::optional<FriendRequest> {
        auto player = presentation::read_person(item, "playerId", std::nullopt);
        if (!player) return std::nullopt;
        return FriendRequest{.player = std::move(*player),
                             .direction = direction,
                             .updated_at = wire::json_timestamp_field(item, "updatedAt")};
    });
}

std::vector<BlockedPlayer> collect_blocked(const Array& items) {
    return collect<BlockedPlayer>(items, [](const Value& item) -> std::optional<BlockedPlayer> {
        auto player = presentation::read_person(item, "playerId", "Player");
        if (!player) return std::nullopt;
        return BlockedPlayer{.player = std::move(*player), .blocked_at = wire::json_timestamp_field(item, "createdAt")};
    });
}

std::vector<Invitation> collect_party_invitations(const Array& items) {
    return collect<Invitation>(items, presentation::read_party_invitation);
}

std::vector<Conversation> collect_conversations(const Array& items) {
    return collect<Conversation>(items, messages::read_conversation);
}

QueryList direction_query(Direction direction) {
    return {{"direction", direction == Direction::incoming ? "incoming" : "outgoing"}};
}

}  // namespace vantor::social::home
