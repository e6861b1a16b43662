/*
 * Turns one JSON notification into a social::Notice, or none when a part it needs is missing or
 * malformed. read_notice takes the player id from the destination, looks up the two kind strings
 * in a fixed table and lets subject_of build the matching subject from the destination's further
 * ids. The actor and the game are extras that may stay empty without dropping the notice.
 * notice_game finds the game, and read_notice asks for it only for party invites.
 */
#include "catalog/notice.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "social/presentation.h"

namespace vantor::catalog {

namespace {

using json::Kind;
using json::Value;
using social::wire::json_id_field;

// A new row needs an entry in kKnownPairs, or it is never found, and a case in subject_of, or its
// notices are dropped.
enum class Row : std::uint8_t {
    friend_request,
    friend_accepted,
    direct_message,
    comment_reply,
    party_invite,
    party_invite_accepted,
    rival_request,
    rival_accepted,
    idea_claimed,
    idea_made,
};

struct KnownPair {
    std::string_view kind;
    std::string_view destination;
    Row row;
};

// Both strings of an entry must match. A "friend_request" whose destination is a "conversation" is
// unknown, and its notice is dropped.
constexpr std::array kKnownPairs{
    KnownPair{"friend_request", "player", Row::friend_request},
    KnownPair{"friend_accepted", "player", Row::friend_accepted},
    KnownPair{"direct_message", "conversation", Row::direct_message},
    KnownPair{"comment_reply", "comment", Row::comment_reply},
    KnownPair{"party_invite", "party_invitation", Row::party_invite},
    KnownPair{"party_invite_accepted", "party", Row::party_invite_accepted},
    KnownPair{"rival_request", "player", Row::rival_request},
    KnownPair{"rival_accepted", "player", Row::rival_accepted},
    KnownPair{"idea_claimed", "idea", Row::idea_claimed},
    KnownPair{"idea_made", "idea_game", Row::idea_made},
};

// A member of another type counts as missing. The pointer looks into the object, which must stay
// alive while it is used.
const std::string* text_member(const Value& object, std::string_view name) {
    const Value* member = object.find(name);
    return member && member->kind() == Kind::string ? &member->as_string() : nullptr;
}

// The subject of the row, with the destination's further ids; none when one
// of them is missing or no id.
std::optional<social::Subject> subject_of(Row row, std::string player, const Value& destination) {
    namespace s = social::subject;
    auto id = [&](std::string_view name) { return json_id_field(destination, name); };
    switch (row) {
    // These subjects need only the player id, which read_notice has already checked; the cases
    // further down also need ids from the destination.
    case Row::friend_request: return s::FriendRequest{std::move(player)};
    case Row::friend_accepted: return s::FriendAccepted{std::move(player)};
    case Row::direct_message: return s::DirectMessage{std::move(player)};
    case Row::rival_request: return s::RivalRequest{std::move(player)};
    case Row::rival_accepted: return s::RivalAccepted{std::move(player)};
    case Row::comment_reply: {
        auto game = id("gameId");
        auto comment = id("commentId");
        if (!game || !comment) return std::nullopt;
        return s::CommentReply{std::move(player), std::move(*game), std::move(*comment)};
    }
    case Row::party_invite: {
        auto invitation = id("invitationId");
        if (!invitation) return std::nullopt;
        return s::PartyInvite{std::move(player), std::move(*invitation)};
    }
    case Row::party_invite_accepted: {
        auto party = id("partyId");
        if (!party) return std::nullopt;
        return s::PartyInviteAccepted{std::move(player), std::move(*party)};
    }
    case Row::idea_claimed: {
        auto idea = id("ideaId");
        if (!idea) return std::nullopt;
        return s::IdeaClaimed{std::move(player), std::move(*idea)};
    }
    case Row::idea_made: {
        auto idea = id("ideaId");
        auto game = id("gameId");
        if (!idea || !game) return std::nullopt;
        return s::IdeaMade{std::move(player), std::move(*idea), std::move(*game)};
    }
    }
    // Every case above returns, so only a value outside the enumerators gets here.
    return std::nullopt;
}

}  // namespace

std::optional<social::InvitedGame> notice_game(const Value& notification, const Value& destination) {
    // Only the first reference present is tried, in this order. If "game" exists but does not
    // read, "activity" is not tried in its place, and only the destination's own ids remain.
    const Value* reference = notification.find("game");
    if (!reference) reference = destination.find("game");
    if (!reference) reference = notification.find("activity");
    if (reference) {
        if (auto game = social::presentation::read_game_ref(*reference)) return game;
    }
    // Here the destination itself is read as the reference, since it carries the game id among its
    // own members.
    if (destination.find("gameId")) return social::presentation::read_game_ref(destination);
    return std::nullopt;
}

std::optional<social::Notice> read_notice(const Value& value) {
    const Value* destination = value.find("destination");
    if (!destination) return std::nullopt;
    // Required for every kind, because each subject starts with this player.
    auto player_id = json_id_field(*destination, "playerId");
    if (!player_id) return std::nullopt;
    const auto* kind = text_member(value, "kind");
    const auto* destination_kind = text_member(*destination, "kind");
    if (!kind || !destination_kind) return std::nullopt;
    const auto known = std::ranges::find_if(
        kKnownPairs, [&](const KnownPair& p) { return p.kind == *kind && p.destination == *destination_kind; });
    if (known == kKnownPairs.end()) return std::nullopt;

    std::optional<social::Player> player;
    if (const Value* actor = value.find("actor")) {
        player = social::presentation::read_person(*actor, "playerId", std::nullopt);
        // The actor is shown only if it is the player the destination names. With actor A and
        // destination player B the notice stays, but without a person, so A's details never stand
        // beside a subject about B.
        if (player && player->id != *player_id) player.reset();
    }
    std::optional<social::InvitedGame> game;
    if (known->row == Row::party_invite) game = notice_game(value, *destination);

    auto subject = subject_of(known->row, *player_id, *destination);
    if (!subject) return std::nullopt;
    auto id = json_id_field(value, "id");
    auto created_at = social::wire::json_timestamp_field(value, "createdAt");
    if (!id || !created_at) return std::nullopt;
    // Any "readAt" other than null marks the notice as read; its content is not checked as a time.
    // A missing or null member means unread.
    const Value* read_at = value.find("readAt");
    return social::Notice{.id = std::move(*id),
                          .subject = std::move(*subject),
                          .created_at = std::move(*created_at),
                          .read = read_at != nullptr && !read_at->is_null(),
                          .player = std::move(player),
                          .game = std::move(game)};
}

}  // namespace vantor::catalog
