#include "framework/notifications.h"

#include <libnotify/notify.h>

#include <mutex>
#include <optional>

namespace vantor::framework {

namespace {

// The server's D-Bus calls need valid UTF-8; anything else would be refused
// (or abort in GVariant), so broken sequences become U+FFFD.
std::string valid_utf8(std::string_view text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

std::optional<std::string> take_error(GError*& error, const char* fallback) {
    std::string message = error && error->message ? error->message : fallback;
    g_clear_error(&error);
    return message;
}

}  // namespace

struct Notifications::State {
    std::mutex mutex;
    std::string app_name;
    std::optional<bool> body_markup;  // asked once per server
};

Notifications::Notifications(std::string app_name) : state_(std::make_unique<State>()) {
    state_->app_name = valid_utf8(app_name);
}

Notifications::~Notifications() = default;

std::expected<Notifications::Permission, std::string> Notifications::request_permission() {
    std::lock_guard lock(state_->mutex);
    if (!notify_is_initted() && !notify_init(state_->app_name.c_str()))
        return std::unexpected("cannot start notifications");
    char *name = nullptr, *vendor = nullptr, *version = nullptr, *protocol = nullptr;
    if (!notify_get_server_info(&name, &vendor, &version, &protocol)) return std::unexpected("no notification server");
    g_free(name), g_free(vendor), g_free(version), g_free(protocol);
    return Permission::granted;
}

std::expected<void, std::string> Notifications::show(std::string_view title, std::string_view body) {
    std::lock_guard lock(state_->mutex);
    if (!notify_is_initted() && !notify_init(state_->app_name.c_str()))
        return std::unexpected("cannot start notifications");
    notify_set_app_name(state_->app_name.c_str());

    std::string text = valid_utf8(body);
    if (!state_->body_markup) {
        GList* caps = notify_get_server_caps();
        if (!caps) return std::unexpected("no notification server");
        bool markup = false;
        for (GList* c = caps; c; c = c->next)
            markup = markup || g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0;
        g_list_free_full(caps, g_free);
        state_->body_markup = markup;
    }
    // A server that reads markup in the body would take a name like "<b>" as
    // a tag: the body stays the plain text it was given.
    if (*state_->body_markup) {
        gchar* escaped = g_markup_escape_text(text.c_str(), -1);
        text = escaped;
        g_free(escaped);
    }

    NotifyNotification* notification = notify_notification_new(valid_utf8(title).c_str(), text.c_str(), nullptr);
    GError* error = nullptr;
    bool shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (!shown) {
        // The next call asks a server that may have come or gone anew.
        state_->body_markup.reset();
        return std::unexpected(*take_error(error, "the notification was not shown"));
    }
    return {};
}

}  // namespace vantor::framework
