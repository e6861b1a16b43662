// The checkout view on the stand-in's hosted checkout pages, as the test
// build reaches them through its proxy with the run's certificate, under
// openbox: the page shows at the view's bounds over "main" and follows its
// resizing; its return address ends the checkout before the view shows
// it; a pop-up hands the payment to the browser; a download is refused.
// One process: the proxy is set when the application starts.

#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

#include "../window_support.h"
#include "fixture_app.h"
#include "json/codec.h"
#include "native/checkout/checkout.h"
#include "native/commands/registry.h"
#include "native/purchase/window_system.h"
#include "native/quit/quit.h"
#include "native/shell/desktop.h"
#include "native/startup/states.h"
#include "native/test_build/web_hosts.h"
#include "web_game_support.h"
// After the window helpers, whose "testing" is gtest's.
#include "tests/support/process_standin.h"

namespace vantor::ui::checkout {
namespace {

using ui::test::eval;
using ui::test::pump_until;
using ui::test::wait_for;

vantor::testing::PlatformStandIn& standin() { return vantor::testing::process_standin(); }

framework::Application& app() {
    static std::unique_ptr<framework::Application> instance = [] {
        standin();
        framework::AppConfig config = ui::test::fixture_app_config();
        config.test_web_hosts = web_hosts::test_web_hosts();
        if (!config.test_web_hosts) std::abort();
        auto created = framework::Application::create(std::move(config));
        if (!created) std::abort();
        (*created)->set_exit_handler([] { return true; });
        return std::move(*created);
    }();
    return *instance;
}

// The program's states and window events as the start-up wires them, with a
// recording opener.
struct Program {
    std::shared_ptr<Desktop> desktop;
    commands::Context context;
    framework::Window* main = nullptr;
    std::vector<std::string> opened;

