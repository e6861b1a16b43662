// The main window's operations and links on a real window: a lost page's way
// out (none over a quit, the panel with every dialog of a lost page, the
// keyboard off "Quit" and in the panel's buttons); a link shows the
// hidden window and waits in the slot for the page, which takes it; the
// page's fullscreen toggle; a pinned window unpinned when it loses the focus;
// operations on a missing window do nothing. The program's own states and
// command handler, on the fixture pages.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "../peer_process.h"
#include "../test_application.h"
#include "../window_support.h"
#include "json/codec.h"
#include "native/assistant/turns.h"
#include "native/challenge/challenge.h"
#include "native/checkout/checkout.h"
#include "native/commands/call.h"
#include "native/commands/registry.h"
#include "native/integration/integration.h"
#include "native/links/links.h"
#include "native/main_page/not_responding.h"
#include "native/purchase/purchases.h"
#include "native/shell/desktop.h"
#include "native/startup/states.h"
#include "native/update/updates.h"
#include "native/web_game/games.h"
#include "web_game_support.h"

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef None
#undef Bool
#undef Status

namespace vantor::ui {
namespace {

using framework::test::spin_until;
using test::eval;
using test::wait_for;
using test::web_processes;

// A window manager on the test's display, started once: without one no
// window is ever fullscreen or loses the focus to another.
void window_manager() { web_game::fixtures::window_manager(test::test_application()); }

// The program's states and page commands on the test application, once.
Desktop& program_states() {
    static Desktop* desktop = [] {
        auto& app = test::test_application();
        auto shared = register_states(app);
        static commands::Context context = commands::Context::program(app, *shared);
        app.set_dispatcher([](framework::Invocation& invocation) { return commands::dispatch(context, invocation); });
        app.set_window_event_handler([desktop = shared.get()](framework::Window& window, framework::WindowEvent event) {
            return main_window_event(*desktop, window, event);
        });
        return shared.get();
    }();
    return *desktop;
}

// The mapped message dialog, if any.
GtkWidget* shown_dialog() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    g_list_free(all);
    return found;
}

// The texts of the mapped buttons inside a widget.
void shown_buttons(GtkWidget* widget, std::vector<std::string>& out) {
    if (!gtk_widget_get_mapped(widget)) return;
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
        out.emplace_back(gtk_button_get_label(GTK_BUTTON(widget)));
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) shown_buttons(GTK_WIDGET(child->data), out);
    g_list_free(children);
}

// The main window's page, its process killed twice within seconds: lost.
void lose(framework::Window& window, Desktop& desktop) {
    auto first = web_processes();
    ASSERT_FALSE(first.empty());
    for (pid_t pid : first) ::kill(pid, SIGKILL);
    ASSERT_TRUE(wait_for(window.web_view(), "window.fixtureReady === true && window.vantorNative.ownLoad === true"));
    for (pid_t pid : web_processes())
        if (!first.contains(pid)) ::kill(pid, SIGKILL);
    ASSERT_TRUE(spin_until([&] { return desktop.main_page.phase() == PagePhase::lost; }, 20));
}

