// Dialogs under a virtual display: each opens modal and transient for its
// window with the caller's texts, and a click on one of its buttons (or
// closing it) gives the matching answer.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>

#include "framework/application.h"
#include "framework/dialogs.h"
#include "peer_process.h"
#include "test_application.h"

namespace vantor::framework {
namespace {

namespace fs = std::filesystem;
using test::spin_until;

// One application serves all the tests here. Each opens its window as "main" and destroys it
// before it ends, so that the next one starts without it.
Application& app() { return ui::test::test_application(); }

Window& open_window(const std::string& label) {
    WindowOptions options;
    options.view.label = label;
    options.view.url = Application::asset_url("index.html");
    options.title = "Vantor Games";
    auto window = app().create_window(std::move(options));
    // The error is read only when no window came back, since a result that holds a window has no
    // error to give.
    EXPECT_TRUE(window) << (window ? "" : window.error());
    return **window;
}

// The one visible dialog, once it is mapped.
GtkDialog* open_dialog() {
    // Stays null when no dialog is mapped before the wait runs out, so callers check the result
    // before they use it.
    GtkDialog* found = nullptr;
    spin_until([&] {
        // GTK hands over a new list but no references to the windows in it, so only the list is
        // freed. If two dialogs were mapped, the later one in the list would win; a test therefore
        // lets one go before it looks for the next.
        GList* all = gtk_window_list_toplevels();
        for (GList* w = all; w; w = w->next)
            if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_DIALOG(w->data);
        g_list_free(all);
        return found != nullptr;
    });
    return found;
}

std::vector<std::string> button_labels(GtkDialog* dialog) {
    std::vector<std::string> out;
    // A message's buttons have the responses 0, 1, 2 in the order they were given, and the first
    // number without a button ends the list. GTK's own responses are negative, so buttons that use
    // those are not found this way.
    for (int i = 0;; ++i) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, i);
        if (!button) break;
        out.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
    }
    return out;
}

// Emits the button's clicked signal directly, with no pointer event. That is why it works at once
// on a dialog that still turns pointer presses away; press_pointer is there to test that rule.
void click(GtkDialog* dialog, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    // A failed assertion leaves only this helper. The calling test goes on and fails at its wait
    // for an answer.
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
}

// For string properties only: g_object_get gives a copy that has to be freed, and a property
// without a value reads as empty. A property of another type, such as the message type, must be
// read into a variable of that type.
std::string property(GtkDialog* dialog, const char* name) {
    gchar* value = nullptr;
    g_object_get(dialog, name, &value, nullptr);
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

TEST(Dialogs, MessageIsModalForItsWindowWithItsTextsAndButtonsAndGivesTheChosenButton) {
    Window& window = open_window("main");
    // A list and not a single value, so that a second call of the callback would show.
    std::vector<std::optional<std::string>> answers;
    Dialogs::message({"Quit Vantor Games?",
                      "Vantor Games is not responding. Quitting also stops any game that is running.",
                      MessageKind::warning,
                      {"Quit", "Reload window", "Cancel"},
                      &window,
                      {}},
                     [&](std::optional<std::string> chosen) { answers.push_back(chosen); });
    GtkDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    // Transient for the window it was given, which keeps the dialog above that window.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window.native_handle()));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Quit Vantor Games?");
    EXPECT_EQ(property(dialog, "text"),
              "Vantor Games is not responding. Quitting also stops any game that is running.");
    GtkMessageType type{};
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_WARNING);
    EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Quit", "Reload window", "Cancel"}));
    EXPECT_TRUE(answers.empty()) << "open without blocking";

    // Response 1 is the second button, "Reload window". A choice in the middle shows that the
    // answer follows the button and is not simply the first or the last.
    click(dialog, 1);
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
    // The condition is never true, so this runs the main loop for the whole 0.2 seconds and gives
    // a second answer time to arrive.
    spin_until([] { return false; }, 0.2);
    ASSERT_EQ(answers.size(), 1u) << "answered exactly once";
    EXPECT_EQ(answers[0], "Reload window");
    window.destroy();
}

