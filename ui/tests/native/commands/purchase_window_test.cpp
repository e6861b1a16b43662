// Purchase windows as the program builds them, under openbox, with a dummy
// X client as the game and a scripted daemon peer: the window is shown at
// its place only once its page is ready and sized, hides while another
// program is in front, goes with its game, and is given up (the main window
// coming forward) when there is no game, no Sparks permission, no page or
// no window any more.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>

#include "command_support.h"
#include "native/purchase/purchases.h"
#include "native/purchase/window_system.h"

// Last: Xlib defines names (Status, Bool) that our headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace vantor::ui::commands {
namespace {

namespace rs = protocol::response;
constexpr std::uint32_t kGamePid = 4242;
constexpr std::uint32_t kOtherPid = 7777;

purchase::Purchases& purchase_state() {
    static auto state = [] {
        auto made = std::make_shared<purchase::Purchases>();
        app().manage(made);
        return made;
    }();
    return *state;
}

// openbox on the test's display, once.
void window_manager() {
    static bool started = [] {
        auto system = purchase::WindowSystem::open();
        EXPECT_TRUE(system);
        GPid manager = 0;
        gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
        EXPECT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &manager, nullptr));
        return test::pump_until([&] { return system && system->lists_windows(); }, 45);
    }();
    ASSERT_TRUE(started);
}

// Windows of a client of its own, carrying made-up process ids.
struct DummyX {
    Display* display = XOpenDisplay(nullptr);
    ~DummyX() {
        if (display) XCloseDisplay(display);
    }
    Window window(std::uint32_t pid, int x, int y, int width, int height) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
        unsigned long value = pid;
        XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
        XMapWindow(display, w);
        XFlush(display);
        return w;
    }
    // As a pager asks: the window manager obeys.
    void activate(Window w) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
    }
    // The window the window manager holds active.
    Window active() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window out = 0;
        if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                               0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && count == 1)
            out = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return out;
    }
    // Activates `w` and waits until the window manager has kept it active
    // for a moment: a manager behind on its work may still give the focus
    // to a window mapped before the request, so the request is made again.
    testing::AssertionResult keep_active(Window w) {
        using Clock = std::chrono::steady_clock;
        activate(w);
        auto asked = Clock::now();
        std::optional<Clock::time_point> since;
        const bool kept = test::pump_until(
            [&] {
                const auto now = Clock::now();
                if (active() != w) {
                    since.reset();
                    if (now - asked > std::chrono::milliseconds(500)) {
                        activate(w);
                        asked = now;
                    }
                    return false;
                }
                if (!since) since = now;
                return now - *since >= std::chrono::milliseconds(200);
            },
            20);
        if (kept) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "window " << w << " is not kept active (active: " << active() << ")";
    }
    // Managed and listed, as a running game's window is by the time it asks
    // for a purchase.
    testing::AssertionResult listed(std::uint32_t pid) {
        auto system = purchase::WindowSystem::open();
        if (test::pump_until([&] { return system->find_game_window(pid).has_value(); }, 20))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << pid << " has no listed window";
    }
    void unmap(Window w) {
        XUnmapWindow(display, w);
        XFlush(display);
    }
    std::vector<std::string> states(Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<std::string> out;
        if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
                out.emplace_back(name);
                XFree(name);
            }
        }
        if (data) XFree(data);
        return out;
    }
};

void sign_in(purchase::Purchases& purchases) {
    std::optional<purchase::PurchaseWindow> dropped;
    std::lock_guard lock(purchases.mutex);
    dropped = purchase::reset(purchases);
    auth::Account account;
    account.status = auth::AccountStatus::signed_in;
    account.player = auth::account::Player{"p1", "P", "p"};
    (void)purchase::set_player(purchases, account);
}

game_checkout::Snapshot snapshot(std::uint64_t revision, std::string prompt_id, std::optional<std::uint32_t> pid) {
    game_checkout::Prompt prompt;
    prompt.id = std::move(prompt_id);
    prompt.player_id = "p1";
    prompt.game_pid = pid;
    return {revision, prompt};
}

