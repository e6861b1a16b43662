// The web-game state's own rules as tables: where a game window may go, the
// labels it gets, the daemon's launch as the play command takes it, and what
// account snapshots and resets do to the map and its status.

#include <gtest/gtest.h>

#include <limits>

#include "auth/records.h"
#include "json/value.h"
#include "native/web_game/games.h"
#include "web_game/records.h"

namespace vantor::ui::web_game {
namespace {

// Tests the web-game rules without opening a window: the functions work on plain values and on a
// Games record the caller holds. follow_account sets the player and revision of that record,
// window_label then hands out numbered labels for that player, and a change of account or take_all
// empties the map and returns the labels it held. Navigation and launch addresses are judged from
// their parsed form. The last test checks that window_options joins the launch, the label and the
// navigation rule into one set of window settings.
TEST(WebGameNavigation, SameOriginNoCredentialsAndAPathUnderTheLaunchs) {
    // Parsing evens out spelling first: host ABC with port 443 becomes abc with the default port
    // and passes, while 8443 stays and fails. /g/abc/../other/ becomes /g/other/, which no longer
    // starts with /g/abc/. The target /g/abc fails because it lacks the slash that the launch path
    // ends with.
    const struct {
        std::string_view launch, target;
        bool allowed;
    } cases[] = {
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games/g/abc/", true},
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games/g/abc/level/2?x=1#top", true},
        {"https://abc.play.vantor.games/g/abc/", "https://ABC.play.vantor.games:443/g/abc/", true},
        {"https://abc.play.vantor.games/g/abc/", "https://other.play.vantor.games/g/abc/", false},
        {"https://abc.play.vantor.games/g/abc/", "http://abc.play.vantor.games/g/abc/", false},
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games:8443/g/abc/", false},
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games/g/abd/", false},
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games/g/abc", false},
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games/", false},
        // Without a trailing slash, longer paths that begin with it pass too.
        {"https://abc.play.vantor.games/g/abc", "https://abc.play.vantor.games/g/abcdef", true},
        {"https://abc.play.vantor.games/g/abc", "https://abc.play.vantor.games/g/abc/x", true},
        // Compared as the parser writes them, byte for byte.
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games/g/abc/../other/", false},
        {"https://abc.play.vantor.games/g/abc/", "https://abc.play.vantor.games/g/ABC/", false},
        {"https://abc.play.vantor.games/g/abc/", "https://user@abc.play.vantor.games/g/abc/", false},
        {"https://abc.play.vantor.games/g/abc/", "https://:pw@abc.play.vantor.games/g/abc/", false},
        {"https://abc.play.vantor.games/g/abc/", "https://u:pw@abc.play.vantor.games/g/abc/", false},
        // Opaque origins match nothing, not even themselves.
        {"data:text/html,x", "data:text/html,x", false},
        {"https://abc.play.vantor.games/g/abc/", "about:blank", false},
        {"https://abc.play.vantor.games/g/abc/", "javascript:alert(1)", false},
        {"https://abc.play.vantor.games/g/abc/", "blob:https://abc.play.vantor.games/1", false},
        {"https://abc.play.vantor.games/g/abc/", "", false},
        {"not a url", "https://abc.play.vantor.games/g/abc/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(on_navigation(c.launch, c.target), c.allowed) << c.launch << " -> " << c.target;
}

TEST(WebGameLaunch, IdsMustMatchAndTheAddressBeHttpsWithAHostAndNoCredentials) {
    const struct {
        std::string_view player, game, url;
        // nullopt means the launch may be used; otherwise this is the error code. An IP address
        // and a port of its own are fine as long as the scheme is https.
        std::optional<std::string_view> problem;
    } cases[] = {
        {"p", "g", "https://g.play.vantor.games/g/g/", std::nullopt},
        {"p", "g", "https://127.0.0.1:8443/g/g/", std::nullopt},
        {"q", "g", "https://g.play.vantor.games/g/g/", "unavailable"},
        {"p", "h", "https://g.play.vantor.games/g/g/", "unavailable"},
        // The ids are judged before the address.
        {"q", "g", "not a url", "unavailable"},
        {"p", "g", "not a url", "invalid_response"},
        {"p", "g", "/g/g/", "invalid_response"},
        {"p", "g", "http://g.play.vantor.games/g/g/", "invalid_response"},
        {"p", "g", "file:///etc/passwd", "invalid_response"},
        {"p", "g", "javascript:alert(1)", "invalid_response"},
        {"p", "g", "data:text/html,<p>x", "invalid_response"},
        {"p", "g", "https://user:pw@g.play.vantor.games/g/g/", "invalid_response"},
        {"p", "g", "https://user@g.play.vantor.games/", "invalid_response"},
    };
    for (const auto& c : cases) {
        ::vantor::web_game::Launch launch{"p", "g", "Game", std::string(c.url)};
        EXPECT_EQ(launch_problem(launch, c.player, c.game), c.problem) << c.player << " " << c.game << " " << c.url;
    }
}

// Only the id, the revision and the status matter to these tests; the two names are filler.
auth::Account signed_in(std::string player, std::uint64_t revision) {
    auth::Account account;
    account.revision = revision;
    account.status = auth::AccountStatus::signed_in;
    account.player = auth::account::Player{std::move(player), "Name", "handle"};
    return account;
}

// Compared as JSON text, so the member names, the nulls and the order of the games are checked
// along with the values.
std::string status_text(const Games& games) { return json::to_text(status(games)); }

TEST(WebGameLabels, NumbersGrowForTheSignedInPlayerOnly) {
    Games games;
    EXPECT_FALSE(window_label(games, "p", "a")) << "nobody signed in";
    // The returned list holds labels of windows to close; at the first sign-in there are none.
    EXPECT_TRUE(follow_account(games, signed_in("p", 1)).empty());
    auto first = window_label(games, "p", "b");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->label, "web-game-1");
    EXPECT_TRUE(first->is_new);
    auto again = window_label(games, "p", "b");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->label, "web-game-1");
    // is_new tells the caller whether a window has to be created or one is already registered
    // under this label.
    EXPECT_FALSE(again->is_new);
    auto second = window_label(games, "p", "a");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->label, "web-game-2");
    EXPECT_FALSE(window_label(games, "q", "c")) << "another player";
    // Neither the repeated request for b nor the refused ones used up a number.
    EXPECT_EQ(games.counter, 2u);