// Held by its handle, not found by its title: it tells whether the dialog
// is open and brings it forward, and says closed once it is answered.
TEST(Dialogs, AMessageOpensOnItsFirstButtonWithTheFocusShownAndItsHandleFollowsIt) {
    Window& window = open_window("main");
    std::vector<std::optional<std::string>> answers;
    // A handle made without a dialog must answer both questions with false, before message() has
    // given it anything to follow.
    MessageDialog held;
    EXPECT_FALSE(held.is_open());
    EXPECT_FALSE(held.bring_forward());
    held =
        Dialogs::message({"Quit Vantor Games?", "Text", MessageKind::warning, {"Quit", "Reload window"}, &window, {}},
                         [&](std::optional<std::string> chosen) { answers.push_back(chosen); });
    GtkDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    // With no focused button given, the first one takes the focus.
    ASSERT_TRUE(focus && GTK_IS_BUTTON(focus));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(focus)), "Quit");
    EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(dialog))) << "shown before any key";
    // The ring: solid, two pixels, the button's own text colour.
    GtkStyleContext* style = gtk_widget_get_style_context(focus);
    GtkBorderStyle ring{};
    int width = 0;
    GdkRGBA* colour = nullptr;
    // Read for the state the button is in now, focus included, since the ring belongs to that
    // state. The colour comes back as an allocated copy, to be freed below; the style and the
    // width are plain values.
    gtk_style_context_get(style, gtk_style_context_get_state(style), "outline-style", &ring, "outline-width", &width,
                          "outline-color", &colour, nullptr);
    GdkRGBA text{};
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
    EXPECT_EQ(ring, GTK_BORDER_STYLE_SOLID);
    EXPECT_EQ(width, 2);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(gdk_rgba_equal(colour, &text));
    gdk_rgba_free(colour);

    EXPECT_TRUE(held.is_open());
    EXPECT_TRUE(held.bring_forward());
    click(dialog, 0);
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0], "Quit");
    // Asked right after the answer, with no further wait: the handle must already say closed by
    // the time the callback has run.
    EXPECT_FALSE(held.is_open());
    EXPECT_FALSE(held.bring_forward());
    window.destroy();
}

// A key pressed and let go on a window, as the display hands it over.
void press_key(GtkWidget* window, guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Finds the hardware keys that give this key value in the display's layout; the array is ours
    // to free. With none found, the event carries the key value alone.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference to the event's window, so the event needs one of its
        // own. Without it, each event would take away a reference that belongs to the widget.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        if (count > 0) {
            event->key.hardware_keycode = guint16(keys[0].keycode);
            event->key.group = guint8(keys[0].group);
        }
        // GTK looks up the device of an input event when it handles it, and an event made by hand
        // has none until it is set.
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        // The queue gets a copy, so the event can be freed at once. Nothing is handled yet: the
        // caller has to run the main loop to see what the key does.
        gdk_event_put(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

// Beside a button that ends something, the one that loses nothing opens
// focused and is the default: a Return or Space as it opens presses that one.
TEST(Dialogs, AMessageOpensOnTheButtonItNamesAndAKeyAtOncePressesThatOne) {
    Window& window = open_window("main");
    const std::vector<std::string> quit = {"Quit", "Reload window", "Cancel"};
    // The button named to message() and the one expected to answer are kept apart because they
    // differ when no button has that text: "Stay" is not among "Quit" and "Cancel", so "Quit" is
    // expected.
    struct Case {
        std::vector<std::string> buttons;
        std::string focused;
        guint key;
        std::string pressed;
    };
    const Case cases[] = {
        {quit, "Cancel", GDK_KEY_Return, "Cancel"},
        {quit, "Cancel", GDK_KEY_space, "Cancel"},
        {quit, "Cancel", GDK_KEY_KP_Enter, "Cancel"},
        {quit, "Reload window", GDK_KEY_Return, "Reload window"},
        // No button of that text: the first.
        {{"Quit", "Cancel"}, "Stay", GDK_KEY_Return, "Quit"},
    };
    for (const Case& c : cases) {
        // Names the case in each failure below, for example "Cancel Return".
        SCOPED_TRACE(c.focused + " " + gdk_keyval_name(c.key));
        std::vector<std::optional<std::string>> answers;
        Dialogs::message({"Quit Vantor Games?", "Text", MessageKind::warning, c.buttons, &window, c.focused},
                         [&](std::optional<std::string> chosen) { answers.push_back(chosen); });
        GtkDialog* dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
        ASSERT_TRUE(focus && GTK_IS_BUTTON(focus));
        EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(focus)), c.pressed);
        // The focused button and the window's default must be the same one. If they differed,
        // Return could give another answer depending on where the focus is.
        GtkWidget* fallback = gtk_window_get_default_widget(GTK_WINDOW(dialog));
        ASSERT_TRUE(fallback && GTK_IS_BUTTON(fallback));
        EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(fallback)), c.pressed) << "the default";
        EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(dialog)));
        // Sent as soon as the dialog is mapped, with no wait: keys are not held back in the first
        // moment as pointer presses are.
        press_key(GTK_WIDGET(dialog), c.key);
        ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
        // Time for a wrong second answer, and for this dialog to go before the next case looks for
        // a mapped one.
        spin_until([] { return false; }, 0.1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.pressed);
    }
    window.destroy();
}