// As the connection's thread applies it, the main loop turning meanwhile.
void apply_snapshot(const DataDir& dir, const game_checkout::Snapshot& s) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
        purchase::on_checkout(app(), dir, s);
        done = true;
    });
    EXPECT_TRUE(test::pump_until([&] { return done.load(); }, 20));
    thread.join();
}

std::uint64_t open_epoch(purchase::Purchases& purchases) {
    std::lock_guard lock(purchases.mutex);
    return purchases.window ? purchases.window->epoch : 0;
}

// The window record gone, its prompt kept from showing again, the main
// window brought back.
testing::AssertionResult given_up(purchase::Purchases& purchases, const std::string& prompt, double seconds) {
    const bool gone = test::pump_until(
        [&] {
            std::lock_guard lock(purchases.mutex);
            return !purchases.window && purchases.dismissed == prompt;
        },
        seconds);
    if (!gone) return testing::AssertionFailure() << prompt << " was not given up";
    if (!test::pump_until([] { return app().window("main")->is_visible(); }, 5))
        return testing::AssertionFailure() << "main stayed hidden";
    return testing::AssertionSuccess();
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometry(framework::Window& window) {
    auto* widget = static_cast<GtkWidget*>(window.native_handle());
    Geometry g;
    gdk_window_get_origin(gtk_widget_get_window(widget), &g.x, &g.y);
    gtk_window_get_size(GTK_WINDOW(widget), &g.width, &g.height);
    return g;
}

std::string sparks_allowed() {
    sparks::Snapshot s;
    s.player_id = "p1";
    s.catalog = sparks::Catalog{};
    s.catalog->can_purchase_sparks = true;
    return ScriptedPeer::frame(rs::Sparks{.snapshot = s});
}

// Before any window manager runs, windows cannot be listed: the game is
// its process, the window shows once ready and sized, on the primary
// monitor, and goes when the process ends. Runs first, before openbox.
TEST(PurchaseWindow, WithoutWindowListsTheGameIsItsProcess) {
    page();
    ASSERT_FALSE(purchase::WindowSystem::open()->lists_windows());
    auto& purchases = purchase_state();
    sign_in(purchases);
    auto dir = fresh_dir("purchase-process");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> { return sparks_allowed(); });
    const DataDir data_dir = [dir] { return platform::IoResult<fs::path>(dir); };

    GPid game = 0;
    gchar* argv[] = {const_cast<gchar*>("sleep"), const_cast<gchar*>("60"), nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                              nullptr, nullptr, &game, nullptr));
    apply_snapshot(data_dir, snapshot(1, "pr_process", static_cast<std::uint32_t>(game)));
    const auto epoch = open_epoch(purchases);
    auto* window = app().window(purchase::window_label(epoch));
    ASSERT_TRUE(window);
    auto& view = window->web_view();
    ASSERT_TRUE(test::wait_for(view, "window.fixtureReady === true"));
    EXPECT_EQ(test::eval(view, R"(await fixture.invoke('desktop_purchase_message', {message: {kind: 'ready'}});
        await fixture.invoke('desktop_purchase_message', {message: {kind: 'resize', height: 10}});
        return true;)"),
              "true");
    ASSERT_TRUE(test::pump_until([&] { return window->is_visible(); }, 10));
    EXPECT_TRUE(test::pump_until(
        [&] {
            auto g = geometry(*window);
            return g.width == 446 && g.height == 200;
        },
        5))
        << geometry(*window).width << "x" << geometry(*window).height << " at " << geometry(*window).x << ","
        << geometry(*window).y;

    app().window("main")->hide();
    kill(game, SIGTERM);
    int status = 0;
    waitpid(game, &status, 0);
    g_spawn_close_pid(game);
    EXPECT_TRUE(given_up(purchases, "pr_process", 5));
}

