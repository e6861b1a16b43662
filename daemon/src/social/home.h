#pragma once

// The collectors of the social home's paged lists: each reads the "items"
// array of one page entry by entry, silently leaving out the entries that
// do not read, and keeps the rest in array order, duplicates included.

#include <string>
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

}  // namespace vantor::social::home