// A pointer's press and release on a widget's middle, as the display hands
// them over: through the capture phase to the widget under the pointer.
void press_pointer(GtkWidget* widget) {
    // A button takes its input through a window of its own, which starts at the button's corner.
    // The middle of a 100 by 30 button is therefore (50, 15) there.
    GdkWindow* target = GTK_IS_BUTTON(widget) ? gtk_button_get_event_window(GTK_BUTTON(widget)) : nullptr;
    GtkAllocation box{};
    gtk_widget_get_allocation(widget, &box);
    double x = box.width / 2.0, y = box.height / 2.0;
    if (!target) {
        // A widget with no window of its own: its place in the one it draws on.
        target = gtk_widget_get_window(widget);
        // The allocation is placed within the window that is drawn on, so a 100 by 30 widget at
        // (20, 50) is pressed at (70, 65).
        x += box.x;
        y += box.y;
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event gives up one window reference when it is freed, so it takes its own here.
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.time = GDK_CURRENT_TIME;
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        // An event's state tells what was held just before it: nothing at the press, the first
        // button at the release.
        if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
        gdk_event_put(event);
        gdk_event_free(event);
    }
    // Both handled before the caller looks.
    spin_until([] { return false; }, 0.05);
}

// Searches depth first and gives the first button with this label, or null. A button with another
// label is itself a container, so its children are searched as well.
GtkWidget* button_named(GtkWidget* under, const std::string& label) {
    if (GTK_IS_BUTTON(under) && gtk_button_get_label(GTK_BUTTON(under)) == label) return under;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(under)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(under));
        for (GList* c = children; c && !found; c = c->next) found = button_named(GTK_WIDGET(c->data), label);
        // Only the list is ours; the children belong to their container.
        g_list_free(children);
    }
    return found;
}

