#pragma once

// The collectors of the social home's paged lists: each reads the "items"
// array of one page entry by entry, silently leaving out the entries that
// do not read, and keeps the rest in array order, duplicates included.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "social/records.h"

namespace vantor::social::home {

using QueryList = std::vector<std::pair<std::string, std::string>>;

std::vector<Friend> collect_friends(const json::Array& items);
// The direction is the list's, not the entry's.
std::vector<FriendRequest> collect_friend_requests(const json::Array& items, Direction direction);
std::vector<BlockedPlayer> collect_blocked(const json::Array& items);
std::vector<Invitation> collect_party_invitations(const json::Array& items);
std::vector<Conversation> collect_conversations(const json::Array& items);

// The query pair that picks one side of a two-sided list.
QueryList direction_query(Direction direction);

// ---- The home answer's own members.

inline constexpr std::size_t kHomeBodyLimit = 1'048'576;
// The embedded page is the first of ten.
inline constexpr std::size_t kMaxFetchedPages = 9;
inline constexpr std::array<const char*, 7> kListPointers = {
    "/friends",      "/friendRequests/incoming",   "/friendRequests/outgoing",
    "/blocks",       "/partyInvitations/incoming", "/partyInvitations/outgoing",
    "/conversations"};

struct RevisionCursor {
    std::uint64_t revision = 0;
    std::string cursor{};
    bool operator==(const RevisionCursor&) const = default;
};

struct HomeAnswer {
    RevisionCursor messaging{};
    PresenceSettings presence_settings{};
    std::optional<Party> party{};  // null or unread: none
    std::uint32_t messages_unread = 0;
    std::uint32_t inbox_unread = 0;
};

// RFC 6901, for pointers without escapes.
const json::Value* at_pointer(const json::Value& root, std::string_view pointer);
std::optional<RevisionCursor> read_revision_cursor(const json::Value& value);
// The home answer's own members, checked in order; the first broken rule
// is invalid_response.
std::expected<HomeAnswer, Problem> read_home_answer(const json::Value& answer);

}  // namespace vantor::social::home
