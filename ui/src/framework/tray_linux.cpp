#include "framework/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <set>

namespace vantor::framework {

struct TrayIcon::State {
    TrayOptions options;
    MenuHandler on_menu;
    AppIndicator* indicator = nullptr;
    GDBusConnection* bus = nullptr;
    GtkWidget* menu = nullptr;
    struct Item {
        State* state;
        std::string id;
    };
    std::vector<std::unique_ptr<Item>> items;

    ~State() {
        // Hidden first so the host drops the item before the object goes.
        if (indicator) {
            app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator);
        }
        if (menu) gtk_widget_destroy(menu), g_object_unref(menu);
        if (bus) g_object_unref(bus);
    }
};

TrayIcon::TrayIcon(std::unique_ptr<State> state) : state_(std::move(state)) {}
TrayIcon::~TrayIcon() = default;

std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(TrayOptions options, MenuHandler on_menu) {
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
    app_indicator_set_status(state->indicator, APP_INDICATOR_STATUS_ACTIVE);
    state->options = std::move(options);
    return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(state)));
}

}  // namespace vantor::framework
