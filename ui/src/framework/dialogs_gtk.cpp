#include "framework/dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

#include "framework/application.h"
#include "framework/gtk_private.h"

namespace vantor::framework {

// The theme's focus mark on a button is a dotted line of a third of the
// text's strength: too faint to find. The ring is drawn only where the focus
// is, from these properties of the button's own.
void focus_mark(GtkWidget* button) {
    static GtkCssProvider* provider = [] {
        GtkCssProvider* made = gtk_css_provider_new();
        gtk_css_provider_load_from_data(made,
                                        "button { outline-style: solid; outline-width: 2px; "
                                        "outline-color: currentColor; outline-offset: -4px; }",
                                        -1, nullptr);
        return made;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

namespace {

// What a guarded surface has seen of the pointer: when it appeared, its
// last button press, and whether the press under way was held back.
struct FreshPresses {
    gint64 shown_at = 0;
    gint64 last_press = 0;
    bool holding = false;
};

// A press within the double-click time of the one before carries that one's
// chain on, and a chain is one press. One begun before the surface appeared,
// or in its first moment, was not meant for what it shows.
bool held_back(GtkWidget* widget, FreshPresses& seen, bool on_button) {
    gint dct = 400;
    g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &dct, nullptr);
    const gint64 first_moment = gint64(std::max(dct, 500)) * 1000;
    const gint64 now = g_get_monotonic_time();
    const bool chained = seen.last_press != 0 && now - seen.last_press <= gint64(dct) * 1000;
    seen.last_press = now;
    seen.holding = on_button && (chained || now - seen.shown_at < first_moment);
    return seen.holding;
}

// Before the button's own handling (its gesture runs in its class handler).
gboolean on_button_event(GtkWidget* button, GdkEvent* event, gpointer data) {
    auto* seen = static_cast<FreshPresses*>(data);
    switch (event->type) {
    case GDK_BUTTON_PRESS: return held_back(button, *seen, true) ? TRUE : FALSE;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS: return TRUE;
    case GDK_BUTTON_RELEASE: return std::exchange(seen->holding, false) ? TRUE : FALSE;
    default: return FALSE;
    }
}

// A press on the surface's ground begins or carries on a chain too.
gboolean on_ground_press(GtkWidget* over, GdkEventButton* event, gpointer data) {
    if (event->type == GDK_BUTTON_PRESS) held_back(over, *static_cast<FreshPresses*>(data), false);
    return FALSE;
}

void guard_buttons(GtkWidget* widget, gpointer data) {
    if (GTK_IS_BUTTON(widget)) {
        g_signal_connect(widget, "button-press-event", G_CALLBACK(on_button_event), data);
        g_signal_connect(widget, "button-release-event", G_CALLBACK(on_button_event), data);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), guard_buttons, data);
    }
}

}  // namespace

void take_fresh_presses_only(GtkWidget* over) {
    auto* seen = new FreshPresses{g_get_monotonic_time(), 0, false};
    guard_buttons(over, seen);
    gtk_widget_add_events(over, GDK_BUTTON_PRESS_MASK);
    g_signal_connect_data(
        over, "button-press-event", G_CALLBACK(on_ground_press), seen,
        +[](gpointer data, GClosure*) { delete static_cast<FreshPresses*>(data); }, GConnectFlags{});
}

namespace {

GtkWindow* parent_of(Window* window) { return window ? GTK_WINDOW(window->native_handle()) : nullptr; }

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::info: break;
    }
    return GTK_MESSAGE_INFO;
}

// Owned by the dialog: freed when the answer has been handed over.
template <class Fn>
struct Pending {
    Fn done;
    std::vector<std::string> buttons;
};

void place(GtkWidget* dialog, GtkWindow* parent, const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        // Never left behind on its own when its window goes.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    }
}

// Response ids 0..n-1 name the buttons; every negative id is a close.
using MessageDone = std::function<void(std::optional<std::string>)>;