TEST(PurchaseWindow, ShownAtItsPlaceOnceReadyAndSizedWhileTheGameIsInFrontAndGoneWithTheGame) {
    page();
    window_manager();
    auto& purchases = purchase_state();
    sign_in(purchases);
    auto dir = fresh_dir("purchase-window");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> { return sparks_allowed(); });
    const DataDir data_dir = [dir] { return platform::IoResult<fs::path>(dir); };

    DummyX x;
    ASSERT_TRUE(x.display);
    const Window other = x.window(kOtherPid, 0, 0, 300, 200);
    const Window game = x.window(kGamePid, 200, 100, 800, 600);
    ASSERT_TRUE(x.listed(kGamePid));
    x.activate(game);

    apply_snapshot(data_dir, snapshot(1, "pr_1", kGamePid));
    const auto epoch = open_epoch(purchases);
    ASSERT_NE(epoch, 0u);
    auto* window = app().window(purchase::window_label(epoch));
    ASSERT_TRUE(window);
    auto& view = window->web_view();
    ASSERT_TRUE(test::wait_for(view, "window.fixtureReady === true"));
    EXPECT_EQ(test::eval(view, R"(window.states = [];
        await fixture.listen('purchase-state', (e) => states.push(e.payload));
        await fixture.invoke('desktop_purchase_message', {message: {kind: 'ready'}});
        return true;)"),
              "true");
    EXPECT_TRUE(test::wait_for(view, "states.length === 1"));
    EXPECT_TRUE(same_json(test::eval(view, "return [states[0].kind, states[0].epoch, states[0].spending];"),
                          R"(["snapshot", )" + std::to_string(epoch) + R"(, "allowed"])"));
    // Ready, but no height yet: still hidden.
    test::pump_until([] { return false; }, 0.6);
    EXPECT_FALSE(window->is_visible());

    EXPECT_EQ(test::eval(view, R"(await fixture.invoke('desktop_purchase_message',
        {message: {kind: 'resize', height: 300}}); return true;)"),
              "true");
    ASSERT_TRUE(test::pump_until([&] { return window->is_visible(); }, 10));
    // 446 wide, centred on the 1600 x 1000 screen.
    ASSERT_TRUE(test::pump_until(
        [&] {
            auto g = geometry(*window);
            return g.width == 446 && g.height == 300 && g.x == 577 && g.y == 350;
        },
        5))
        << geometry(*window).x << "," << geometry(*window).y << " " << geometry(*window).width << "x"
        << geometry(*window).height;
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(static_cast<GtkWidget*>(window->native_handle())));
    const auto states = x.states(xid);
    EXPECT_NE(std::ranges::find(states, "_NET_WM_STATE_SKIP_TASKBAR"), states.end());
    EXPECT_NE(std::ranges::find(states, "_NET_WM_STATE_ABOVE"), states.end());

    // Another program in front hides it; the game back in front shows it.
    const auto windows = [&] {
        return "active " + std::to_string(x.active()) + ", other " + std::to_string(other) + ", game " +
               std::to_string(game) + ", purchase window " + std::to_string(xid);
    };
    ASSERT_TRUE(x.keep_active(other));
    EXPECT_TRUE(test::pump_until([&] { return !window->is_visible(); }, 5)) << windows();
    ASSERT_TRUE(x.keep_active(game));
    EXPECT_TRUE(test::pump_until([&] { return window->is_visible(); }, 5)) << windows();

    // It never leaves the program's own pages: not for a file, another
    // host, nor a local server, which could confirm purchases.
    for (const std::string target : {"file:///etc/hostname", "https://www.vantor.test/", "http://localhost:8080/"}) {
        test::eval(view, "location.href = '" + target + "'; return true;");
        test::pump_until([] { return false; }, 0.3);
        EXPECT_EQ(test::eval(view, "return location.href;"), "\"vantor-ui://localhost/checkout.html\"") << target;
    }

    // A new revision of the same prompt reaches the same window's page.
    apply_snapshot(data_dir, snapshot(2, "pr_1", kGamePid));
    EXPECT_TRUE(test::wait_for(view, "states.length === 2 && states[1].checkout.revision === 2"));
    EXPECT_EQ(app().window(purchase::window_label(epoch)), window);
    EXPECT_EQ(open_epoch(purchases), epoch);

    // The game's window gone: the purchase window goes in a tick.
    app().window("main")->hide();
    x.unmap(game);
    EXPECT_TRUE(given_up(purchases, "pr_1", 5));
    EXPECT_TRUE(test::pump_until([&] { return app().window(purchase::window_label(epoch)) == nullptr; }, 5));
    // Given up, that prompt gets no window again.
    apply_snapshot(data_dir, snapshot(3, "pr_1", kGamePid));
    EXPECT_EQ(open_epoch(purchases), 0u);
}

