/*
 * Checks how a notification's JSON becomes a Notice: its kind and its destination's kind must form
 * a known pair, and the pair decides the type of the subject and which ids it needs. A fault in
 * these, in the notice's own id or in its date refuses the whole notice. The actor and the game
 * are extras that are left out when they don't fit, while the notice is kept.
 */
#include "catalog/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::catalog {
namespace {

std::optional<social::Notice> read(std::string_view text) { return read_notice(*json::parse_tree(text)); }

// destination is a run of fields without braces, because playerId is already written before it.
// extra lands outside the destination, at the top level, and must start with a comma when it is
// not empty.
std::string notice(std::string_view kind, std::string_view destination, std::string_view extra = "") {
    return R"({"id":"n_1","createdAt":"2025-03-01T10:00:00Z","kind":")" + std::string(kind) +
           R"(","destination":{"playerId":"p_1",)" + std::string(destination) + "}" + std::string(extra) + "}";
}

TEST(Notice, EveryKnownPairAndItsSubject) {
    namespace s = social::subject;
    // The player's id comes first in every subject, followed by the ids that the kind calls for.
    // Some rows carry a gameId but no title, and the loop expects no game for them.
    const std::vector<std::pair<std::string, social::Subject>> rows = {
        {notice("friend_request", R"("kind":"player")"), s::FriendRequest{"p_1"}},
        {notice("friend_accepted", R"("kind":"player")"), s::FriendAccepted{"p_1"}},
        {notice("direct_message", R"("kind":"conversation")"), s::DirectMessage{"p_1"}},
        {notice("comment_reply", R"("kind":"comment","gameId":"g_1","commentId":"c_1")"),
         s::CommentReply{"p_1", "g_1", "c_1"}},
        {notice("party_invite", R"("kind":"party_invitation","invitationId":"i_1")"), s::PartyInvite{"p_1", "i_1"}},
        {notice("party_invite_accepted", R"("kind":"party","partyId":"y_1")"), s::PartyInviteAccepted{"p_1", "y_1"}},
        {notice("rival_request", R"("kind":"player")"), s::RivalRequest{"p_1"}},
        {notice("rival_accepted", R"("kind":"player")"), s::RivalAccepted{"p_1"}},
        {notice("idea_claimed", R"("kind":"idea","ideaId":"d_1")"), s::IdeaClaimed{"p_1", "d_1"}},
        {notice("idea_made", R"("kind":"idea_game","ideaId":"d_1","gameId":"g_1")"), s::IdeaMade{"p_1", "d_1", "g_1"}},
    };
    for (const auto& [text, subject] : rows) {
        auto got = read(text);
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(got->subject, subject) << text;
        EXPECT_EQ(got->id, "n_1");
        EXPECT_EQ(got->created_at, "2025-03-01T10:00:00Z");
        EXPECT_FALSE(got->read);
        EXPECT_EQ(got->game, std::nullopt) << text;
    }
}

TEST(Notice, Refusals) {
    // Each text breaks one thing, in order: a pair that doesn't match, an unknown kind, a capital,
    // a missing commentId, a slash in an id, a colon in playerId, no destination, an id of dots
    // only, a day that February lacks, and a kind that is a number. The colon shows that these ids
    // are stricter than is_valid_id, which takes one.
    const std::vector<std::string> refused = {
        notice("friend_request", R"("kind":"conversation")"),
        notice("friend_poke", R"("kind":"player")"),
        notice("Friend_request", R"("kind":"player")"),
        notice("comment_reply", R"("kind":"comment","gameId":"g_1")"),
        notice("idea_made", R"("kind":"idea_game","ideaId":"d_1","gameId":"g/1")"),
        R"({"id":"n_1","createdAt":"2025-03-01T10:00:00Z","kind":"friend_request","destination":{"playerId":"p:1","kind":"player"}})",
        R"({"id":"n_1","createdAt":"2025-03-01T10:00:00Z","kind":"friend_request"})",
        R"({"id":"...","createdAt":"2025-03-01T10:00:00Z","kind":"friend_request","destination":{"playerId":"p_1","kind":"player"}})",
        R"({"id":"n_1","createdAt":"2025-02-30T10:00:00Z","kind":"friend_request","destination":{"playerId":"p_1","kind":"player"}})",
        R"({"id":"n_1","createdAt":"2025-03-01T10:00:00Z","kind":7,"destination":{"playerId":"p_1","kind":"player"}})",
    };
    for (const auto& text : refused) EXPECT_EQ(read(text), std::nullopt) << text;
}

TEST(Notice, ActorGameAndReadMark) {
    auto other =
        read(notice("friend_request", R"("kind":"player")", R"(,"actor":{"playerId":"p_2","displayName":"Zed"})"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->player, std::nullopt) << "an actor who is not the destination's player is dropped";
    auto same =
        read(notice("friend_request", R"("kind":"player")", R"(,"actor":{"playerId":"p_1","displayName":"Ada"})"));
    ASSERT_TRUE(same && same->player);
    EXPECT_EQ(same->player->display_name, "Ada");

    // The destination yields a game here because it has both gameId and gameTitle. In the next
    // notice it has no title, and the activity's id and title are used instead.
    auto from_destination = read(
        notice("party_invite", R"("kind":"party_invitation","invitationId":"i_1","gameId":"g_9","gameTitle":"Nine")"));
    ASSERT_TRUE(from_destination && from_destination->game);
    EXPECT_EQ(from_destination->game->id, "g_9");
    EXPECT_EQ(from_destination->game->title, "Nine");
    auto from_notification =
        read(notice("party_invite", R"("kind":"party_invitation","invitationId":"i_1","gameId":"g_9")",
                    R"(,"activity":{"id":"g_3","title":"Three"})"));
    ASSERT_TRUE(from_notification && from_notification->game);
    EXPECT_EQ(from_notification->game->id, "g_3");
    // A game without a title is dropped, yet the notice still reads, since its subject takes the
    // gameId from the destination.
    auto made =
        read(notice("idea_made", R"("kind":"idea_game","ideaId":"d_1","gameId":"g_1")", R"(,"game":{"id":"g_1"})"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->game, std::nullopt);

    // Any readAt other than null marks the notice as read, whatever its type, so even false gives
    // true.
    const std::vector<std::pair<std::string, bool>> marks = {{"", false},
                                                             {R"(,"readAt":null)", false},
                                                             {R"(,"readAt":"2025-03-02T00:00:00Z")", true},
                                                             {R"(,"readAt":false)", true}};
    for (const auto& [extra, is_read] : marks) {
        auto got = read(notice("friend_request", R"("kind":"player")", extra));
        ASSERT_TRUE(got) << extra;
        EXPECT_EQ(got->read, is_read) << extra;
    }
}

}  // namespace
}  // namespace vantor::catalog