// What a dialog or the window's own panel shows in place of what was there
// takes a pointer's press only when it begins a chain of clicks after it
// appeared and past its first moment (the longer of half a second and the
// desktop's double-click time, here made long so that a busy machine's
// delays stay inside it): the later clicks of a chain begun on the page, or
// on the dialog's own ground, press nothing. A key is unchanged.
TEST(Dialogs, AButtonOfADialogOrPanelTakesOnlyAPressBegunAfterItAppeared) {
    GtkSettings* settings = gtk_settings_get_default();
    // The setting holds for the whole process, so the old value is kept and put back at the end;
    // otherwise later tests would run with the long time.
    gint was = 0;
    g_object_get(settings, "gtk-double-click-time", &was, nullptr);
    const double dct = 1.5;
    g_object_set(settings, "gtk-double-click-time", gint(dct * 1000), nullptr);
    // Runs the main loop until the given time has passed since a moment in the past, so time
    // already spent counts. The clock is in microseconds: 1.7 seconds is 1700000. The limit of
    // five seconds more only ends a wait that hangs.
    auto wait_from = [](gint64 since, double seconds) {
        spin_until([&] { return g_get_monotonic_time() - since > gint64(seconds * 1e6); }, seconds + 5);
    };
    Window& window = open_window("main");

    std::vector<std::string> answers;
    // Taken before the dialog exists, so the time measured from here is never shorter than the
    // dialog's own age. Less than 1.5 seconds since this moment therefore means the press fell
    // within the dialog's first moment.
    const gint64 opened = g_get_monotonic_time();
    // Cancel has the focus while the presses go to Quit, so an answer of "Quit" can only come from
    // the pointer.
    Dialogs::message(
        {"Quit Vantor Games?", "Text", MessageKind::warning, {"Quit", "Reload window", "Cancel"}, &window, "Cancel"},
        [&](std::optional<std::string> chosen) { answers.push_back(chosen.value_or("(closed)")); });
    GtkDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    GtkWidget* quit = gtk_dialog_get_widget_for_response(dialog, 0);
    ASSERT_NE(quit, nullptr);
    // A widget that has not been laid out yet is one pixel wide, and its middle would be no real
    // place to press.
    ASSERT_TRUE(
        spin_until([&] { return gtk_widget_get_mapped(quit) && gtk_widget_get_allocated_width(quit) > 1; }, 10));
    press_pointer(quit);
    // No answer is expected; the 0.3 seconds only give a wrong one time to arrive.
    spin_until([&] { return !answers.empty(); }, 0.3);
    // On a slow machine the press could land after the first moment and be taken rightly. This
    // stops the test with that reason and does not blame the dialog.
    ASSERT_LT(g_get_monotonic_time() - opened, gint64(dct * 1e6)) << "the first press came too late to judge";
    EXPECT_TRUE(answers.empty()) << "a press in the dialog's first moment";

    wait_from(opened, dct + 0.2);
    // The area with the message text has no button, so a press there answers nothing but still
    // begins a chain of clicks.
    GtkWidget* ground = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    const gint64 ground_pressed = g_get_monotonic_time();
    press_pointer(ground);
    // The dialog is by now past its first moment, so only the press on the ground just before can
    // keep this one from counting.
    press_pointer(quit);
    spin_until([&] { return !answers.empty(); }, 0.3);
    ASSERT_LT(g_get_monotonic_time() - ground_pressed, gint64(dct * 1e6)) << "the second click came too late";
    EXPECT_TRUE(answers.empty()) << "the second click of a chain begun on the dialog's ground";

    // Counted from now and not from the opening: the chain begun on the ground has to run out
    // before a press can begin a new one.
    wait_from(g_get_monotonic_time(), dct + 0.2);
    press_pointer(quit);
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }, 10));
    EXPECT_EQ(answers, std::vector<std::string>{"Quit"}) << "a chain begun past its first moment";

    std::vector<std::string> pressed;
    const gint64 shown = g_get_monotonic_time();
    window.show_panel({"Vantor Games stopped responding", "Text", {"Reload window", "Quit"}},
                      [&](const std::string& button) { pressed.push_back(button); });
    // The panel is part of the window and not a dialog, so its button is looked for among the
    // window's own widgets.
    GtkWidget* panel_quit = button_named(GTK_WIDGET(window.native_handle()), "Quit");
    ASSERT_NE(panel_quit, nullptr);
    ASSERT_TRUE(spin_until(
        [&] { return gtk_widget_get_mapped(panel_quit) && gtk_widget_get_allocated_width(panel_quit) > 1; }, 10));
    press_pointer(panel_quit);
    spin_until([&] { return !pressed.empty(); }, 0.3);
    ASSERT_LT(g_get_monotonic_time() - shown, gint64(dct * 1e6)) << "the first press came too late to judge";
    EXPECT_TRUE(pressed.empty()) << "a press in the panel's first moment";
    // The same rule as for the dialog, counted from just before the panel was shown: 1.7 seconds
    // later a new press is taken.
    wait_from(shown, dct + 0.2);
    press_pointer(panel_quit);
    ASSERT_TRUE(spin_until([&] { return !pressed.empty(); }, 10));
    EXPECT_EQ(pressed, std::vector<std::string>{"Quit"});
    // A key at once still presses the focused button.
    pressed.clear();
    // Shown anew, so the panel is in its first moment again, and the key follows without a wait.
    // It presses the first button, which has the focus.
    window.show_panel({"Vantor Games stopped responding", "Text", {"Reload window", "Quit"}},
                      [&](const std::string& button) { pressed.push_back(button); });
    press_key(GTK_WIDGET(window.native_handle()), GDK_KEY_Return);
    ASSERT_TRUE(spin_until([&] { return !pressed.empty(); }, 10));
    EXPECT_EQ(pressed, std::vector<std::string>{"Reload window"});
    window.hide_panel();

    g_object_set(settings, "gtk-double-click-time", was, nullptr);
    window.destroy();
}

