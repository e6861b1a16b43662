#include "framework/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <set>

namespace vantor::framework {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

}  // namespace

struct TrayIcon::State {
    TrayOptions options;
    MenuHandler on_menu;
    ShownHandler on_shown;
    AppIndicator* indicator = nullptr;
    GDBusConnection* bus = nullptr;
    GtkWidget* menu = nullptr;
    struct Item {
        State* state;
        std::string id;
    };
    std::vector<std::unique_ptr<Item>> items;

    // The host watch: the watcher's name, its two host signals, and the
    // property read in flight (cancelled when the watcher goes).
    guint watch = 0;
    guint registered_signal = 0;
    guint unregistered_signal = 0;
    GCancellable* reading = nullptr;
    bool host_known = false;
    bool host = false;
    // The icon's item is registered with the watcher: the indicator does
    // not always manage that with a watcher that came back.
    bool connection_known = false;
    bool connected = false;
    bool told = false;
    bool shown = false;

    ~State() {
        if (watch) g_bus_unwatch_name(watch);
        if (registered_signal) g_dbus_connection_signal_unsubscribe(bus, registered_signal);
        if (unregistered_signal) g_dbus_connection_signal_unsubscribe(bus, unregistered_signal);
        stop_reading();
        // Hidden first so the host drops the item before the object goes.
        if (indicator) {
            g_signal_handlers_disconnect_by_data(indicator, this);
            app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator);
        }
        if (menu) gtk_widget_destroy(menu), g_object_unref(menu);
        if (bus) g_object_unref(bus);
    }

    void set_host(bool registered) {
        host_known = true;
        host = registered;
        update();
    }

    void set_connected(bool now) {
        connection_known = true;
        connected = now;
        update();
    }

    // The first answer is told as soon as it is known, even when it is "not
    // shown"; with a host, only once the item's registration has answered.
    void update() {
        if (!host_known || (host && !connection_known)) return;
        const bool now = host && connected;
        if (told && now == shown) return;
        told = true;
        shown = now;
        if (on_shown) on_shown(now);
    }

    void stop_reading() {
        if (!reading) return;
        g_cancellable_cancel(reading);
        g_object_unref(reading);
        reading = nullptr;
    }

    // Asks the watcher whether a host is registered; a watcher that cannot
    // say counts as showing nothing.
    void read_host() {
        stop_reading();
        reading = g_cancellable_new();
        g_dbus_connection_call(
            bus, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, reading,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                // Cancelled: the watch or the whole icon is gone; so may be the state.
                if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(error);
                    return;
                }
                auto* state = static_cast<State*>(data);
                g_clear_object(&state->reading);
                bool registered = false;
                if (reply) {
                    GVariant* value = nullptr;
                    g_variant_get(reply, "(v)", &value);
                    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) registered = g_variant_get_boolean(value);
                    g_variant_unref(value);
                    g_variant_unref(reply);
                }
                g_clear_error(&error);
                state->set_host(registered);
            },
            this);
    }

    void watch_host() {
        auto on_signal = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
                             gpointer data) {
            auto* state = static_cast<State*>(data);
            if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) {
                state->stop_reading();
                state->set_host(true);
            } else {
                // Another host may still be there.
                state->read_host();
            }
        };
        registered_signal =
            g_dbus_connection_signal_subscribe(bus, kWatcher, kWatcher, "StatusNotifierHostRegistered", kWatcherPath,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
        unregistered_signal =
            g_dbus_connection_signal_subscribe(bus, kWatcher, kWatcher, "StatusNotifierHostUnregistered", kWatcherPath,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
        watch = g_bus_watch_name_on_connection(
            bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                static_cast<State*>(data)->read_host();
            },
            +[](GDBusConnection*, const gchar*, gpointer data) {
                auto* state = static_cast<State*>(data);
                state->stop_reading();
                state->set_host(false);
            },
            this, nullptr);
    }
};

TrayIcon::TrayIcon(std::unique_ptr<State> state) : state_(std::move(state)) {}
TrayIcon::~TrayIcon() = default;

bool TrayIcon::shown() const { return state_->shown; }

std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(TrayOptions options, MenuHandler on_menu,
                                                                       ShownHandler on_shown) {
    if (options.id.empty()) return std::unexpected("tray icon without an id");
    std::set<std::string> ids;
    for (const auto& item : options.menu)
        if (item.id.empty() || !ids.insert(item.id).second)
            return std::unexpected("tray menu item ids must be unique and not empty");
    if (!options.secondary_activate_item.empty() && !ids.contains(options.secondary_activate_item))
        return std::unexpected("no tray menu item " + options.secondary_activate_item);
    std::error_code error;
    if (!std::filesystem::is_regular_file(options.icon, error)) return std::unexpected("tray icon image not found");
    // The host loads the image itself: hand it a full path.
    std::string icon = std::filesystem::absolute(options.icon, error).string();

    auto state = std::make_unique<State>();
    state->on_menu = std::move(on_menu);
    state->on_shown = std::move(on_shown);
    state->menu = gtk_menu_new();
    g_object_ref_sink(state->menu);
    GtkWidget* secondary = nullptr;
    for (const auto& entry : options.menu) {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        auto& slot = state->items.emplace_back(std::make_unique<State::Item>(State::Item{state.get(), entry.id}));
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                             // The bus delivers clicks on disabled items too.
                             if (!gtk_widget_is_sensitive(GTK_WIDGET(self))) return;
                             auto* it = static_cast<State::Item*>(data);
                             if (it->state->on_menu) it->state->on_menu(it->id);
                         }),
                         slot.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(state->menu), item);
        if (entry.id == options.secondary_activate_item) secondary = item;
    }
    gtk_widget_show_all(state->menu);

    // The indicator fetches the session bus on its own, without waiting,
    // and now and then goes on with no connection and never registers.
    // Connecting here first hands it the shared connection, ready.
    GError* bus_error = nullptr;
    state->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_error);
    if (!state->bus) {
        std::string why = bus_error ? bus_error->message : "unknown";
        g_clear_error(&bus_error);
        return std::unexpected("no session bus for the tray icon: " + why);
    }
    state->indicator = app_indicator_new(options.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!state->indicator) return std::unexpected("cannot create the tray icon");
    app_indicator_set_title(state->indicator, options.tooltip.c_str());
    app_indicator_set_icon_full(state->indicator, icon.c_str(), options.tooltip.c_str());
    app_indicator_set_menu(state->indicator, GTK_MENU(state->menu));
    if (secondary) app_indicator_set_secondary_activate_target(state->indicator, secondary);
    g_signal_connect(state->indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer data) {
                         static_cast<State*>(data)->set_connected(connected);
                     }),
                     state.get());
    app_indicator_set_status(state->indicator, APP_INDICATOR_STATUS_ACTIVE);
    state->watch_host();
    state->options = std::move(options);
    return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(state)));
}

}  // namespace vantor::framework