TEST(Shell, APageLostWhileTheProgramQuitsOpensNoDialogOverTheQuit) {
    auto& desktop = program_states();
    auto& app = test::test_application();
    app.set_page_handler([&app, &desktop](framework::WebView& view, framework::PageEvent event) {
        if (view.label() == "main") main_page_event(app, desktop, event);
    });
    auto& window = test::open("main", "index.html");
    auto buttons = [&window] {
        std::vector<std::string> out;
        shown_buttons(GTK_WIDGET(window.native_handle()), out);
        return out;
    };

    desktop.quitting = true;
    lose(window, desktop);
    spin_until([] { return shown_dialog() != nullptr; }, 3);
    EXPECT_EQ(shown_dialog(), nullptr) << "the quit just finishes";
    EXPECT_EQ(buttons(), std::vector<std::string>{});
    desktop.quitting = false;

    // Lost when no quit runs: the window says so itself, under the dialog.
    window.web_view().load_again_for_player();
    ASSERT_TRUE(wait_for(window.web_view(), "window.fixtureReady === true"));
    lose(window, desktop);
    EXPECT_TRUE(spin_until([] { return shown_dialog() != nullptr; }, 10));
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Reload window", "Quit"}));
    EXPECT_TRUE(desktop.main_page.not_responding.is_open());
    if (GtkWidget* dialog = shown_dialog()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    EXPECT_FALSE(desktop.main_page.not_responding.is_open());
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Reload window", "Quit"})) << "cancelled, the window keeps them";

    // Its "Reload window" brings the page back, and the page takes the window again.
    window.web_view().load_again_for_player();
    ASSERT_TRUE(wait_for(window.web_view(), "window.fixtureReady === true"));
    EXPECT_EQ(buttons(), std::vector<std::string>{});
    app.set_page_handler(nullptr);
    test::close(window);
}

// The label of the button that has a window's focus; empty when the focus
// is on anything else or nothing.
std::string focused_button(GtkWidget* window) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    return focus && GTK_IS_BUTTON(focus) && gtk_button_get_label(GTK_BUTTON(focus))
               ? gtk_button_get_label(GTK_BUTTON(focus))
               : "";
}

// The dialog opens on "Cancel"; the window's own panel keeps the keyboard
// in its buttons, round past either end, with the dead page out of the
// focus chain; the page back has it again.
TEST(Shell, ALostPagesWayOutKeepsTheKeyboardOffQuitAndInItsButtons) {
    auto& desktop = program_states();
    auto& app = test::test_application();
    app.set_page_handler([&app, &desktop](framework::WebView& view, framework::PageEvent event) {
        if (view.label() == "main") main_page_event(app, desktop, event);
    });
    auto& window = test::open("main", "index.html");
    auto* widget = GTK_WIDGET(window.native_handle());
    lose(window, desktop);
    ASSERT_TRUE(spin_until([] { return shown_dialog() != nullptr; }, 10));
    EXPECT_EQ(focused_button(shown_dialog()), "Cancel");
    gtk_dialog_response(GTK_DIALOG(shown_dialog()), GTK_RESPONSE_DELETE_EVENT);

    EXPECT_EQ(focused_button(widget), "Reload window");
    const std::string round[] = {"Reload window", "Quit"};
    int at = 0;
    for (GtkDirectionType direction : {GTK_DIR_TAB_FORWARD, GTK_DIR_TAB_BACKWARD}) {
        for (int i = 0; i < 6; ++i) {
            gtk_widget_child_focus(widget, direction);
            at = 1 - at;
            EXPECT_EQ(focused_button(widget), round[at])
                << (direction == GTK_DIR_TAB_FORWARD ? "Tab " : "Shift+Tab ") << i;
        }
    }

    window.web_view().load_again_for_player();
    ASSERT_TRUE(wait_for(window.web_view(), "window.fixtureReady === true"));
    // The main page's view: what the window's overlay lays everything else over.
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(widget))));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(widget)), view) << "the page has the keyboard again";
    EXPECT_TRUE(gtk_widget_is_sensitive(view));
    app.set_page_handler(nullptr);
    test::close(window);
}

