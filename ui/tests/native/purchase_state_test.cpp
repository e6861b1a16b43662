/*
 * Drives the purchase window's rules through plain calls on one Purchases value, with no real
 * window on screen. Checkout snapshots go in through apply_checkout, which answers Opened,
 * Updated, Unchanged or Closed; the window's messages go in through reply_to_window, which answers
 * Push, Send or Ignore. The epoch from Opened ties the two together: an action counts only while
 * its epoch, prompt and player still fit the window. Tests call open() first, because p.window is
 * empty until the signed-in player's prompt arrives.
 */
#include "native/purchase/state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "auth/records.h"

namespace vantor::ui::purchase {
namespace {

// The defaults fit the player that open() signs in, so a call with only a revision means the same
// prompt again.
game_checkout::Snapshot snapshot(std::uint64_t revision, std::string prompt_id = "pr_1", std::string player = "p1",
                                 std::optional<std::uint32_t> pid = 4242) {
    game_checkout::Prompt prompt;
    prompt.id = std::move(prompt_id);
    prompt.player_id = std::move(player);
    prompt.game_pid = pid;
    return game_checkout::Snapshot{revision, prompt};
}

auth::Account signed_in(std::string player) {
    auth::Account account;
    account.status = auth::AccountStatus::signed_in;
    account.player = auth::account::Player{std::move(player), "P", "p"};
    return account;
}

struct PurchaseState : ::testing::Test {
    Purchases p;
    std::uint64_t open() {
        (void)set_player(p, signed_in("p1"));
        auto applied = apply_checkout(p, snapshot(1));
        auto* opened = std::get_if<Opened>(&applied);
        EXPECT_TRUE(opened);
        // The caller attaches the handle after Opened; here an empty one takes the place of a real
        // window.
        p.window->handle = std::make_unique<WindowHandle>();
        return opened ? opened->epoch : 0;
    }
    // The epoch inside the message is separate from the one given to reply_to_window, so a test
    // can make them disagree.
    Message action(std::uint64_t id, std::uint64_t epoch, std::string prompt = "pr_1") {
        return Action{id, epoch, game_checkout::Confirm{std::move(prompt), 1}};
    }
};

TEST_F(PurchaseState, SnapshotsOpenUpdateAndClose) {
    const auto epoch = open();
    EXPECT_TRUE(std::holds_alternative<Updated>(apply_checkout(p, snapshot(2))));
    EXPECT_EQ(p.window->epoch, epoch);
    // Revision 1 comes after 2, so it is dropped as old even though it names a different prompt.
    EXPECT_TRUE(std::holds_alternative<Unchanged>(apply_checkout(p, snapshot(1, "pr_0"))));
    // Another player's prompt closes the window and opens none.
    EXPECT_TRUE(std::holds_alternative<Closed>(apply_checkout(p, snapshot(3, "pr_2", "p2"))));
    EXPECT_FALSE(p.window);
    // Two prompts in a row leave the second's window.
    auto first = std::get<Opened>(apply_checkout(p, snapshot(4, "pr_3")));
    // No Closed comes between the two: the replaced window is handed back in `old` with the new
    // Opened.
    auto second = std::get<Opened>(apply_checkout(p, snapshot(5, "pr_4")));
    EXPECT_GT(second.epoch, first.epoch);
    EXPECT_TRUE(second.old);
    EXPECT_EQ(p.window->prompt_id, "pr_4");
}

TEST_F(PurchaseState, AbandonedPromptStaysDismissedUntilThePlayerChanges) {
    const auto epoch = open();
    std::optional<PurchaseWindow> taken;
    auto token = abandon_window(p, epoch, taken);
    ASSERT_TRUE(token);
    EXPECT_TRUE(focus_applies(p, *token));
    // A newer revision does not reopen pr_1, because the dismissal holds for the prompt and not
    // for one snapshot.
    EXPECT_TRUE(std::holds_alternative<Unchanged>(apply_checkout(p, snapshot(2))));
    EXPECT_FALSE(abandon_window(p, epoch, taken));
    (void)set_player(p, signed_in("p2"));
    EXPECT_FALSE(focus_applies(p, *token));
    (void)set_player(p, signed_in("p1"));
    // Signing in as p2 and back dropped the dismissal, so the same pr_1 opens again.
    EXPECT_TRUE(std::holds_alternative<Opened>(apply_checkout(p, snapshot(3))));
}

TEST_F(PurchaseState, DroppingARecordStopsItsFollowerAndDestroysItsWindow) {
    open();
    bool destroyed = false;
    p.window->handle->destroy = [&] { destroyed = true; };
    // Taken before the reset, since p.window can't be asked for it afterwards.
    auto stop = p.window->handle->stop;
    { auto old = reset(p); }
    EXPECT_TRUE(stop->load());
    EXPECT_TRUE(destroyed);
}

TEST_F(PurchaseState, ReadyPushesTheSnapshotOnceTheSparksPermissionIsKnown) {
    const auto epoch = open();
    // The permission is still unset here, so Ready has nothing complete to push.
    EXPECT_TRUE(std::holds_alternative<Ignore>(reply_to_window(p, epoch, Ready{})));
    EXPECT_EQ(window_height(p, epoch), std::nullopt);
    p.window->spending = "allowed";
    auto pushed = std::get<Push>(reply_to_window(p, epoch, Ready{}));
    EXPECT_EQ(pushed.epoch, epoch);
    EXPECT_TRUE(
        json::to_text(pushed.payload)
            .starts_with(R"({"kind":"snapshot","epoch":)" + std::to_string(epoch) + R"(,"checkout":{"revision":1,)"));
    EXPECT_TRUE(json::to_text(pushed.payload).ends_with(R"("spending":"allowed"})"));
}

TEST_F(PurchaseState, ResizeKeepsOnlyUsableHeights) {
    const auto epoch = open();
    (void)reply_to_window(p, epoch, Ready{});
    // The good height goes first: if 0, -5 or NaN were accepted, it would overwrite 300.5.
    for (double h : {300.5, 0.0, -5.0, std::nan("")}) (void)reply_to_window(p, epoch, Resize{h});
    EXPECT_EQ(window_height(p, epoch), 300.5);
}

TEST_F(PurchaseState, ActionsAreSentOneAtATime) {
    const auto epoch = open();
    auto sent = std::get<Send>(reply_to_window(p, epoch, action(1, epoch)));
    EXPECT_EQ(sent.reply_id, 1u);
    EXPECT_EQ(sent.player_id, "p1");
    EXPECT_FALSE(sent.sparks);
    // The first Send left the window busy, so action 2 is refused under its own reply id.
    auto busy = std::get<Push>(reply_to_window(p, epoch, action(2, epoch)));
    EXPECT_EQ(json::to_text(busy.payload), R"({"kind":"reply","id":2,"problem":"busy"})");
    // Sparks carries no reply id, so while busy it is dropped without an answer.
    EXPECT_TRUE(std::holds_alternative<Ignore>(reply_to_window(p, epoch, Sparks{epoch})));
    p.window->busy = false;
    auto sparks = std::get<Send>(reply_to_window(p, epoch, Sparks{epoch}));
    EXPECT_TRUE(sparks.sparks);
    // Sparks goes out as a Cancel of the open prompt, told apart by the sparks flag.
    EXPECT_EQ(sparks.action, game_checkout::Action{game_checkout::Cancel{"pr_1"}});
}

TEST_F(PurchaseState, StaleMessagesGetNoReply) {
    const auto epoch = open();
    // Each row breaks one match: the window's epoch, the action's epoch, the prompt, then the
    // epoch in Sparks.
    for (const auto& [window, message] : std::vector<std::pair<std::uint64_t, Message>>{
             {epoch + 1, action(1, epoch + 1)},
             {epoch, action(1, epoch + 1)},
             {epoch, action(1, epoch, "pr_other")},
             {epoch, Sparks{epoch + 1}},
         })
        EXPECT_TRUE(std::holds_alternative<Ignore>(reply_to_window(p, window, message)));
    (void)set_player(p, signed_in("p2"));
    EXPECT_TRUE(std::holds_alternative<Ignore>(reply_to_window(p, epoch, action(1, epoch))));
}

TEST(PurchaseReplies, CheckoutOrProblem) {
    EXPECT_EQ(json::to_text(reply_payload(0, game_checkout::Problem::unavailable)),
              R"({"kind":"reply","id":0,"problem":"unavailable"})");
    // A missing prompt is written as an explicit null, not left out.
    EXPECT_EQ(json::to_text(reply_payload(3, game_checkout::Snapshot{7, std::nullopt})),
              R"({"kind":"reply","id":3,"checkout":{"revision":7,"prompt":null}})");
}

}  // namespace
}  // namespace vantor::ui::purchase