    // All three must fit together: the signed-in player, the game and the label that game holds
    // now.
    EXPECT_TRUE(is_registered(games, "p", "b", "web-game-1"));
    EXPECT_FALSE(is_registered(games, "p", "b", "web-game-2"));
    EXPECT_FALSE(is_registered(games, "q", "b", "web-game-1"));
    // Listed in game-id order.
    EXPECT_EQ(status_text(games),
              R"({"playerId":"p","accountRevision":1,"games":[{"gameId":"a","windowId":"web-game-2"},)"
              R"({"gameId":"b","windowId":"web-game-1"}]})");

    // Closed and opened again: a new number.
    forget_label(games, "web-game-1");
    EXPECT_FALSE(is_registered(games, "p", "b", "web-game-1"));
    // Number 1 is free again but not reused, so an old label never comes to mean a newer window.
    EXPECT_EQ(window_label(games, "p", "b")->label, "web-game-3");

    // A spent counter gives no label, but an open game keeps its own.
    games.counter = std::numeric_limits<std::uint64_t>::max() - 1;
    // One below the maximum leaves a single number, the maximum itself.
    EXPECT_EQ(window_label(games, "p", "c")->label, "web-game-18446744073709551615");
    // Counting on from the maximum would wrap to 0 and repeat labels already given out, so the
    // request is refused instead.
    EXPECT_FALSE(window_label(games, "p", "d"));
    // An open game is looked up before a number is needed, so the spent counter does not matter to
    // it.
    EXPECT_EQ(window_label(games, "p", "c")->label, "web-game-18446744073709551615");
}

TEST(WebGameAccount, AnyChangeOfPlayerOrRevisionTakesEveryWindow) {
    Games games;
    EXPECT_EQ(status_text(games), R"({"playerId":null,"accountRevision":null,"games":[]})");
    follow_account(games, signed_in("p", 4));
    window_label(games, "p", "a");
    window_label(games, "p", "b");

    // The same snapshot again keeps them.
    EXPECT_TRUE(follow_account(games, signed_in("p", 4)).empty());
    EXPECT_EQ(games.windows.size(), 2u);

    // A new revision of the same player closes them all.
    EXPECT_EQ(follow_account(games, signed_in("p", 5)), (std::vector<std::string>{"web-game-1", "web-game-2"}));
    EXPECT_EQ(status_text(games), R"({"playerId":"p","accountRevision":5,"games":[]})");

    window_label(games, "p", "a");
    auto out = signed_in("p", 6);
    out.status = auth::AccountStatus::signing_out;
    // signing_out already counts as nobody signed in, even though the snapshot still carries the
    // player.
    EXPECT_EQ(follow_account(games, out), std::vector<std::string>{"web-game-3"});
    // The revision is kept without a player; that lets the same signed-out snapshot be recognised
    // when it comes again.
    EXPECT_EQ(status_text(games), R"({"playerId":null,"accountRevision":6,"games":[]})");
    EXPECT_FALSE(window_label(games, "p", "a"));

    // Signed out twice at the same revision: nothing to take.
    EXPECT_TRUE(follow_account(games, out).empty());

    follow_account(games, signed_in("q", 7));
    window_label(games, "q", "a");
    // Unlike a sign-out, take_all forgets the revision as well as the player.
    EXPECT_EQ(take_all(games), std::vector<std::string>{"web-game-4"});
    EXPECT_EQ(status_text(games), R"({"playerId":null,"accountRevision":null,"games":[]})");
    // Four labels were given out: 1 and 2, then 3 after the new revision, then 4 for q. Restarting
    // at 0 would hand out web-game-1 a second time.
    EXPECT_EQ(games.counter, 4u) << "kept across resets";
    // After a reset even the same snapshot is news: the revision was forgotten.
    EXPECT_TRUE(follow_account(games, signed_in("q", 7)).empty());
    // The empty list above looks the same whether the snapshot was taken in or ignored, so the
    // fields are checked themselves.
    EXPECT_EQ(games.player, "q");
    EXPECT_EQ(games.account_revision, 7u);
}

TEST(WebGameWindow, SettingsOfTheGameWindow) {
    ::vantor::web_game::Launch launch{"p", "g", "Star Game", "https://g.play.vantor.games/g/g/"};
    auto options = window_options(launch, "web-game-3");
    EXPECT_EQ(options.view.label, "web-game-3");
    EXPECT_EQ(options.view.url, launch.url);
    EXPECT_EQ(options.title, "Star Game");
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 800);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(options.view.isolated_bridge);
    ASSERT_EQ(options.view.init_scripts.size(), 1u);
    // In a world of its own the script shares the page's document but not its JavaScript globals,
    // so the game cannot replace functions the script relies on.
    EXPECT_TRUE(options.view.init_scripts[0].isolated_world);
    EXPECT_EQ(options.view.init_scripts[0].source, web_game_controls_script);
    EXPECT_TRUE(options.view.permissions.autoplay);
    EXPECT_TRUE(options.view.permissions.pointer_lock);
    // A fatal check, because the next lines call it.
    ASSERT_TRUE(options.view.navigation);
    // The callback takes only a target, so it has to carry the launch address itself: /g/g/next
    // lies under /g/g/, while the host h is another origin.
    EXPECT_TRUE(options.view.navigation("https://g.play.vantor.games/g/g/next"));
    EXPECT_FALSE(options.view.navigation("https://h.play.vantor.games/g/g/"));
    // Shows only that a handler for new windows is set; its answer is not tested here.
    EXPECT_TRUE(options.view.new_window);
}

}  // namespace
}  // namespace vantor::ui::web_game