// Only files and folders on this machine: a remote location has no path to
// hand over. Accepting answers with the chooser's path, anything else with none.
void run_chooser(GtkWidget* dialog, Dialogs::PathDone done) {
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

    auto* pending = new Pending<Dialogs::PathDone>{std::move(done), {}};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
            auto* p = static_cast<Pending<Dialogs::PathDone>*>(data);
            std::optional<std::filesystem::path> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))) {
                    chosen = std::filesystem::path(name);
                    g_free(name);
                }
            }
            auto done_now = std::exchange(p->done, nullptr);
            gtk_widget_destroy(GTK_WIDGET(self));
            if (done_now) done_now(std::move(chosen));
        }),
        pending,
        +[](gpointer data, GClosure*) {
            auto* p = static_cast<Pending<Dialogs::PathDone>*>(data);
            if (p->done) p->done(std::nullopt);
            delete p;
        },
        GConnectFlags{});
    gtk_widget_show_all(dialog);
}

}  // namespace

struct MessageDialog::Shown {
    GtkWidget* dialog = nullptr;
};

bool MessageDialog::is_open() const { return shown_ && shown_->dialog; }

bool MessageDialog::bring_forward() const {
    if (!is_open()) return false;
    gtk_window_present(GTK_WINDOW(shown_->dialog));
    return true;
}

MessageDialog Dialogs::message(MessageOptions options, MessageDone done) {
    if (options.buttons.empty()) options.buttons = {"OK"};
    GtkWindow* parent = parent_of(options.parent);
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(options.kind), GTK_BUTTONS_NONE,
                                               "%s", options.message.c_str());
    place(dialog, parent, options.title);
    int focused = 0;
    for (std::size_t i = 0; i < options.buttons.size(); ++i) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), options.buttons[i].c_str(), static_cast<int>(i));
        focus_mark(button);
        if (options.buttons[i] == options.focused) focused = static_cast<int>(i);
    }
    // Both the focus and the default: GTK's Return goes to the default
    // wherever the focus is on no button.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), focused);
    auto shown = std::make_shared<MessageDialog::Shown>();
    shown->dialog = dialog;
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            static_cast<std::shared_ptr<MessageDialog::Shown>*>(data)->get()->dialog = nullptr;
        }),
        new std::shared_ptr<MessageDialog::Shown>(shown),
        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<MessageDialog::Shown>*>(data); },
        GConnectFlags{});

    auto* pending = new Pending<MessageDone>{std::move(done), std::move(options.buttons)};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
            auto* p = static_cast<Pending<MessageDone>*>(data);
            std::optional<std::string> chosen;
            if (response >= 0 && static_cast<std::size_t>(response) < p->buttons.size()) chosen = p->buttons[response];
            // Answer once: the destroy that follows sends a response of its own.
            auto done_now = std::exchange(p->done, nullptr);
            gtk_widget_destroy(GTK_WIDGET(self));
            if (done_now) done_now(std::move(chosen));
        }),
        pending,
        +[](gpointer data, GClosure*) {
            // Gone without an answer (its window was destroyed): still answered once.
            auto* p = static_cast<Pending<MessageDone>*>(data);
            if (p->done) p->done(std::nullopt);
            delete p;
        },
        GConnectFlags{});
    gtk_widget_show_all(dialog);
    take_fresh_presses_only(dialog);
    // Set once it is shown, after GTK has given its own first focus (the
    // message's text, with no mark, or the first button): a keyboard starts
    // on the chosen button, and sees where it is.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), focused));
    gtk_window_set_focus_visible(GTK_WINDOW(dialog), TRUE);
    return MessageDialog(std::move(shown));
}

void Dialogs::confirm(MessageOptions options, std::function<void(bool)> done) {
    options.buttons = {"Cancel", "OK"};
    (void)message(std::move(options), [done = std::move(done)](std::optional<std::string> chosen) {
        if (done) done(chosen == "OK");
    });
}

void Dialogs::pick_folder(FolderOptions options, PathDone done) {
    GtkWindow* parent = parent_of(options.parent);
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    place(dialog, parent, options.title);
    run_chooser(dialog, std::move(done));
}

void Dialogs::save_file(SaveFileOptions options, PathDone done) {
    GtkWindow* parent = parent_of(options.parent);
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    place(dialog, parent, options.title);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const FileFilter& wanted : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const std::string& extension : wanted.extensions)
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    if (!options.file_name.empty()) gtk_file_chooser_set_current_name(chooser, options.file_name.c_str());
    run_chooser(dialog, std::move(done));
}

}  // namespace vantor::framework