    // The order matters: the window manager runs before any window is mapped, the states exist
    // before the context refers to them, and both handlers are set before the window loads the
    // page that will call them.
    Program() {
        web_game::fixtures::window_manager(app());
        desktop = register_states(app());
        context = commands::Context::program(app(), *desktop);
        // Stores the address instead of starting a browser. The lambdas keep `this`, which holds
        // because the one Program is a static that is never moved.
        context.open_url = [this](std::string_view url) -> std::expected<void, std::string> {
            opened.emplace_back(url);
            return {};
        };
        app().set_dispatcher(
            [this](framework::Invocation& invocation) { return commands::dispatch(context, invocation); });
        app().set_window_event_handler([this](framework::Window& window, framework::WindowEvent event) {
            return window_event(app(), *desktop, window, event);
        });
        framework::WindowOptions options;
        options.view.label = "main";
        options.view.url = framework::Application::asset_url("index.html");
        options.title = "Vantor Games";
        options.width = 1180;
        options.height = 800;
        main = *app().create_window(std::move(options));
        // A window mapped while the manager was still starting may never be
        // managed, and then is never laid out again: shown again until the
        // manager lists it and it has its size.
        auto* widget = GTK_WIDGET(main->native_handle());
        auto windows = purchase::WindowSystem::open();
        // Both are needed: the manager can list the window before it is laid out, and the later
        // checks of positions count on the full width of 1180.
        const auto managed = [&] {
            return windows && windows->find_game_window(static_cast<std::uint32_t>(::getpid())) &&
                   gtk_widget_get_allocated_width(widget) == 1180;
        };
        // Stops at the first success. After a failed wait the window is hidden and mapped again to
        // give the manager a new chance to take it.
        for (int attempt = 0; attempt < 3 && !pump_until(managed, 10); ++attempt) {
            gtk_widget_hide(widget);
            gtk_widget_show(widget);
        }
        EXPECT_TRUE(managed());
        EXPECT_TRUE(wait_for(main->web_view(), "window.fixtureReady === true"));
        // Collects each checkout event in the page itself, so the tests see what the real page
        // would hear. The tests wait on the last entry, as the list grows across all of them.
        EXPECT_EQ(eval(main->web_view(), R"(window.checkouts = [];
            await fixture.listen('desktop-checkout', (e) => checkouts.push(e.payload), {kind: 'window', label: 'main'});
            return true;)"),
                  "true");
    }
    Checkout& state() { return *app().state<Checkout>(); }
};

Program& program() {
    static Program instance;
    return instance;
}

// Sends the command as the page would and turns both ends of the promise into text. The result is
// JSON, hence the quotes in the expected "\"ok\""; a refusal arrives as "err " and its message.
// The arguments are pasted in as JavaScript source.
std::string invoke(std::string_view name, std::string_view args) {
    return eval(program().main->web_view(), "return window.vantorNative.invoke('" + std::string(name) + "', " +
                                                std::string(args) + ").then(v => 'ok', e => 'err ' + e);");
}

std::string page_url(std::string_view letter, std::string_view session) {
    return "https://checkout.vantor.test/" + std::string(letter) + "/pay/" + std::string(session);
}

// A "cs_test_return" page that sends the payer to `target`.
std::string return_url(std::string_view letter, std::string_view session, const std::string& target) {
    std::string encoded;
    // Unsigned, since isalnum is undefined for negative values and a negative shift would index
    // outside the digit table.
    for (unsigned char c : target) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            encoded += '%';
            // High half first: '/' is 0x2F, so the digits are 2 and F.
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return page_url(letter, session) + "#to=" + encoded;
}

// Opened and mounted; the id.
std::uint64_t open_and_mount(const std::string& url, CheckoutKind kind) {
    auto& state = program().state();
    EXPECT_FALSE(open(app(), state, "p1", url, std::move(kind), state.epoch.load(), 4));
    // Stays 0 when nothing was opened, and the mount below then reports the failure.
    std::uint64_t id = 0;
    {
        // Released before the mount command is invoked: that runs the main loop on this same
        // thread, where the command may need the mutex itself.
        std::lock_guard lock(state.mutex);
        if (state.current) id = state.current->id;
    }
    EXPECT_EQ(invoke("desktop_checkout_mount", "{id: " + std::to_string(id) + "}"), "\"ok\"");
    return id;
}

std::string last_checkout() { return eval(program().main->web_view(), "return checkouts[checkouts.length - 1];"); }

bool is_open() {
    std::lock_guard lock(program().state().mutex);
    return program().state().current.has_value();
}

// The child view's widget: its place in the window and whether it shows.
GtkWidget* view_widget() {
    GtkWidget* found = nullptr;
    // A std::function because the lambda calls itself by name.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        if (WEBKIT_IS_WEB_VIEW(widget)) {
            // Null until the view has an address. The prefix tells the checkout's view from the
            // main one, which shows the application's own page.
            const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
            if (uri && std::string_view(uri).starts_with("https://checkout.vantor.test/")) found = widget;
        }
        if (!GTK_IS_CONTAINER(widget)) return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next) walk(GTK_WIDGET(child->data));
        // Frees the list alone; the widgets belong to their container.
        g_list_free(children);
    };
    walk(GTK_WIDGET(program().main->native_handle()));
    return found;
}

