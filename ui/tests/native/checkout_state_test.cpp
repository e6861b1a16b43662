// The open checkout against a recording application: what the page hears,
// which view is added and where, and which closes happen.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "auth/records.h"
#include "daemon/tests/analytics/fixture.h"
#include "framework/application.h"
#include "json/value.h"
#include "native/analytics/analytics.h"
#include "native/checkout/checkout.h"

namespace vantor::ui::checkout {
namespace {

// Declared ahead because the two fakes refer to each other: a window holds its main view by value,
// so the view must be complete first and can only point back.
struct FakeWindow;

struct FakeView : framework::WebView {
    std::string label_;
    // Set by add_child. window() dereferences it, so it may be called on child views but not on a
    // window's own main view.
    FakeWindow* owner = nullptr;
    // Kept whole, callbacks included, so a test can call the navigation callback itself in place
    // of a web engine.
    framework::WebViewOptions options;
    bool hidden = false;
    bool closed = false;
    const std::string& label() const override { return label_; }
    framework::Window& window() override;
    std::string url() const override { return options.url; }
    void navigate(std::string_view) override {}
    // Writes into the stored options, so a test reads the bounds from the same fields after
    // mounting and after a refit.
    void set_bounds(int x, int y, int width, int height) override {
        options.x = x, options.y = y, options.width = width, options.height = height;
    }
    void show() override { hidden = false; }
    void hide() override { hidden = true; }
    // Only marks the view. It stays in the window's list, which lets a test inspect it, and call
    // its callbacks, after the checkout has ended.
    void close() override { closed = true; }
    void evaluate(std::string, std::function<void(std::expected<std::string, std::string>)>) override {}
};

struct FakeWindow : framework::Window {
    std::string label_ = "main";
    FakeView main_view;
    // Size and scale are plain fields that a test changes in place. The defaults lead to the
    // bounds 231, 88, 718, 679.
    framework::Size size{1180, 800};
    double scale = 1;
    bool refuse_child = false;
    // Held by pointer so that a view keeps its address when the list grows; add_child hands that
    // address out.
    std::vector<std::unique_ptr<FakeView>> children;
    const std::string& label() const override { return label_; }
    framework::WebView& web_view() override { return main_view; }
    void show() override {}
    void hide() override {}
    bool is_visible() const override { return true; }
    void unminimize() override {}
    void minimize() override {}
    void focus() override {}
    bool has_focus() const override { return true; }
    void set_always_on_top(bool) override {}
    void set_fullscreen(bool) override {}
    bool is_fullscreen() const override { return false; }
    bool is_maximized() const override { return false; }
    void toggle_maximize() override {}
    void start_dragging() override {}
    void set_title(std::string_view) override {}
    void set_theme(std::optional<bool>) override {}
    void set_background(framework::Rgba) override {}
    framework::Size inner_size() const override { return size; }
    double scale_factor() const override { return scale; }
    void set_size(int, int) override {}
    void set_position(int, int) override {}
    std::optional<framework::Monitor> current_monitor() const override { return std::nullopt; }
    void close() override {}
    void destroy() override {}
    std::expected<framework::WebView*, std::string> add_child(framework::WebViewOptions options) override {
        if (refuse_child) return std::unexpected("refused");
        auto view = std::make_unique<FakeView>();
        // Copied before the options are moved into the view below; the other order would read a
        // moved-from label.
        view->label_ = options.label;
        view->owner = this;
        view->options = std::move(options);
        children.push_back(std::move(view));
        return children.back().get();
    }
    void* native_handle() const override { return nullptr; }
};

// Defined here because converting the owner to its base class needs the complete window type.
framework::Window& FakeView::window() { return *owner; }

// Application without a main loop. Posted work runs inside the post call, so its effects and
// events are there when the tested function returns and no test has to wait.
struct FakeApp : framework::Application {
    FakeApp() : Application({"t", "0", "t"}) {}
    // A test resets this pointer to play a closed main window; the lookups below then answer null.
    std::unique_ptr<FakeWindow> main = std::make_unique<FakeWindow>();
    std::vector<std::string> events;  // "label event payload"
    // Holding the states as shared_ptr<void> keeps the deleter of the real type, so each is
    // destroyed properly without being named here.
    std::map<std::type_index, std::shared_ptr<void>> states;

