// The sheet and person a game's party-sheet request shows, from one
// snapshot with a party, friends, a conversation and blocks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "social/sheets.h"

namespace vantor::social::presentation {
namespace {

constexpr std::string_view kOwn = "usr_me";

Player person(std::string id, std::string name) {
    Player p;
    p.id = std::move(id);
    p.display_name = std::move(name);
    return p;
}

Snapshot base() {
    Snapshot s;
    s.availability = Availability::available;
    s.player_id = std::string(kOwn);
    Friend f;
    f.player = person("usr_friend", "Friend");
    s.friends.push_back(f);
    for (const auto& [id, name] : {std::pair{"usr_blocked", "Blocked"}, std::pair{"usr_nameless", ""}}) {
        BlockedPlayer b;
        b.player = person(id, name);
        s.blocked.push_back(b);
    }
    // A conversation with a player who is blocked as well.
    for (const auto& [id, name] : {std::pair{"usr_blocked", "Blocked"}, std::pair{"usr_peer", "Peer"}}) {
        Conversation c;
        c.player = person(id, name);
        s.conversations.push_back(c);
    }
    return s;
}

Party party(std::uint32_t members, std::uint32_t limit, bool locked) {
    Party p;
    p.id = "pt_1";
    p.leader_id = std::string(kOwn);
    p.member_limit = limit;
    p.version = 1;
    p.locked = locked;
    for (std::uint32_t i = 0; i < members; ++i) {
        PartyMember m;
        m.player = person("usr_" + std::to_string(i), "M");
        p.members.push_back(m);
    }
    return p;
}

TEST(PresentedView, InviteFriendsOpensTheRoomOnlyForAFullOrLockedParty) {
    struct Case {
        const char* name;
        std::optional<Party> party;
        Sheet sheet;
    } cases[] = {
        {"no party", std::nullopt, Sheet::invite_friends}, {"room left", party(1, 2, false), Sheet::invite_friends},
        {"full", party(2, 2, false), Sheet::room},         {"over full", party(3, 2, false), Sheet::room},
        {"locked", party(1, 8, true), Sheet::room},
    };
    for (const auto& c : cases) {
        Snapshot s = base();
        s.party = c.party;
        EXPECT_EQ(build_presented_view(s, kOwn, {Sheet::invite_friends, std::nullopt}),
                  (PresentedView{c.sheet, std::nullopt}))
            << c.name;
    }
}

TEST(PresentedView, ProfileAndChatShowOnlyWhomTheyMay) {
    const Snapshot s = base();
    struct Case {
        Sheet sheet;
        std::optional<std::string> user;
        std::optional<Player> shown;
    } cases[] = {
        {Sheet::profile, std::string(kOwn), std::nullopt},
        {Sheet::profile, "usr_friend", person("usr_friend", "Friend")},
        // A blocked player's profile still shows the blocked entry's person.
        {Sheet::profile, "usr_blocked", person("usr_blocked", "Blocked")},
        {Sheet::profile, "usr_nameless", std::nullopt},
        // Not in the snapshot: the sheet opens without a person.
        {Sheet::profile, "usr_stranger", std::nullopt},
        // An id too long for the string's own buffer is read where it is kept.
        {Sheet::profile, "usr_" + std::string(60, 'x'), std::nullopt},
        {Sheet::chat, std::string(kOwn), std::nullopt},
        {Sheet::chat, "usr_friend", person("usr_friend", "Friend")},
        {Sheet::chat, "usr_peer", person("usr_peer", "Peer")},
        // Blocked, though a conversation with them exists.
        {Sheet::chat, "usr_blocked", std::nullopt},
        {Sheet::chat, "usr_stranger", std::nullopt},
        {Sheet::room, "usr_friend", std::nullopt},
        {Sheet::friends, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_presented_view(s, kOwn, {c.sheet, c.user}), (PresentedView{c.sheet, c.shown}))
            << static_cast<int>(c.sheet) << " " << c.user.value_or("-");
    }
}

}  // namespace
}  // namespace vantor::social::presentation