// A page lost while a restart into an update owns the program's ending
// shows nothing then; once the restart gives up, the window offers its way
// out as for any lost page: the dialog, and its own panel, which stays
// after Cancel. So too when the dialog first comes from the window's close.
TEST(Shell, APageLostWhileARestartRanOffersItsWayOutOnceTheRestartGivesUp) {
    auto& desktop = program_states();
    auto& app = test::test_application();
    app.set_page_handler([&app, &desktop](framework::WebView& view, framework::PageEvent event) {
        if (view.label() == "main") main_page_event(app, desktop, event);
    });
    auto& window = test::open("main", "index.html");
    auto buttons = [&window] {
        std::vector<std::string> out;
        shown_buttons(GTK_WIDGET(window.native_handle()), out);
        return out;
    };
    const std::vector<std::string> way_out{"Reload window", "Quit"};
    const struct {
        const char* name;
        std::function<void()> then;
    } cases[] = {
        {"the restart's give-up", [&app] { after_ending_released(app); }},
        {"the window's close", [&app] { bring_not_responding_forward(app); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(desktop.claim_restart());
        lose(window, desktop);
        spin_until([] { return shown_dialog() != nullptr; }, 2);
        EXPECT_EQ(shown_dialog(), nullptr);
        EXPECT_EQ(buttons(), std::vector<std::string>{});
        ASSERT_FALSE(desktop.release_restart(false));

        c.then();
        EXPECT_TRUE(spin_until([] { return shown_dialog() != nullptr; }, 10));
        EXPECT_EQ(buttons(), way_out);
        if (GtkWidget* dialog = shown_dialog()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        EXPECT_FALSE(desktop.main_page.not_responding.is_open());
        EXPECT_EQ(buttons(), way_out) << "cancelled, the window keeps them";

        window.web_view().load_again_for_player();
        ASSERT_TRUE(wait_for(window.web_view(), "window.fixtureReady === true"));
        EXPECT_EQ(buttons(), std::vector<std::string>{});
    }
    app.set_page_handler(nullptr);
    test::close(window);
}

// The dialog brought forward (a close of the window, a new start) while the
// program quits opens nothing over the quit, though the page stays lost.
TEST(Shell, ALostPagesDialogIsNotBroughtForwardWhileTheProgramQuits) {
    auto& desktop = program_states();
    auto& app = test::test_application();
    app.set_page_handler([&app, &desktop](framework::WebView& view, framework::PageEvent event) {
        if (view.label() == "main") main_page_event(app, desktop, event);
    });
    auto& window = test::open("main", "index.html");
    lose(window, desktop);
    ASSERT_TRUE(spin_until([] { return shown_dialog() != nullptr; }, 10));
    gtk_dialog_response(GTK_DIALOG(shown_dialog()), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_EQ(shown_dialog(), nullptr);

    desktop.quitting = true;
    bring_not_responding_forward(app);
    spin_until([] { return shown_dialog() != nullptr; }, 2);
    EXPECT_EQ(shown_dialog(), nullptr) << "the quit just finishes";
    EXPECT_FALSE(desktop.main_page.not_responding.is_open());
    EXPECT_EQ(desktop.main_page.phase(), PagePhase::lost);

    // Not quitting, the same path opens it.
    desktop.quitting = false;
    bring_not_responding_forward(app);
    EXPECT_TRUE(spin_until([] { return shown_dialog() != nullptr; }, 10));
    if (GtkWidget* dialog = shown_dialog()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    window.web_view().load_again_for_player();
    ASSERT_TRUE(wait_for(window.web_view(), "window.fixtureReady === true"));
    app.set_page_handler(nullptr);
    test::close(window);
}

TEST(Shell, ALinkShowsTheHiddenMainWindowAndWaitsForThePage) {
    auto& app = test::test_application();
    auto* desktop = &program_states();

    show_main_window(app);  // no window yet: nothing happens
    raise_main_window(app);
    spin_until([] { return false; }, 0.2);
    EXPECT_FALSE(desktop->main_pinned);

    framework::WindowOptions options;
    options.view.label = "main";
    options.view.url = framework::Application::asset_url("index.html");
    options.title = "Vantor Games";
    options.visible = false;
    options.decorations = false;
    auto window = app.create_window(std::move(options));
    ASSERT_TRUE(window) << window.error();
    EXPECT_FALSE((*window)->is_visible());

    handle_link_args(app, *desktop, {"prog", "--background", "vantor-desktop://game/one", "vantor-desktop://library"});
    ASSERT_TRUE(spin_until([&] { return (*window)->is_visible(); }));
    auto link = take_pending_link(*desktop);
    ASSERT_TRUE(link);
    EXPECT_EQ(json::to_json(*link), R"({"kind":"game","game":"one"})");
    EXPECT_FALSE(take_pending_link(*desktop));

    raise_main_window(app);
    ASSERT_TRUE(spin_until([&] { return desktop->main_pinned.load(); }));
    (*window)->destroy();
    show_main_window(app);
    spin_until([] { return false; }, 0.2);
}

TEST(Shell, TheEightStatesAreRegistered) {
    auto& app = test::test_application();
    auto& desktop = program_states();
    EXPECT_EQ(app.state<Desktop>(), &desktop);
    EXPECT_TRUE(app.state<integration::Integration>());
    EXPECT_TRUE(app.state<assistant::Turns>());
    EXPECT_TRUE(app.state<checkout::Checkout>());
    EXPECT_TRUE(app.state<purchase::Purchases>());
    EXPECT_TRUE(app.state<challenge::Challenge>());
    EXPECT_TRUE(app.state<update::Updates>());
    EXPECT_TRUE(app.state<web_game::Games>());
}

// A second start hands its link over: the page hears "desktop-link" and
// takes the link with its command, once; the newer of two untaken links wins.
TEST(Shell, ThePageTakesAHandedOverLink) {
    auto& app = test::test_application();
    auto& desktop = program_states();
    auto& window = test::open("main", "index.html");
    auto& view = window.web_view();
    eval(view, R"(
        window.taken = [];
        await fixture.listen('desktop-link', async () => taken.push(await fixture.invoke('desktop_take_link')));
        return true;)");

    handle_link_args(app, desktop, {"vantor-desktop-ui", "vantor-desktop://game/two"});
    ASSERT_TRUE(wait_for(view, "taken.length === 1"));
    const std::string shown = "return taken.map((l) => l && [l.kind, l.game].join(' '));";
    EXPECT_EQ(eval(view, shown), R"(["game two"])");
    EXPECT_EQ(eval(view, "return await fixture.invoke('desktop_take_link');"), "null");

    // Two hand-overs before the page looks: only the second is there.
    handle_link_args(app, desktop, {"vantor-desktop-ui", "vantor-desktop://game/three"});
    handle_link_args(app, desktop, {"vantor-desktop-ui", "vantor-desktop://settings"});
    ASSERT_TRUE(wait_for(view, "taken.length >= 2"));
    test::pump_until([] { return false; }, 0.3);
    EXPECT_EQ(eval(view, shown), R"(["game two","settings ",null])");
    test::close(window);
}

TEST(Shell, FullscreenToggledTwiceIsWindowedAgain) {
    window_manager();
    program_states();
    auto& window = test::open("main", "index.html");
    auto& view = window.web_view();
    EXPECT_EQ(eval(view, "return await fixture.invoke('desktop_toggle_fullscreen');"), "null");
    EXPECT_TRUE(test::pump_until([&] { return window.is_fullscreen(); }));
    EXPECT_EQ(eval(view, "return await fixture.invoke('desktop_toggle_fullscreen');"), "null");
    EXPECT_TRUE(test::pump_until([&] { return !window.is_fullscreen(); }));
    test::close(window);
}

// A request for the player's attention ends when the window gets the focus.
TEST(Shell, TheFocusClearsTheAttentionRequest) {
    window_manager();
    auto& app = test::test_application();
    auto& desktop = program_states();
    auto& main = test::open("main", "index.html");
    raise_main_window(app);
    ASSERT_TRUE(test::pump_until([&] { return main.has_focus(); }));
    std::vector<GtkWindow*> urgent;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (!gtk_window_is_active(window)) continue;
        gtk_window_set_urgency_hint(window, TRUE);
        urgent.push_back(window);
    }
    g_list_free(toplevels);
    ASSERT_EQ(urgent.size(), 1u);
    window_event(app, desktop, main, framework::WindowEvent::focus_changed);
    EXPECT_FALSE(gtk_window_get_urgency_hint(urgent.front()));
    desktop.main_pinned = false;
    test::close(main);
}

// Brought forward for a prompt, the window stays on top only until the
// player turns to another window.
TEST(Shell, APinnedWindowThatLosesTheFocusIsUnpinned) {
    window_manager();
    auto& app = test::test_application();
    auto& desktop = program_states();
    auto& main = test::open("main", "index.html");
    framework::WindowOptions options;
    options.view.label = "other";
    options.view.url = framework::Application::asset_url("index.html");
    options.title = "Another window";
    auto created = app.create_window(std::move(options));
    ASSERT_TRUE(created) << created.error();
    auto& other = **created;

    raise_main_window(app);
    ASSERT_TRUE(test::pump_until([&] { return desktop.main_pinned && main.has_focus(); }));
    // The player clicks the other window: the manager activates it.
    EXPECT_TRUE(framework::test::run_command(
        {"xdotool", "search", "--sync", "--name", "^Another window$", "windowactivate", "--sync"}));
    // GTK may see the focus go a turn after the manager's event that unpins.
    EXPECT_TRUE(test::pump_until([&] { return !desktop.main_pinned && !main.has_focus(); }));
    EXPECT_FALSE(main.has_focus());

    // Focus events of other windows change nothing.
    desktop.main_pinned = true;
    EXPECT_FALSE(main_window_event(desktop, other, framework::WindowEvent::focus_changed));
    EXPECT_TRUE(desktop.main_pinned);
    // The close button hides "main" behind a shown tray icon and unpins it.
    desktop.tray_shown = true;
    EXPECT_TRUE(main_window_event(desktop, main, framework::WindowEvent::close_requested));
    EXPECT_FALSE(desktop.main_pinned);
    EXPECT_TRUE(test::pump_until([&] { return !main.is_visible(); }));
    desktop.main_pinned = false;
    desktop.tray_shown = false;
    test::close(other);
    test::close(main);
}

bool iconified(framework::Window& window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.native_handle()));
    return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
}

// With no tray to show the icon, closing "main" minimises it: it stays
// mapped for the window manager's lists. A hidden window whose tray goes
// away comes back the same way, and one on screen is left alone.
TEST(Shell, WithoutATrayTheMainWindowIsMinimisedNotHidden) {
    window_manager();
    auto& app = test::test_application();
    auto& desktop = program_states();
    auto& main = test::open("main", "index.html");
    ASSERT_TRUE(test::pump_until([&] { return main.has_focus(); }));

    tray_shown_changed(app, desktop, false);
    EXPECT_FALSE(desktop.tray_shown);
    EXPECT_FALSE(iconified(main)) << "a window on screen stays";
    EXPECT_TRUE(main_window_event(desktop, main, framework::WindowEvent::close_requested));
    ASSERT_TRUE(test::pump_until([&] { return iconified(main); }));
    EXPECT_TRUE(main.is_visible());
    show_main_window(app);
    ASSERT_TRUE(test::pump_until([&] { return !iconified(main) && main.has_focus(); }));

    // A tray comes: closing hides; the tray goes: back, minimised.
    tray_shown_changed(app, desktop, true);
    EXPECT_TRUE(main_window_event(desktop, main, framework::WindowEvent::close_requested));
    ASSERT_TRUE(test::pump_until([&] { return !main.is_visible(); }));
    tray_shown_changed(app, desktop, false);
    ASSERT_TRUE(test::pump_until([&] { return main.is_visible() && iconified(main); }));
    desktop.tray_shown = false;
    test::close(main);
}

}  // namespace
}  // namespace vantor::ui
