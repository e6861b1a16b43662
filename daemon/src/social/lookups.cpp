/*
 * Answers small questions over records the caller already holds, without locking or sending
 * anything. The two party lookups share is_sought: the first returns a match with the members
 * after it, and the second carries on through such a rest. The two drop functions share one
 * template that needs only a player member in each entry.
 */
#include "social/lookups.h"

#include <algorithm>

#include "text/utf8.h"

namespace vantor::social {

namespace {

// A member without a display name is passed over, so a later entry with the same id can still
// match.
bool is_sought(const PartyMember& member, std::string_view player_id) {
    return member.player.id == player_id && !member.player.display_name.empty();
}

// Entry by entry, with no set built: a player blocks few.
bool is_blocked(const Player& player, std::span<const BlockedPlayer> blocked) {
    return std::any_of(blocked.begin(), blocked.end(),
                       [&](const BlockedPlayer& entry) { return entry.player.id == player.id; });
}

// Moves the kept entries forward and cuts the tail: one pass, order kept.
template <typename Entry>
void drop_blocked(std::vector<Entry>& entries, std::span<const BlockedPlayer> blocked) {
    if (blocked.empty()) return;
    auto kept = std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry& entry) { return is_blocked(entry.player, blocked); });
    entries.erase(kept, entries.end());
}

}  // namespace

std::optional<PartyMemberMatch> find_party_member(const std::optional<Party>& party, std::string_view player_id) {
    if (!party) return std::nullopt;
    const std::span<const PartyMember> members(party->members);
    auto found = std::find_if(members.begin(), members.end(),
                              [&](const PartyMember& member) { return is_sought(member, player_id); });
    if (found == members.end()) return std::nullopt;
    // The rest starts just after the match: found at index 1 of 4 members, it holds indexes 2 and
    // 3; found last, it is empty.
    return PartyMemberMatch{&found->player, members.subspan(static_cast<std::size_t>(found - members.begin()) + 1)};
}

const Player* find_party_member_in_rest(std::span<const PartyMember> rest, std::string_view player_id) {
    auto found =
        std::find_if(rest.begin(), rest.end(), [&](const PartyMember& member) { return is_sought(member, player_id); });
    return found == rest.end() ? nullptr : &found->player;
}

std::vector<std::string> friend_code_groups(std::string_view characters, std::size_t n) {
    std::vector<std::string> groups;
    if (n == 0) return groups;
    // Starting as if a group were full makes the first character open one, and no empty group is
    // left at the end: "ABCDEFG" with n of 3 gives "ABC", "DEF" and "G".
    std::size_t in_group = n;
    text::for_each_character(characters, [&](char32_t, std::string_view bytes) {
        if (in_group == n) {
            groups.emplace_back();
            in_group = 0;
        }
        groups.back() += bytes;
        ++in_group;
        return true;
    });
    return groups;
}

void drop_blocked_requests(std::vector<FriendRequest>& requests, std::span<const BlockedPlayer> blocked) {
    drop_blocked(requests, blocked);
}

void drop_blocked_conversations(std::vector<Conversation>& conversations, std::span<const BlockedPlayer> blocked) {
    drop_blocked(conversations, blocked);
}

}  // namespace vantor::social