::testing::AssertionResult at(int x, int y, int width, int height) {
    GtkAllocation got{};
    const bool placed = pump_until(
        [&] {
            auto* widget = view_widget();
            if (!widget) return false;
            gtk_widget_get_allocation(widget, &got);
            // An allocation is relative to the parent's window, so x and y are replaced by the
            // position inside "main". Width and height are kept from the allocation.
            gtk_widget_translate_coordinates(widget, GTK_WIDGET(program().main->native_handle()), 0, 0, &got.x, &got.y);
            return got.x == x && got.y == y && got.width == width && got.height == height;
        },
        10);
    if (placed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << got.x << "/" << got.y << "/" << got.width << "/" << got.height;
}

::testing::AssertionResult resize_main(int width, int height) {
    // Only a request to the window manager, so the new size is waited for before anyone checks the
    // view's place.
    gtk_window_resize(GTK_WINDOW(program().main->native_handle()), width, height);
    const bool resized = pump_until(
        [&] {
            auto size = program().main->inner_size();
            return size.width == width && size.height == height;
        },
        10);
    if (resized) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "main is " << program().main->inner_size().width << "x"
                                         << program().main->inner_size().height;
}

TEST(CheckoutView, TheHostedPageShowsAtTheViewsBoundsAndFollowsResizing) {
    auto id = open_and_mount(page_url("c", "cs_test_stay1"), Sparks{"so_1"});
    auto* view = app().web_view(kViewLabel);
    ASSERT_TRUE(view);
    // The button is part of the hosted page, so finding it shows the page really loaded; on
    // failure the address and title are printed.
    EXPECT_TRUE(wait_for(*view, "document.getElementById('pay') !== null", 60))
        << eval(*view, "return [location.href, document.title];");
    EXPECT_TRUE(at(231, 88, 718, 679));

    // Asserted, because the bounds checked next follow from this size: 760 - 66 = 694 wide and 560
    // - 121 = 439 high.
    ASSERT_TRUE(resize_main(760, 560));
    EXPECT_TRUE(at(33, 88, 694, 439));
    ASSERT_TRUE(resize_main(1180, 800));
    EXPECT_TRUE(at(231, 88, 718, 679));

    EXPECT_EQ(invoke("desktop_checkout_close", "{id: " + std::to_string(id) + "}"), "\"ok\"");
    // The event and the removal of the view are waited for separately, as the command's answer may
    // come before either.
    EXPECT_TRUE(wait_for(program().main->web_view(), "checkouts[checkouts.length - 1] === null"));
    EXPECT_TRUE(pump_until([] { return app().web_view(kViewLabel) == nullptr; }, 10));
}

// The return pages of both kinds end the checkout; the view never loads
// them (the platform's and the website's pages go unasked).
TEST(CheckoutView, TheReturnAddressEndsTheCheckoutUnshown) {
    program();
    const std::string api = standin().origin();
    const std::string website = standin().website_origin();
    // Each page leads to its own return address. Success and cancel of Sparks are on the
    // platform's origin, the game's page is on the website's.
    const struct {
        std::string url;
        CheckoutKind kind;
        std::string path;
    } cases[] = {
        {return_url("c", "cs_test_return1", api + "/store/sparks/success"), Sparks{"so_2"}, "/store/sparks/success"},
        {return_url("c", "cs_test_return2", api + "/store/sparks/cancel"), Sparks{"so_3"}, "/store/sparks/cancel"},
        {return_url("g", "cs_test_return3", website + "/games/g1?purchase=go_1"), Game{"g1", "go_1"}, "/games/g1"},
    };
    for (const auto& c : cases) {
        standin().reset();
        open_and_mount(c.url, c.kind);
        EXPECT_TRUE(pump_until([] { return !is_open(); }, 60)) << c.url;
        EXPECT_TRUE(wait_for(program().main->web_view(), "checkouts[checkouts.length - 1] === null"));
        EXPECT_TRUE(pump_until([] { return app().web_view(kViewLabel) == nullptr; }, 10));
        EXPECT_EQ(standin().log().find(c.path), std::string::npos) << c.path;
    }
}

TEST(CheckoutView, APopUpHandsThePaymentToTheBrowser) {
    program();
    const std::string url = page_url("c", "cs_test_popup1");
    const auto id = open_and_mount(url, Sparks{"so_4"});
    auto* view = app().web_view(kViewLabel);
    ASSERT_TRUE(view);
    ASSERT_TRUE(wait_for(*view, "document.getElementById('open') !== null", 60));
    // The payer's click inside the view.
    const auto xid =
        std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(program().main->native_handle()))));
    // A real click from the X server, since WebKit lets a page open a window by itself only on a
    // user's action. The window is activated first so that it takes the click.
    framework::test::run_command({"xdotool", "windowactivate", "--sync", xid});
    // Relative to "main": 500, 300 is inside the view, which covers 231 to 949 across and 88 to
    // 767 down.
    framework::test::run_command({"xdotool", "mousemove", "--window", xid, "500", "300", "click", "1"});
    EXPECT_TRUE(wait_for(program().main->web_view(),
                         "checkouts.length > 0 && checkouts[checkouts.length - 1] !== null && "
                         "checkouts[checkouts.length - 1].browserRequired === true",
                         60));
    EXPECT_TRUE(is_open());
    // The view is still found but invisible, so the payment has been set aside and not ended.
    EXPECT_TRUE(pump_until([] { return view_widget() && !gtk_widget_get_visible(view_widget()); }, 10));

    // The Program is shared by all tests, so addresses recorded earlier are dropped before the
    // comparison.
    program().opened.clear();
    EXPECT_EQ(invoke("desktop_checkout_browser", "{id: " + std::to_string(id) + "}"), "\"ok\"");
    // The browser gets the address the checkout was opened with, not the one the pop-up asked for.
    EXPECT_EQ(program().opened, std::vector<std::string>{url});
    EXPECT_TRUE(pump_until([] { return !is_open(); }, 10));
    EXPECT_EQ(last_checkout(), "null");
}