// Two prompts in quick succession leave one window, the second's; an older
// snapshot changes nothing.
TEST(PurchaseWindow, ANewPromptReplacesTheWindow) {
    page();
    window_manager();
    auto& purchases = purchase_state();
    sign_in(purchases);
    auto dir = fresh_dir("purchase-replace");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> { return sparks_allowed(); });
    const DataDir data_dir = [dir] { return platform::IoResult<fs::path>(dir); };
    DummyX x;
    ASSERT_TRUE(x.display);
    const Window game = x.window(kGamePid, 200, 100, 800, 600);
    ASSERT_TRUE(x.listed(kGamePid));

    apply_snapshot(data_dir, snapshot(5, "pr_a", kGamePid));
    const auto first = open_epoch(purchases);
    apply_snapshot(data_dir, snapshot(6, "pr_b", kGamePid));
    const auto second = open_epoch(purchases);
    EXPECT_GT(second, first);
    EXPECT_TRUE(test::pump_until([&] { return app().window(purchase::window_label(first)) == nullptr; }, 5));
    EXPECT_TRUE(app().window(purchase::window_label(second)));
    apply_snapshot(data_dir, snapshot(4, "pr_c", kGamePid));
    EXPECT_EQ(open_epoch(purchases), second);

    std::optional<purchase::PurchaseWindow> dropped;
    {
        std::lock_guard lock(purchases.mutex);
        dropped = purchase::reset(purchases);
    }
    x.unmap(game);
}

enum class Fault { no_pid, pid_zero, sparks_refused, never_ready, destroyed };

TEST(PurchaseWindow, GivenUpWithoutAGameASparksPermissionAReadyPageOrItsWindow) {
    page();
    window_manager();
    auto& purchases = purchase_state();
    DummyX x;
    ASSERT_TRUE(x.display);
    const Window game = x.window(kGamePid, 200, 100, 800, 600);
    ASSERT_TRUE(x.listed(kGamePid));
    x.activate(game);
    std::atomic<bool> refuse{false};
    auto dir = fresh_dir("purchase-faults");
    ScriptedPeer peer(dir, [&](const std::string&) -> std::optional<std::string> {
        if (refuse) return ScriptedPeer::frame(rs::SparksRejected{.problem = sparks::Problem::unavailable});
        return sparks_allowed();
    });
    const DataDir data_dir = [dir] { return platform::IoResult<fs::path>(dir); };

    const struct {
        Fault fault;
        std::optional<std::uint32_t> pid;
        double seconds;
    } cases[] = {
        {Fault::no_pid, std::nullopt, 5},   {Fault::pid_zero, 0, 5},         {Fault::sparks_refused, kGamePid, 10},
        {Fault::never_ready, kGamePid, 25}, {Fault::destroyed, kGamePid, 5},
    };
    // As the start-up wires it.
    app().set_window_event_handler([](framework::Window& window, framework::WindowEvent event) {
        return purchase::on_window_event(app(), window, event) && event == framework::WindowEvent::close_requested;
    });
    std::uint64_t revision = 10;
    for (const auto& c : cases) {
        sign_in(purchases);
        refuse = c.fault == Fault::sparks_refused;
        app().window("main")->hide();
        test::pump_until([] { return !app().window("main")->is_visible(); }, 5);
        const std::string prompt = "pr_fault_" + std::to_string(static_cast<int>(c.fault));
        apply_snapshot(data_dir, snapshot(++revision, prompt, c.pid));
        if (c.fault == Fault::destroyed) {
            // Gone from under the program, not through its record.
            auto* window = app().window(purchase::window_label(open_epoch(purchases)));
            ASSERT_TRUE(window);
            window->destroy();
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(given_up(purchases, prompt, c.seconds)) << prompt;
        if (c.fault == Fault::never_ready) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, 14s);
        }
        // Nothing was built without a game.
        if (!c.pid || *c.pid == 0) {
            EXPECT_EQ(peer.bodies().size(), 0u) << prompt;
        }
    }
    app().set_window_event_handler([](framework::Window&, framework::WindowEvent) { return false; });
    x.unmap(game);
}

