#include "framework/dialogs.h"

#include <gtk/gtk.h>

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