    void set_dispatcher(std::function<bool(framework::Invocation&)>) override {}
    void set_window_event_handler(std::function<bool(framework::Window&, framework::WindowEvent)>) override {}
    void set_exit_handler(std::function<bool()>) override {}
    void set_process_failure_handler(std::function<void(framework::WebView&, std::string_view)>) override {}
    std::expected<framework::Window*, std::string> create_window(framework::WindowOptions) override {
        return std::unexpected("none");
    }
    framework::Window* window(std::string_view label) override {
        return main && label == "main" ? main.get() : nullptr;
    }
    std::vector<framework::Monitor> monitors() const override { return {}; }
    FakeView* open_view() {
        if (!main) return nullptr;
        // Skips closed views, so a replaced or ended checkout's view is no longer found by its
        // label even though the window still owns it.
        for (auto& view : main->children)
            if (!view->closed) return view.get();
        return nullptr;
    }
    framework::WebView* web_view(std::string_view label) override {
        auto* view = open_view();
        return view && view->label() == label ? view : nullptr;
    }
    // Dropped on purpose from the record: an event sent to everyone instead of to "main" would be
    // missing from the list and fail the comparison.
    void emit(std::string_view, const json::Value&) override {}
    void emit_to(std::string_view label, std::string_view event, const json::Value& payload) override {
        events.push_back(std::string(label) + " " + std::string(event) + " " + json::to_text(payload));
    }
    // The test is the main thread.
    void post(std::function<void()> fn) override { fn(); }
    bool serves_asset(std::string_view) const override { return false; }
    void run() override {}
    void quit() override {}

protected:
    void put_state(std::type_index type, std::shared_ptr<void> state) override { states[type] = std::move(state); }
    // Answers null for a type that was not registered, which is the case for analytics in all but
    // one of these tests.
    void* get_state(std::type_index type) const override {
        auto it = states.find(type);
        return it == states.end() ? nullptr : it->second.get();
    }
};

const std::string kUrl = "https://checkout.stripe.com/c/pay/cs_test_a1";

// Compared as text, so the order of the keys counts. record(2, false, "so_2") ends in
// "orderId":"so_2","browserRequired":false}. Player and revision match what the tests pass to
// open.
std::string record(std::uint64_t id, bool browser = false, std::string_view order = "so_1") {
    return "main desktop-checkout {\"id\":" + std::to_string(id) + ",\"playerId\":\"p1\",\"accountRevision\":4," +
           "\"orderId\":\"" + std::string(order) + "\",\"browserRequired\":" + (browser ? "true" : "false") + "}";
}
const std::string kNull = "main desktop-checkout null";

// Built anew for every test, so the first checkout of each test has id 1 and the event list starts
// empty.
struct CheckoutState : ::testing::Test {
    FakeApp app;
    Checkout checkout;
    // True means refused, as open returns it. The epoch is read at the moment of the call, so this
    // helper never opens with an outdated one.
    bool open_sparks(std::string_view order = "so_1") {
        return open(app, checkout, "p1", kUrl, Sparks{std::string(order)}, checkout.epoch.load(), 4);
    }
};

TEST_F(CheckoutState, OpenAnnouncesTheRecordAndASecondReplacesIt) {
    EXPECT_FALSE(open_sparks());
    EXPECT_FALSE(open_sparks("so_2"));
    // The page hears null for the first checkout before the record of the second, so it never
    // holds two at once. The ids go up, which lets a late call for id 1 be told apart from the new
    // checkout.
    EXPECT_EQ(app.events, (std::vector<std::string>{record(1), kNull, record(2, false, "so_2")}));
    ASSERT_TRUE(checkout.current);
    EXPECT_EQ(checkout.current->id, 2u);
}

TEST_F(CheckoutState, RefusedOpens) {
    // Refused for its host alone; the path and session have an admitted form.
    EXPECT_TRUE(open(app, checkout, "p1", "https://evil.example.com/c/pay/cs_test_a1", Sparks{"so_1"}, 0, 4));
    // A sign-out while the caller waited for the daemon.
    const auto epoch = checkout.epoch.load();
    // Moves the epoch on although nothing is open, so the value taken above is outdated and the
    // late open is refused. Cancelling nothing sends no event either.
    cancel_open(app, checkout);
    EXPECT_TRUE(open(app, checkout, "p1", kUrl, Sparks{"so_1"}, epoch, 4));
    EXPECT_TRUE(app.events.empty());
    EXPECT_FALSE(checkout.current);
}

TEST_F(CheckoutState, ClosesOnlyTheirOwnCheckout) {
    open_sparks();
    close(app, checkout, 7, "cancelled");
    // Completing needs player and order to match together: this call fails on the order, the next
    // on the player, and both leave the checkout open.
    complete(app, checkout, "p1", "so_other");
    complete(app, checkout, "p2", "so_1");
    EXPECT_TRUE(checkout.current);
    // Copied out first because completing clears the current checkout; the flag must outlive it
    // for a view that is still going away.
    const auto active = checkout.current->active;
    complete(app, checkout, "p1", "so_1");
    EXPECT_FALSE(checkout.current);
    EXPECT_FALSE(active->load());
    // Id 1 is gone by now, so this late close changes nothing and sends no second null.
    close(app, checkout, 1, "cancelled");
    EXPECT_EQ(app.events, (std::vector<std::string>{record(1), kNull}));
}

// "checkout_opened" for every open; "checkout_closed" with its outcome only
// when the checkout ends with one, never for a replaced or cancelled one.
TEST_F(CheckoutState, OpensAndOutcomesAreNoted) {
    using vantor::analytics::testing_support::Fixture;
    Fixture fixture;
    auto client = fixture.open();
    Fixture::adult(client);
    client.flush_pending();
    // The test keeps its own share of the handle to read the queue after the application has used
    // it.
    auto handle = std::make_shared<analytics::AnalyticsHandle>(std::move(client));
    app.manage(handle);
    EXPECT_FALSE(open(app, checkout, "p1", kUrl, Game{"game_abc1", "so_1"}, checkout.epoch.load(), 4));
    // Replaces the game's checkout, which therefore leaves no "checkout_closed" line. This one has
    // id 2, the id closed on the next line.
    open_sparks("so_2");
    close(app, checkout, 2, "cancelled");
    open_sparks("so_3");
    complete(app, checkout, "p1", "so_3");
    open_sparks("so_4");
    cancel_open(app, checkout);

    std::vector<std::string> noted;
    // The queue is shared state behind the handle's mutex, so the lock is held for the whole walk.
    std::lock_guard lock(handle->mutex);
    for (const auto& event : handle->analytics.queue()) {
        std::string line = event.event;
        // Fixed order, absent keys skipped: a game's opening reads "game" then its id, while a
        // Sparks line goes straight from item to outcome.
        for (auto key : {"item", "game_id", "outcome"})
            if (auto found = event.properties.find(key); found != event.properties.end())
                line += " " + json::to_text(found->second);
        noted.push_back(line);
    }
    EXPECT_EQ(noted, (std::vector<std::string>{
                         "app_opened",
                         R"(checkout_opened "game" "game_abc1")",
                         R"(checkout_opened "sparks")",
                         R"(checkout_closed "sparks" "cancelled")",
                         R"(checkout_opened "sparks")",
                         R"(checkout_closed "sparks" "completed")",
                         R"(checkout_opened "sparks")",
                     }));
}

TEST_F(CheckoutState, MountedViewSitsAtItsBoundsOnceAndRefits) {
    open_sparks();
    // Id 2 was never opened; mounting checks the id against the current checkout before it adds a
    // view.
    EXPECT_EQ(mount(app, checkout, 2).error(), kPaymentClosed);
    ASSERT_TRUE(mount(app, checkout, 1));
    // Mounting again succeeds without a second view, so the page may repeat the call.
    ASSERT_TRUE(mount(app, checkout, 1));
    ASSERT_EQ(app.main->children.size(), 1u);
    // A reference into the fake view, which outlives its own closing, so the checks below see the
    // refitted bounds and the callback after the close.
    auto& view = app.main->children[0]->options;
    EXPECT_EQ(view.label, "sparks-checkout");
    EXPECT_EQ(view.url, kUrl);
    EXPECT_FALSE(view.isolated_bridge);
    EXPECT_EQ((std::vector<int>{view.x, view.y, view.width, view.height}), (std::vector<int>{231, 88, 718, 679}));
    app.main->size = {760, 560};
    // Takes no checkout: the view is looked up through the application and laid out for the
    // window's new size.
    refit_view(app);
    EXPECT_EQ((std::vector<int>{view.x, view.y, view.width, view.height}), (std::vector<int>{33, 88, 694, 439}));
    EXPECT_TRUE(view.navigation(kUrl));
    EXPECT_FALSE(view.navigation("http://checkout.stripe.com/"));

    close(app, checkout, 1, "cancelled");
    EXPECT_TRUE(app.main->children[0]->closed);
    // A closed checkout's view navigates nowhere.
    EXPECT_FALSE(view.navigation(kUrl));
}

TEST_F(CheckoutState, MountFailures) {
    open_sparks();
    // Each failure is undone before the next is set up, so every error has one cause, until the
    // missing window, which is reported ahead of the zero scale still in place.
    app.main->refuse_child = true;
    EXPECT_EQ(mount(app, checkout, 1).error(), payment_open_error());
    app.main->refuse_child = false;
    app.main->scale = 0;
    EXPECT_EQ(mount(app, checkout, 1).error(), kWindowUnavailable);
    app.main.reset();
    EXPECT_EQ(mount(app, checkout, 1).error(), kWindowClosed);
    // None of the failures ended the checkout, so the page can try to mount it again.
    EXPECT_TRUE(checkout.current);
}

TEST_F(CheckoutState, BrowserRequiredThenHandedToTheBrowser) {
    open_sparks();
    ASSERT_TRUE(mount(app, checkout, 1));
    require_browser(app, checkout, 1);
    // Hidden, not closed: the payment stays open under the same id, and the record is sent again
    // with browserRequired now true.
    EXPECT_TRUE(app.main->children[0]->hidden);
    EXPECT_EQ(app.events.back(), record(1, true));

    std::vector<std::string> opened;
    auto failing = [](std::string_view) -> std::expected<void, std::string> { return std::unexpected("no"); };
    auto recording = [&](std::string_view url) -> std::expected<void, std::string> {
        opened.emplace_back(url);
        return {};
    };
    // The id is checked before the opener runs; the list below holds a single address, so this
    // call opened nothing.
    EXPECT_EQ(hand_to_browser(app, checkout, 2, recording).error(), kPaymentClosed);
    // A browser that fails to start leaves the checkout open for another try. Only a successful
    // hand-over closes it and sends null.
    EXPECT_EQ(hand_to_browser(app, checkout, 1, failing).error(), kBrowserFailed);
    EXPECT_TRUE(checkout.current);
    EXPECT_TRUE(hand_to_browser(app, checkout, 1, recording));
    EXPECT_EQ(opened, std::vector<std::string>{kUrl});
    EXPECT_FALSE(checkout.current);
    EXPECT_EQ(app.events.back(), kNull);
}

TEST_F(CheckoutState, AccountUpdates) {
    open_sparks();
    auth::Account account;
    // The revision the checkout was opened with, so this update leaves it alone.
    account.revision = 4;
    account.status = auth::AccountStatus::signed_in;
    account.player = auth::account::Player{"p1", "P", "p"};
    follow_account(app, checkout, account);
    EXPECT_TRUE(checkout.current);
    // The same player is still signed in, yet a changed revision alone ends the checkout.
    account.revision = 5;
    follow_account(app, checkout, account);
    EXPECT_FALSE(checkout.current);
    EXPECT_EQ(app.events.back(), kNull);
}

}  // namespace
}  // namespace vantor::ui::checkout