TEST(CheckoutView, ADownloadIsRefused) {
    program();
    const auto id = open_and_mount(page_url("g", "cs_test_download1"), Game{"g1", "go_2"});
    // The page asked for its file and got it as an attachment: nothing is
    // saved and the view stays on the page.
    EXPECT_TRUE(
        pump_until([] { return standin().call("GET", "/checkout/hits", "").find("file=1") != std::string::npos; }, 60));
    // The condition is never true, so this just runs the main loop for the full time and gives a
    // wrongly accepted download the chance to appear.
    pump_until([] { return false; }, 1);
    auto* view = app().web_view(kViewLabel);
    ASSERT_TRUE(view);
    // The query is included so that a view that had moved to the file's address would be noticed.
    EXPECT_EQ(eval(*view, "return location.pathname + location.search;"), "\"/g/pay/cs_test_download1\"");
    const auto downloads = std::filesystem::path(std::getenv("HOME")) / "Downloads" / "receipt.bin";
    EXPECT_FALSE(std::filesystem::exists(downloads));
    // Refusing the download does not end the payment; the checkout is closed by hand so the next
    // test starts without one.
    EXPECT_TRUE(is_open());
    EXPECT_EQ(invoke("desktop_checkout_close", "{id: " + std::to_string(id) + "}"), "\"ok\"");
}

// Last: the program is quitting afterwards.
TEST(CheckoutView, QuittingClosesTheShownCheckoutFirst) {
    program();
    open_and_mount(page_url("c", "cs_test_stay2"), Sparks{"so_5"});
    auto* view = app().web_view(kViewLabel);
    ASSERT_TRUE(view);
    ASSERT_TRUE(wait_for(*view, "document.getElementById('pay') !== null", 60));
    // Called directly, without a window event. The checkout is already closed when it returns,
    // while the view's removal needs the main loop and is waited for.
    quit_sequence(app());
    EXPECT_FALSE(is_open());
    EXPECT_TRUE(program().desktop->quitting.load());
    EXPECT_TRUE(pump_until([] { return app().web_view(kViewLabel) == nullptr; }, 10));
    // The main page still hears null, so the checkout is closed while that page is alive to be
    // told.
    EXPECT_TRUE(wait_for(program().main->web_view(), "checkouts[checkouts.length - 1] === null"));
}

}  // namespace
}  // namespace vantor::ui::checkout
