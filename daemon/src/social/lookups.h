#pragma once

// Small rules of the social service over records it already holds: the
// party member a person lookup ends on, how a friend code is cut into
// groups, and the entries that a blocked player removes from its lists.
// Every text comparison is of whole texts, byte for byte: no case folding.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "social/records.h"

namespace vantor::social {

struct PartyMemberMatch {
    const Player* player = nullptr;     // the member's person
    std::span<const PartyMember> rest;  // the members after it
};

// The first member of the party whose id is `player_id` and whose display
// name is not empty; none without a party or such a member.
std::optional<PartyMemberMatch> find_party_member(const std::optional<Party>& party, std::string_view player_id);
// The match points into the party: a temporary one would leave it dangling.
std::optional<PartyMemberMatch> find_party_member(const std::optional<Party>&& party, std::string_view) = delete;
// The same test over a remaining run of members; null when none matches.
const Player* find_party_member_in_rest(std::span<const PartyMember> rest, std::string_view player_id);

// The text cut into consecutive groups of `n` characters (whole UTF-8
// characters; an ill-formed sequence counts as one), the last holding what
// remains. Empty text, or n of 0, gives no groups.
std::vector<std::string> friend_code_groups(std::string_view characters, std::size_t n);

// Remove, in one pass and keeping the order, the entries whose person is
// one of the blocked players. An empty blocked list changes nothing.
void drop_blocked_requests(std::vector<FriendRequest>& requests, std::span<const BlockedPlayer> blocked);
void drop_blocked_conversations(std::vector<Conversation>& conversations, std::span<const BlockedPlayer> blocked);

}  // namespace vantor::social
