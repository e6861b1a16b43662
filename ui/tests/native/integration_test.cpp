// System notifications: finished installs and new messages and invitations,
// each announced once, on snapshot fixtures.

#include <gtest/gtest.h>

#include "native/integration/integration.h"
#include "social/records.h"

namespace vantor::ui::integration {
namespace {

using Shown = std::vector<std::pair<std::string, std::string>>;

// Leaving out `release` gives the public version of a game. With one, the item shares the game id
// but counts as a different item.
library::Item item(std::string game, library::Status status, bool installed,
                   std::optional<std::string> release = std::nullopt) {
    library::Item out;
    out.game_id = std::move(game);
    out.private_release_id = std::move(release);
    // Built from out.game_id because `game` has been moved from by now. The item `g1` gets the
    // title `Star g1`, which the expected announcements repeat.
    out.title = "Star " + out.game_id;
    out.status = status;
    out.installed = installed;
    return out;
}

// A player of nullopt is the signed-out library.
library::Snapshot library_of(std::optional<std::string> player, bool notifications, std::vector<library::Item> items) {
    library::Snapshot out;
    out.player_id = std::move(player);
    out.preferences.notifications = notifications;
    out.items = std::move(items);
    return out;
}

// An announcement needs the same signed-in player in both snapshots, notifications on, and an item
// that was there before without being installed and is installed now. The rows take these
// conditions away one at a time.
TEST(Integration, FinishedInstallsAreAnnouncedOnce) {
    using library::Status;
    const auto busy = item("g1", Status::verifying, false);
    const auto done = item("g1", Status::complete, true);
    // In the row with notifications off, the setting is on in the first snapshot and off in the
    // second, so the newer one decides. In the row for another item, the installed `r1` must not
    // make the unfinished public `g1` look finished.
    struct Case {
        std::string name;
        library::Snapshot before, after;
        Shown expected;
    } cases[] = {
        {"install finished",
         library_of("p", true, {busy}),
         library_of("p", true, {done}),
         {{"Star g1 is ready to play", "Open Vantor Games to play."}}},
        {"notifications off", library_of("p", true, {busy}), library_of("p", false, {done}), {}},
        {"another player", library_of("p", true, {busy}), library_of("q", true, {done}), {}},
        {"no player", library_of(std::nullopt, true, {busy}), library_of(std::nullopt, true, {done}), {}},
        {"already installed", library_of("p", true, {done}), library_of("p", true, {done}), {}},
        {"private version is another item",
         library_of("p", true, {busy, item("g1", Status::complete, true, "r1")}),
         library_of("p", true, {item("g1", Status::verifying, false), item("g1", Status::complete, true, "r1")}),
         {}},
        {"private version finished",
         library_of("p", true, {item("g1", Status::downloading, false, "r1")}),
         library_of("p", true, {item("g1", Status::complete, true, "r1")}),
         {{"Star g1 is ready to play", "Open Vantor Games to play."}}},
        {"queued then complete, the steps between unseen",
         library_of("p", true, {item("g1", Status::queued, false)}),
         library_of("p", true, {done}),
         {{"Star g1 is ready to play", "Open Vantor Games to play."}}},
        {"not in the library before", library_of("p", true, {}), library_of("p", true, {done}), {}},
    };
    for (const auto& c : cases) {
        // A fresh state for each row, or the last snapshot of one row would become the reference
        // for the next.
        Integration state;
        Shown shown;
        const Notify notify = [&](std::string_view title, std::string_view body) { shown.emplace_back(title, body); };
        // With no reference yet there is nothing to compare, so even an item that is already
        // installed stays silent.
        state.note_library(c.before, notify);
        EXPECT_TRUE(shown.empty()) << c.name << ": the first snapshot is only the reference";
        state.note_library(c.after, notify);
        EXPECT_EQ(shown, c.expected) << c.name;
        // The same snapshot again. The list is not cleared in between, so being equal to the same
        // expected value proves that nothing was added.
        state.note_library(c.after, notify);
        EXPECT_EQ(shown, c.expected) << c.name << ": announced once";
    }
}

// The defaults describe an unread notice from Ada without a game. Passing nullopt as the name
// leaves the player out, which is how the wording for an unknown sender is reached.
social::Notice notice(std::string id, social::Subject subject, std::optional<std::string> name = "Ada",
                      std::optional<std::string> game = std::nullopt, bool read = false) {
    social::Notice out;
    out.id = std::move(id);
    out.subject = std::move(subject);
    out.read = read;
    if (name) out.player = social::Player{"u1", *name, std::nullopt};
    if (game) out.game = social::InvitedGame{"g", *game};
    return out;
}

TEST(Integration, SocialNoticesAreNewUnreadMessagesAndInvitations) {
    // One state runs through the whole test, so every step depends on the ids recorded by those
    // before it.
    NoticeState state;
    const std::vector<social::Notice> first{notice("1", social::subject::DirectMessage{"u1"}),
                                            notice("2", social::subject::PartyInvite{"u1", "i"}),
                                            notice("3", social::subject::PartyInvite{"u1", "j"})};
    // Otherwise a player signing in would be told about the whole old inbox at once.
    EXPECT_TRUE(social_notices(state, "p", first, false).empty()) << "the first batch of a player is recorded only";

    auto later = first;
    // Notices 4 to 8 join the three already recorded. 4 names both player and game, while 5 and 6
    // have no player and fall back to `A player`. 7 is a friend request and 8 is already read, so
    // neither gives a line.
    later.push_back(notice("4", social::subject::PartyInvite{"u1", "k"}, "Ada", "Star Race"));
    later.push_back(notice("5", social::subject::PartyInvite{"u1", "l"}, std::nullopt));
    later.push_back(notice("6", social::subject::DirectMessage{"u1"}, std::nullopt));
    later.push_back(notice("7", social::subject::FriendRequest{"u1"}));
    later.push_back(notice("8", social::subject::DirectMessage{"u1"}, "Bo", std::nullopt, true));
    // The lines come in the order of the list, and 1 to 3 are absent although they are still
    // unread.
    EXPECT_EQ(social_notices(state, "p", later, false),
              (std::vector<std::string>{"Ada invited you to play Star Race", "A player invited you to their party",
                                        "A player sent you a message"}));
    EXPECT_TRUE(social_notices(state, "p", later, false).empty()) << "each once";

    later.push_back(notice("9", social::subject::DirectMessage{"u1"}));
    // The last argument says that the window is focused. Notice 9 is still marked as seen, so
    // losing the focus later does not bring up something the player could already read.
    EXPECT_TRUE(social_notices(state, "p", later, true).empty()) << "focused: recorded, not shown";
    EXPECT_TRUE(social_notices(state, "p", later, false).empty()) << "and never later";

    later.push_back(notice("10", social::subject::DirectMessage{"u1"}));
    // Notice 10 has not been seen by anyone, yet it stays silent for `q`: the change of player
    // makes this list a first batch again.
    EXPECT_TRUE(social_notices(state, "q", later, false).empty()) << "another player starts recording anew";
}

TEST(Integration, AnUnchangedInboxAsksNothing) {
    Integration state;
    social::Snapshot snapshot;
    snapshot.player_id = "p";
    snapshot.inbox_unread = 3;
    snapshot.inbox_revision = 7;
    // True means that the inbox should be asked for. Repeating the same snapshot gives false.
    EXPECT_TRUE(state.note_social(snapshot));
    EXPECT_FALSE(state.note_social(snapshot));
    // Only the revision moves and the unread count stays at 3, so the count alone does not decide.
    snapshot.inbox_revision = 8;
    EXPECT_TRUE(state.note_social(snapshot));

    int fetched = 0;
    Shown shown;
    const Notify notify = [&](std::string_view title, std::string_view body) { shown.emplace_back(title, body); };
    // The fetch number becomes the notice's id, so every fetch brings one notice that has not been
    // seen: `1`, then `2`.
    Integration::SocialSource source{[&](const std::string&) {
                                         ++fetched;
                                         return std::optional<std::vector<social::Notice>>(
                                             {notice(std::to_string(fetched), social::subject::DirectMessage{"u"})});
                                     },
                                     [] { return false; }};
    // Gives the state a snapshot of the same player with notifications on before the social calls.
    state.note_library(library_of("p", true, {}), notify);
    state.notify_social("p", source, notify);  // first batch: recorded
    // The second fetch brings `2`, which is not in the recorded batch, and that is the one
    // announcement expected below.
    state.notify_social("p", source, notify);
    EXPECT_EQ(shown, (Shown{{"Ada sent you a message", "Open Vantor Games to answer."}}));
    // Without a player the source is not called at all, which is why the count stays at 2.
    state.notify_social(std::nullopt, source, notify);
    EXPECT_EQ(fetched, 2) << "signed out: nothing asked";
}

}  // namespace
}  // namespace vantor::ui::integration
