/*
 * Compares two records by the first key that differs, and falls back to the id when the earlier
 * keys tie. Presence, name and time each have a helper at the top, and the public comparisons only
 * choose which fields go to which helper. None of them keeps state.
 */
#include "social/orders.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <optional>

namespace vantor::social {

namespace {

// Missing presence and offline share rank 2, so the name, not the lack of presence, decides
// between such friends.
int presence_rank(const std::optional<Presence>& presence) {
    if (!presence) return 2;
    switch (presence->state) {
    case PresenceState::playing: return 0;
    case PresenceState::online: return 1;
    case PresenceState::offline: break;
    }
    return 2;
}

// std::string compares as unsigned bytes (char_traits<char>::compare).
bool by_name_then_id(const Player& a, const Player& b) {
    const std::string left = lower_case(a.display_name);
    const std::string right = lower_case(b.display_name);
    if (left != right) return left < right;
    return a.id < b.id;
}

// Times compare as text, never as dates: "b" comes before "a" because the greater text is the more
// recent. Two records without a time go straight to the ids, where the smaller comes first.
bool recent_first(const std::optional<std::string>& a_time, std::string_view a_id,
                  const std::optional<std::string>& b_time, std::string_view b_id) {
    if (a_time.has_value() != b_time.has_value()) return a_time.has_value();
    if (a_time && *a_time != *b_time) return *a_time > *b_time;
    return a_id < b_id;
}

}  // namespace

std::string lower_case(std::string_view utf8) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool friend_order(const Friend& a, const Friend& b) {
    const int left = presence_rank(a.presence), right = presence_rank(b.presence);
    if (left != right) return left < right;
    return by_name_then_id(a.player, b.player);
}

bool rival_name_order(const Rival& a, const Rival& b) { return by_name_then_id(a.player, b.player); }

bool friend_request_order(const FriendRequest& a, const FriendRequest& b) {
    return recent_first(a.updated_at, a.player.id, b.updated_at, b.player.id);
}

bool rival_request_order(const Rival& a, const Rival& b) {
    return recent_first(a.updated_at, a.player.id, b.updated_at, b.player.id);
}

bool party_invitation_order(const Invitation& a, const Invitation& b) {
    return recent_first(a.created_at, a.id, b.created_at, b.id);
}

}  // namespace vantor::social
