// The checkout view and the purchase window's messages through the real
// bridge: the page follows and mounts an open checkout, the view sits over
// "main" at its bounds, goes to the browser or closes; a purchase window's
// decisions reach a scripted daemon peer one at a time and their replies
// come back on "purchase-state"; "main" may not speak for a purchase window.

#include "command_support.h"
#include "game_checkout/records.h"
#include "game_purchase/records.h"
#include "native/checkout/checkout.h"
#include "native/purchase/messages.h"
#include "native/purchase/purchases.h"
#include "sparks/records.h"

namespace vantor::ui::commands {
namespace {

namespace rs = protocol::response;

// The same string is handed to checkout::open and later compared with what reached the browser, so
// the address has to pass through unchanged.
const std::string kUrl = "https://checkout.stripe.com/c/pay/cs_test_stay1";

// The static initialiser runs once, so manage is called on first use and every later call returns
// the same object. State therefore carries over between tests, and a test that relies on the
// checkout commands must call this first.
checkout::Checkout& checkout_state() {
    static auto state = [] {
        auto made = std::make_shared<checkout::Checkout>();
        app().manage(made);
        return made;
    }();
    return *state;
}

// Registered once on first use, like the checkout state. Since the object outlives a test, its
// user resets it before and after.
purchase::Purchases& purchase_state() {
    static auto state = [] {
        auto made = std::make_shared<purchase::Purchases>();
        app().manage(made);
        return made;
    }();
    return *state;
}

bool has(const std::string& body, std::string_view text) { return body.find(text) != std::string::npos; }

TEST(PaymentCommands, AnOpenCheckoutIsFollowedMountedOnceAndHandedToTheBrowser) {
    auto& state = checkout_state();
    auto& view = page();
    // Drops addresses recorded earlier, because the later check compares the whole list with kUrl
    // alone.
    program().take_opened();
    // The listener must be in place before the checkout opens, or the first event would be missed
    // and the count of one never reached.
    EXPECT_EQ(run(R"(window.checkouts = [];
        await fixture.listen('desktop-checkout', (e) => checkouts.push(e.payload),
            {kind: 'window', label: 'main'});
        return true;)"),
              "true");
    EXPECT_EQ(invoke("desktop_checkout_state"), ok("null"));

    // A result that tests true means the checkout was not opened. The order id so_1 and the
    // revision 4 passed here come back as orderId and accountRevision in the record below.
    ASSERT_FALSE(checkout::open(app(), state, "p1", kUrl, checkout::Sparks{"so_1"}, state.epoch.load(), 4));
    // The id is read from the state instead of being assumed, since the shared object may already
    // have numbered other checkouts.
    const auto id = state.current->id;
    // The same record is expected from the state command. It identifies the payment by id, player
    // and order; the address is not among its fields.
    const std::string record = R"({"id":)" + std::to_string(id) +
                               R"(,"playerId":"p1","accountRevision":4,"orderId":"so_1","browserRequired":false})";
    EXPECT_TRUE(test::wait_for(view, "checkouts.length === 1"));
    EXPECT_TRUE(same_json(invoke("desktop_checkout_state"), ok(record)));

    // An id one past the current checkout is refused, so a page holding an outdated id cannot
    // mount. With the right id a repeated mount also succeeds and leaves the view in place.
    EXPECT_EQ(invoke("desktop_checkout_mount", R"({"id": )" + std::to_string(id + 1) + "}"), err("Payment closed"));
    EXPECT_EQ(invoke("desktop_checkout_mount", R"({"id": )" + std::to_string(id) + "}"), ok("null"));
    EXPECT_EQ(invoke("desktop_checkout_mount", R"({"id": )" + std::to_string(id) + "}"), ok("null"));
    EXPECT_TRUE(app().web_view(checkout::kViewLabel));

    // Going to the browser ends the checkout here: the page gets a null event, the view
    // disappears, the state reads null, and repeating the command with the same id finds nothing
    // to hand over.
    EXPECT_EQ(invoke("desktop_checkout_browser", R"({"id": )" + std::to_string(id) + "}"), ok("null"));
    EXPECT_EQ(program().take_opened(), std::vector<std::string>{kUrl});
    EXPECT_TRUE(test::wait_for(view, "checkouts.length === 2 && checkouts[1] === null"));
    // The view may go away only after the command has answered, so events are pumped until it is
    // gone instead of checking once.
    EXPECT_TRUE(test::pump_until([] { return app().web_view(checkout::kViewLabel) == nullptr; }, 10));
    EXPECT_EQ(invoke("desktop_checkout_state"), ok("null"));
    EXPECT_EQ(invoke("desktop_checkout_browser", R"({"id": )" + std::to_string(id) + "}"), err("Payment closed"));
}

// The paying commands open a checkout only for the account the answer was
// made for, and only on the provider's checkout page.
TEST(PaymentCommands, PayingCommandsOpenOnlyForTheSameAccount) {
    // Called only for its side effect of registering the state the commands use.
    checkout_state();
    page();
    // Taking the host from the configured bases keeps the good address acceptable if that
    // configuration changes.
    const std::string host(checkout::bases().checkout.host);
    const std::string url = "https://" + host + "/g/pay/cs_live_a1";
    const std::string purchase_id = "gpu_01JZ8Q4Y7M3K2N5P6R8S9T0VWX";
    // What the peer will answer next. The test and the peer's handler share one object, so a field
    // changed between two commands alters the following answer without building a new peer.
    struct Script {
        std::uint64_t account_revision = 7;
        std::string account_player = "p";
        std::string url;
        std::optional<sparks::Checkout> order;
    };
    auto script = std::make_shared<Script>(Script{7, "p", url, std::nullopt});
    auto dir = fresh_dir("paying");
    // The request's quoted name inside the body selects the answer. Any request that matches none
    // of the three names falls through to the game purchase at the end.
    ScriptedPeer peer(dir, [script, purchase_id](const std::string& body) -> std::optional<std::string> {
        if (body.find("\"account_watch\"") != std::string::npos) {
            auth::Account now{.revision = script->account_revision,
                              .status = auth::AccountStatus::signed_in,
                              .player = auth::account::Player{script->account_player, "P", "p"},
                              .problem = std::nullopt,
                              .delete_after = std::nullopt};
            return ScriptedPeer::frame(rs::Account{.account = now});
        }
        if (body.find("\"sparks\"") != std::string::npos) {
            // The address accompanies an open order, and also the case without any order, which
            // the test needs to provoke a refusal. A paid order is answered without an address.
            const bool open = script->order && script->order->status == sparks::OrderState::open;
            return ScriptedPeer::frame(rs::Sparks{
                .snapshot =
                    sparks::Snapshot{"p", std::nullopt, std::nullopt, std::nullopt, script->order, std::nullopt},
                .checkout_url = open || !script->order ? std::optional<std::string>(script->url) : std::nullopt,
                .account_revision = 7});
        }
        if (body.find("\"game_checkout\"") != std::string::npos)
            return ScriptedPeer::frame(
                rs::GameCheckout{.checkout = game_checkout::Snapshot{.revision = 3, .prompt = std::nullopt}});
        game_purchase::Purchase purchase{.purchase_id = purchase_id,
                                         .game_id = "studio:game",
                                         .state = game_purchase::PurchaseState::pending,
                                         .currency = "EUR",
                                         .amount_minor = 1999,
                                         .checkout_url = std::nullopt,
                                         .checkout_expires_at = std::nullopt};
        // The revision is fixed at 7 and the player at p, whatever the script says about the
        // account. Changing only the account answer is thus enough to make the two disagree.
        return ScriptedPeer::frame(rs::GamePurchase{
            .snapshot = game_purchase::Snapshot{"p", "studio:game", purchase, true, false, std::nullopt},
            .checkout_url = script->url,
            .account_revision = 7});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    const std::string buy = R"({"playerId": "p", "gameId": "studio:game", "action": {"kind": "buy"}})";

    // The watched account is now at revision 8 while the purchase answer was made for 7, so the
    // command refuses although the player is the same.
    script->account_revision = 8;
    EXPECT_EQ(invoke("desktop_game_purchase", buy), err("sign_in_required"));
    script->account_revision = 7;
    // Here the revisions agree at 7 but the player is q and the answer is for p. Either mismatch
    // alone must be enough to refuse.
    script->account_player = "q";
    EXPECT_EQ(invoke("desktop_game_purchase", buy), err("sign_in_required"));
    script->account_player = "p";
    // The account matches again and only the host is foreign, so the error changes from
    // sign_in_required to invalid_response. After all three refusals no checkout may be open.
    script->url = "https://checkout.example.com/g/pay/cs_live_a1";
    EXPECT_EQ(invoke("desktop_game_purchase", buy), err("invalid_response"));
    EXPECT_EQ(invoke("desktop_checkout_state"), ok("null"));

    script->url = url;
    // The page is told that the purchase is pending, but the session part of the address must not
    // appear in the reply. The opened checkout is seen through the state command instead, tied to
    // the purchase id and revision 7.
    const auto bought = invoke("desktop_game_purchase", buy);
    EXPECT_NE(bought.find("\"pending\":true"), std::string::npos) << bought;
    EXPECT_EQ(bought.find("cs_live_a1"), std::string::npos) << bought;
    const auto opened = invoke("desktop_checkout_state");
    EXPECT_NE(opened.find(purchase_id), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"accountRevision\":7"), std::string::npos) << opened;

    EXPECT_TRUE(
        same_json(invoke("desktop_game_checkout", R"({"playerId": "p", "action": {"kind": "check", "promptId": "x"}})"),
                  ok(R"({"revision":3,"prompt":null})")));

    // A Sparks address without its order is not opened; the order's own replaces the game's, and
    // closes once the order is paid and credited.
    const std::string resume = R"({"playerId": "p", "action": {"kind": "resume"}})";
    // The script still has no order, so the peer sends this address alone. The host is the
    // accepted one, which leaves the absent order as the reason for the refusal.
    script->url = "https://" + host + "/c/pay/cs_live_s1";
    EXPECT_EQ(invoke("desktop_sparks", resume), err("invalid_response"));
    sparks::Checkout order{.pack = sparks::Pack{"sparks_500", "500 Sparks", 500, "EUR", 499},
                           .order_id = "spo_1",
                           .status = sparks::OrderState::open,
                           .checkout_session_id = "cs_live_s1",
                           .expires_at = "2099-01-01T00:00:00Z",
                           .checkout_url = std::nullopt,
                           .fulfillment = sparks::Pending{},
                           .complete = false};
    script->order = order;
    EXPECT_NE(invoke("desktop_sparks", resume).find("spo_1"), std::string::npos);
    EXPECT_NE(invoke("desktop_checkout_state").find("spo_1"), std::string::npos);
    // Paid but still pending fulfilment, with complete false: the checkout has to stay open even
    // though this answer carries no address.
    order.status = sparks::OrderState::paid;
    script->order = order;
    invoke("desktop_sparks", resume);
    EXPECT_NE(invoke("desktop_checkout_state").find("spo_1"), std::string::npos);
    // With the credit receipt and complete set, the same resume command now clears the checkout.
    order.fulfillment = sparks::Credited{sparks::Receipt{"rcp_1", "cmd_1", 500, "2025-01-01T00:00:00Z"}};
    order.complete = true;
    script->order = order;
    invoke("desktop_sparks", resume);
    EXPECT_EQ(invoke("desktop_checkout_state"), ok("null"));
}

// "main" is kept out by the access table; a window the table admits whose
// label is no purchase window's number is refused by the command itself,
// after its message was read.
TEST(PaymentCommands, OnlyAPurchaseWindowSpeaksForItsPurchase) {
    page();
    EXPECT_EQ(invoke("desktop_purchase_message", R"({"message": {"kind": "ready"}})"),
              err("Command desktop_purchase_message not allowed by ACL"));
    // One label has a number with leading zeros, the other no digits at all. Neither may be taken
    // for a purchase window, so 007 must not pass as 7.
    for (const std::string label : {"purchase-007", "purchase-x"}) {
        auto& window = test::open(label, "checkout.html", 446, 500);
        auto& view = window.web_view();
        ASSERT_TRUE(test::wait_for(view, "window.fixtureReady === true"));
        // Turns a resolved or rejected promise into an object with ok or err, so that a refusal
        // can be compared as a value instead of failing the script.
        const auto send = [&](std::string_view message) {
            return test::eval(view, "return await fixture.invoke('desktop_purchase_message', {message: " +
                                        std::string(message) + "}).then((v) => ({ok: v}), (e) => ({err: e}));");
        };
        EXPECT_EQ(send(R"({kind: 'ready'})"), err("Not a purchase window")) << label;
        // An unknown kind fails while the arguments are read, before the label is looked at.
        // Together with the check above this fixes the order: message first, window second.
        EXPECT_TRUE(has(send(R"({kind: 'close'})"), "invalid args `message`")) << label;
        test::close(window);
    }
}

TEST(PaymentCommands, APurchaseWindowsDecisionsReachTheDaemonOneAtATime) {
    auto& purchases = purchase_state();
    auto dir = fresh_dir("purchase");
    // Holds back the peer's answer until the test allows it, which keeps the first decision in
    // flight while the second is sent. It is declared before the peer because the handler captures
    // it by reference.
    std::atomic<bool> release{false};
    ScriptedPeer peer(dir, [&](const std::string&) -> std::optional<std::string> {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ScriptedPeer::frame(rs::GameCheckoutRejected{.problem = game_checkout::Problem::expired});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });

    std::uint64_t epoch = 0;
    {
        // The lock covers the whole setup, from clearing leftovers to filling the window's handle,
        // and is released before any window is opened or message sent.
        std::lock_guard lock(purchases.mutex);
        (void)purchase::reset(purchases);
        auth::Account account;
        account.status = auth::AccountStatus::signed_in;
        account.player = auth::account::Player{"p1", "P", "p"};
        (void)purchase::set_player(purchases, account);
        game_checkout::Prompt prompt;
        prompt.id = "pr_1";
        prompt.player_id = "p1";
        prompt.game_pid = 1;
        // The prompt belongs to p1, the player just signed in, so applying it must yield Opened;
        // std::get throws on any other outcome. The epoch it returns ties the window's label and
        // its messages to this purchase.
        epoch = std::get<purchase::Opened>(purchase::apply_checkout(purchases, {1, prompt})).epoch;
        purchases.window->handle = std::make_unique<purchase::WindowHandle>();
    }
    // The test opens the window itself, under the label derived from the epoch, so that the
    // command can match sender and purchase.
    auto& window = test::open(purchase::window_label(epoch), "checkout.html", 446, 500);
    auto& view = window.web_view();
    ASSERT_TRUE(test::wait_for(view, "window.fixtureReady === true"));
    const std::string e = std::to_string(epoch);
    // The first act is deliberately not awaited, since its answer is being held. The 300 ms pause
    // lets it get under way before the second; without it either one could be the one found busy.
    EXPECT_EQ(test::eval(view, R"(window.states = [];
        await fixture.listen('purchase-state', (e) => states.push(e.payload));
        const act = (id) => fixture.invoke('desktop_purchase_message', {message: {kind: 'action', id, epoch: )" +
                                   e + R"(, action: {kind: 'confirm', promptId: 'pr_1', version: 1}}});
        window.first = act(1);
        await new Promise((r) => setTimeout(r, 300));
        await act(2);
        return true;)"),
              "true");
    EXPECT_TRUE(test::wait_for(view, "states.length === 1"));
    // Replies arrive in order of completion: 2 is turned away at once as busy, and 1 follows with
    // expired only after the release. The id lets the page tell them apart.
    EXPECT_TRUE(same_json(test::eval(view, "return states[0];"), R"({"kind":"reply","id":2,"problem":"busy"})"));
    release = true;
    EXPECT_TRUE(test::wait_for(view, "states.length === 2"));
    EXPECT_TRUE(same_json(test::eval(view, "return states[1];"), R"({"kind":"reply","id":1,"problem":"expired"})"));
    // Two decisions were sent but one request arrived, so the busy one never reached the peer. The
    // page's message names no player; p1 is added on the native side.
    ASSERT_EQ(peer.bodies().size(), 1u);
    EXPECT_TRUE(has(peer.bodies()[0], R"("game_checkout":{"player_id":"p1")")) << peer.bodies()[0];

    // A stale epoch gets no reply and sends nothing.
    EXPECT_EQ(test::eval(view, R"(await fixture.invoke('desktop_purchase_message', {message: {kind: 'action', id: 3,
        epoch: )" + std::to_string(epoch + 1) +
                                   R"(, action: {kind: 'check', promptId: 'pr_1'}}});
        await new Promise((r) => setTimeout(r, 300));
        return states.length;)"),
              "2");
    EXPECT_EQ(peer.bodies().size(), 1u);

    // A close request keeps the window and dismisses the prompt, id 0. It
    // goes to the program's own data directory.
    {
        auto own = desktop_dir::default_desktop_dir();
        ASSERT_TRUE(own);
        fs::create_directories(*own);
        // Replaces the directory's mode with access for the owner alone, also when the directory
        // already existed.
        fs::permissions(*own, fs::perms::owner_all);
        ScriptedPeer daemon(*own, [](const std::string&) -> std::optional<std::string> {
            return ScriptedPeer::frame(rs::GameCheckoutRejected{.problem = game_checkout::Problem::changed});
        });
        // Returning true keeps the window open. on_window_event is evaluated first, so it sees
        // every event, but only a close request that it handled is held back.
        app().set_window_event_handler([](framework::Window& w, framework::WindowEvent event) {
            return purchase::on_window_event(app(), w, event) && event == framework::WindowEvent::close_requested;
        });
        // Asks to close as a user would. The view must still be alive afterwards, because the
        // reply is read from its states array.
        window.close();
        EXPECT_TRUE(test::wait_for(view, "states.length === 3"));
        EXPECT_TRUE(same_json(test::eval(view, "return states[2];"), R"({"kind":"reply","id":0,"problem":"changed"})"));
        ASSERT_EQ(daemon.bodies().size(), 1u);
        EXPECT_TRUE(has(daemon.bodies()[0], R"("action":{"kind":"dismiss","promptId":"pr_1"})")) << daemon.bodies()[0];
        // Puts back a handler that holds nothing back, so the final close really closes the window
        // and later tests are unaffected.
        app().set_window_event_handler([](framework::Window&, framework::WindowEvent) { return false; });
    }
    {
        // Empties the shared state again, under its lock, so no open purchase is left for another
        // test.
        std::lock_guard lock(purchases.mutex);
        (void)purchase::reset(purchases);
    }
    test::close(window);
}

}  // namespace
}  // namespace vantor::ui::commands