TEST(Dialogs, ClosingAMessageGivesNoButtonAndAMessageWithoutButtonsHasOk) {
    Window& window = open_window("main");
    std::vector<std::optional<std::string>> answers;
    // An empty list of buttons still gives the user one to press, "OK".
    Dialogs::message({"Note", "Something", MessageKind::info, {}, &window, {}},
                     [&](std::optional<std::string> chosen) { answers.push_back(chosen); });
    GtkDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"OK"}));
    // Asks the window to close as its title bar would, so no button is involved. The answer is
    // then empty, not "OK", and a caller can tell the two apart.
    gtk_window_close(GTK_WINDOW(dialog));
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
    spin_until([] { return false; }, 0.2);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::nullopt);
    window.destroy();
}

TEST(Dialogs, ADialogWhoseWindowIsDestroyedStillAnswersOnceWithNone) {
    Window& window = open_window("main");
    std::vector<std::optional<std::string>> answers;
    Dialogs::message({"Quit Vantor Games?", "Text", MessageKind::warning, {"Quit", "Cancel"}, &window, {}},
                     [&](std::optional<std::string> chosen) { answers.push_back(chosen); });
    ASSERT_NE(open_dialog(), nullptr);
    // Destroyed while the dialog is still open and nobody has answered. The callback must still
    // come, or a caller waiting for the answer would wait for good. The window is not used after
    // this line.
    window.destroy();
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
    spin_until([] { return false; }, 0.2);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::nullopt);
}

TEST(Dialogs, ConfirmIsTrueOnlyForOk) {
    Window& window = open_window("main");
    // Cancel is response 0 and OK is 1. The -1 is this test's own mark for closing the dialog
    // without a button, and it must count as a no.
    for (auto [response, expected] : {std::pair{1, true}, std::pair{0, false}, std::pair{-1, false}}) {
        std::optional<bool> answer;
        // The button text passed in does not appear: confirm() shows its own pair, as the labels
        // checked below prove.
        Dialogs::confirm({"Remove the game?", "It will be uninstalled.", MessageKind::info, {"ignored"}, &window, {}},
                         [&](bool ok) { answer = ok; });
        GtkDialog* dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Cancel", "OK"}));
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window.native_handle()));
        if (response >= 0)
            click(dialog, response);
        else
            gtk_window_close(GTK_WINDOW(dialog));
        ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, expected) << response;
        // Lets the answered dialog go before the next round looks for an open one.
        spin_until([] { return false; }, 0.1);
    }
    window.destroy();
}

// The chooser gives null while nothing is selected, which reads as empty here. The tests poll this
// to learn when a selection has taken effect.
std::string current_filename(GtkDialog* dialog) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

TEST(Dialogs, FolderPickerGivesTheChosenFolderOrNoneWhenCancelled) {
    Window& window = open_window("main");
    // An array and not a pointer to a literal, because mkdtemp writes the real name over the X's.
    // From then on it names the folder, which is removed through it at the end.
    char pattern[] = "/tmp/vantor-folder-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The space in the name shows that the path comes back as it is, with nothing escaped.
    fs::path chosen_dir = fs::path(pattern) / "Games here";
    fs::create_directory(chosen_dir);

    std::vector<std::optional<fs::path>> answers;
    // Used twice, once to choose and once to cancel. Both answers go to the same list, so its size
    // tells which one has arrived.
    auto pick = [&] {
        Dialogs::pick_folder({"Move Vantor games to\u2026", &window},
                             [&](std::optional<fs::path> folder) { answers.push_back(folder); });
    };
    pick();
    GtkDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Move Vantor games to\u2026");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window.native_handle()));
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), chosen_dir.c_str()));
    // The chooser loads folders in the background, so the selection is not there at once.
    // Accepting before it is could give another folder or none.
    spin_until([&] { return current_filename(dialog) == chosen_dir; });
    // File choosers use GTK's own responses for their buttons, not the numbers from 0 that
    // messages have.
    click(dialog, GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], chosen_dir);

    pick();
    dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return answers.size() == 2; }));
    spin_until([] { return false; }, 0.2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
    fs::remove_all(pattern);
    window.destroy();
}