// The display's one screen split into a left and a right monitor (the left
// one keeps the screen's output), as a window manager sees two screens.
bool split_monitors() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    const bool ok = resources && resources->noutput > 0;
    for (int half = 0; ok && half < 2; ++half) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, half == 0 ? 1 : 0);
        monitor->name = XInternAtom(display, half == 0 ? "left" : "right", False);
        monitor->primary = half == 0;
        monitor->x = half * (width / 2);
        monitor->width = width / 2;
        monitor->height = height;
        monitor->mwidth = width / 8;
        monitor->mheight = height / 4;
        if (half == 0) monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    }
    if (resources) XRRFreeScreenResources(resources);
    XSync(display, False);
    XCloseDisplay(display);
    return ok;
}

// Two monitors side by side: the window goes to the middle of the one that
// shows the game's centre, and follows the game to the other.
TEST(PurchaseWindow, CentredOnTheGamesMonitorOfTwo) {
    page();
    window_manager();
    ASSERT_TRUE(split_monitors());
    const auto monitors = app().monitors();
    ASSERT_EQ(monitors.size(), 2u);
    auto& purchases = purchase_state();
    sign_in(purchases);
    auto dir = fresh_dir("purchase-screens");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> { return sparks_allowed(); });
    const DataDir data_dir = [dir] { return platform::IoResult<fs::path>(dir); };

    DummyX x;
    ASSERT_TRUE(x.display);
    const Window game = x.window(kGamePid, monitors[1].x + 100, 50, 400, 300);
    ASSERT_TRUE(x.listed(kGamePid));
    // Where the window manager put it is its own choice: moved there.
    const auto moved_to = [&](int left) {
        XMoveWindow(x.display, game, left, 50);
        XFlush(x.display);
        auto system = purchase::WindowSystem::open();
        return test::pump_until(
            [&] {
                auto found = system->find_game_window(kGamePid);
                return found && found->left >= left && found->left < left + 200;
            },
            10);
    };
    ASSERT_TRUE(moved_to(monitors[1].x + 100));
    x.activate(game);
    apply_snapshot(data_dir, snapshot(1, "pr_screens", kGamePid));
    auto* window = app().window(purchase::window_label(open_epoch(purchases)));
    ASSERT_TRUE(window);
    auto& view = window->web_view();
    ASSERT_TRUE(test::wait_for(view, "window.fixtureReady === true"));
    const auto centred = [&](const framework::Monitor& m, int height) {
        const int want_x = m.x + (m.width - 446) / 2;
        const int want_y = m.y + (m.height - height) / 2;
        const bool placed = test::pump_until(
            [&] {
                auto g = geometry(*window);
                return window->is_visible() && g.x == want_x && g.y == want_y;
            },
            10);
        if (placed) return ::testing::AssertionSuccess();
        const auto g = geometry(*window);
        return ::testing::AssertionFailure() << g.x << "," << g.y << " not " << want_x << "," << want_y;
    };
    EXPECT_EQ(test::eval(view, R"(await fixture.invoke('desktop_purchase_message', {message: {kind: 'ready'}});
        await fixture.invoke('desktop_purchase_message', {message: {kind: 'resize', height: 250}});
        return true;)"),
              "true");
    EXPECT_TRUE(centred(monitors[1], 250));

    // The game moves to the left monitor; the window follows when it is
    // placed again (a new height).
    ASSERT_TRUE(moved_to(100));
    EXPECT_EQ(test::eval(view, R"(await fixture.invoke('desktop_purchase_message',
        {message: {kind: 'resize', height: 260}}); return true;)"),
              "true");
    EXPECT_TRUE(centred(monitors[0], 260));

    std::optional<purchase::PurchaseWindow> dropped;
    {
        std::lock_guard lock(purchases.mutex);
        dropped = purchase::reset(purchases);
    }
    x.unmap(game);
}

}  // namespace
}  // namespace vantor::ui::commands