// Asks the filter about a name alone, without a file on disk. The contains field tells GTK which
// fields are filled in; the rest stay null.
bool filter_accepts(GtkFileFilter* filter, const char* name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info);
}

// The extension is given without its dot, and the filter made from it accepts names that end in
// ".txt". Both save tests use these options.
SaveFileOptions diagnostics_export(Window& window) {
    return {"Export Vantor Games diagnostics", "vantor-games-diagnostics.txt", {{"Text", {"txt"}}}, &window};
}

TEST(Dialogs, SaveFileProposesTheNameUnderItsFilterAndConfirmsOverwriting) {
    Window& window = open_window("main");
    std::vector<std::optional<fs::path>> answers;
    Dialogs::save_file(diagnostics_export(window), [&](std::optional<fs::path> file) { answers.push_back(file); });
    GtkDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Export Vantor Games diagnostics");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window.native_handle()));
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
    // Only local files can be chosen, so the answer can be given as a file system path.
    EXPECT_TRUE(gtk_file_chooser_get_local_only(chooser));
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "vantor-games-diagnostics.txt");
    g_free(name);

    // The list is new and ours to free, but the filters in it belong to the chooser. The pointer
    // taken from it therefore stays good while the dialog is open.
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 1u);
    auto* text = GTK_FILE_FILTER(filters->data);
    g_slist_free(filters);
    EXPECT_STREQ(gtk_file_filter_get_name(text), "Text");
    // Being in the list is not enough: the filter must also be the one in use when the dialog
    // opens.
    EXPECT_EQ(gtk_file_chooser_get_filter(chooser), text);
    EXPECT_TRUE(filter_accepts(text, "vantor-games-diagnostics.txt"));
    EXPECT_FALSE(filter_accepts(text, "vantor-games-diagnostics.log"));
    EXPECT_TRUE(answers.empty()) << "open without blocking";

    click(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0], std::nullopt);
    window.destroy();
}

TEST(Dialogs, SaveFileGivesTheChosenPathOrNoneWhenCancelled) {
    Window& window = open_window("main");
    char pattern[] = "/tmp/vantor-save-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::path folder = fs::path(pattern) / "My exports";
    fs::create_directory(folder);
    fs::path chosen_file = folder / "diagnostics of today.txt";

    std::vector<std::optional<fs::path>> answers;
    auto save = [&] {
        Dialogs::save_file(diagnostics_export(window), [&](std::optional<fs::path> file) { answers.push_back(file); });
    };
    save();
    GtkDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    // The folder comes first and the name after it; together they make the path the answer must
    // equal.
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str()));
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), chosen_file.filename().c_str());
    // The new folder is loaded in the background as well, so this waits until the chooser reports
    // the full path before accepting.
    spin_until([&] { return current_filename(dialog) == chosen_file; });
    click(dialog, GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], chosen_file);
    EXPECT_FALSE(fs::exists(chosen_file)) << "the dialog only names the file";

    save();
    dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    // Cancelled after an earlier save was accepted: the answer must be empty and not the path
    // chosen before.
    click(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return answers.size() == 2; }));
    spin_until([] { return false; }, 0.2);
    ASSERT_EQ(answers.size(), 2u) << "answered exactly once each";
    EXPECT_EQ(answers[1], std::nullopt);
    fs::remove_all(pattern);
    window.destroy();
}

}  // namespace
}  // namespace vantor::framework
