/*
 * Expands two fixed tables of operation names into the permission manifests that put those
 * operations under the access check. Each table row goes through manifest_of, which yields one
 * manifest; framework_manifests collects them by module key and adds the aggregate "core". The
 * address scope is attached last, because it extends the "opener" manifest that the plugin loop
 * has just stored. The tables are built once and only read afterwards, while the manifests are
 * built anew on each call and belong to the caller.
 */
#include "framework/operations.h"

#include <vector>

namespace vantor::framework {

namespace {

// The views point at string literals, which live as long as the program. A name assembled at run
// time would dangle here.
struct Module {
    std::string_view key;
    std::vector<std::string_view> operations;
    // Must be a subset of operations. manifest_of does not check this, so a name found only here
    // would put a permission into the default set that the manifest lacks. Empty, as for "tray",
    // means the default set grants nothing.
    std::vector<std::string_view> defaults;  // operations in its default set
};

// Only the operations the framework serves or a capability could name; a
// capability that names anything else fails to resolve at start-up.
const std::vector<Module>& core_modules() {
    static const std::vector<Module> modules = {
        {"app", {"name", "version", "identifier", "show", "hide", "set_theme"}, {"name", "version", "identifier"}},
        {"event", {"listen", "unlisten", "emit", "emit_to"}, {"listen", "unlisten", "emit", "emit_to"}},
        {"image",
         {"new", "from_bytes", "from_path", "rgba", "size"},
         {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"menu", {"new", "append", "popup", "set_as_window_menu"}, {"new", "append"}},
        {"path",
         {"resolve_directory", "join", "normalize", "basename"},
         {"resolve_directory", "join", "normalize", "basename"}},
        {"resources", {"close"}, {"close"}},
        {"tray", {"new", "set_icon", "set_menu", "set_tooltip", "set_visible"}, {}},
        {"webview", {"create_webview", "set_webview_size", "set_webview_position", "webview_close"}, {}},
        {"window",
         {"start_dragging",
          "drag_toggle_maximize",
          "is_fullscreen",
          "is_maximized",
          "is_minimized",
          "is_visible",
          "minimize",
          "toggle_maximize",
          "maximize",
          "unmaximize",
          "close",
          "destroy",
          "show",
          "hide",
          "set_title",
          "set_theme",
          "set_fullscreen",
          "set_focus",
          "set_always_on_top",
          "set_size",
          "inner_size",
          "scale_factor"},
         {"is_fullscreen", "is_maximized", "is_minimized", "is_visible", "inner_size", "scale_factor"}},
    };
    return modules;
}

// The "opener" row has to stay: framework_manifests fetches it with at(), which throws when the
// key is absent.
const std::vector<Module>& plugins() {
    static const std::vector<Module> modules = {
        {"autostart", {"enable", "disable", "is_enabled"}, {"enable", "disable", "is_enabled"}},
        {"deep-link", {"get_current", "register", "unregister", "is_registered"}, {"get_current"}},
        {"dialog", {"message", "ask", "confirm", "open", "save"}, {"message", "ask", "confirm", "open", "save"}},
        {"notification",
         {"is_permission_granted", "request_permission", "notify"},
         {"is_permission_granted", "request_permission", "notify"}},
        {"opener", {"open_url", "open_path", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"}},
        {"updater",
         {"check", "download", "install", "download_and_install"},
         {"check", "download", "install", "download_and_install"}},
    };
    return modules;
}

// The "app" row, for example, has six operations and three defaults: the first loop stores an
// allow and a deny permission for each of the six, and the default set then names three of the
// allows.
PermissionManifest manifest_of(const Module& module) {
    PermissionManifest manifest;
    PermissionSet defaults{"default", {}, {}};
    for (auto operation : module.operations) {
        std::string full = std::string(module.key) + ":" + std::string(operation);
        CommandPermission allow;
        // Built from the operation alone, so "close" gives the same identifier under "resources"
        // and "window"; the manifest's key tells them apart.
        allow.identifier = allow_identifier(operation);
        allow.allowed_commands = {full};
        CommandPermission deny;
        deny.identifier = deny_identifier(operation);
        deny.denied_commands = {full};
        manifest.permissions.emplace(allow.identifier, std::move(allow));
        manifest.permissions.emplace(deny.identifier, std::move(deny));
    }
    for (auto operation : module.defaults) defaults.permissions.push_back(allow_identifier(operation));
    manifest.default_set = std::move(defaults);
    return manifest;
}

}  // namespace

Manifests framework_manifests() {
    Manifests manifests;
    PermissionSet core{"default", {}, {}};
    for (const auto& module : core_modules()) {
        manifests.emplace(std::string(module.key), manifest_of(module));
        // A reference to the module's own default set, such as "window:default", so a change to a
        // row's defaults reaches "core" too.
        core.permissions.push_back(std::string(module.key) + ":default");
    }
    PermissionManifest aggregate;
    aggregate.default_set = std::move(core);
    manifests.emplace("core", std::move(aggregate));

    // Plugins come after "core" is complete and are not part of its default set.
    for (const auto& plugin : plugins()) manifests.emplace(std::string(plugin.key), manifest_of(plugin));
    // The URL opener's default address scope: the only scope of any manifest.
    CommandPermission urls;
    urls.identifier = "default-urls";
    // The same four patterns as Opener::default_scope, held separately as JSON text; a change to
    // one list does not reach the other.
    urls.scope_allow = std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})", R"({"url":"http://*"})",
                                                R"({"url":"https://*"})"};
    auto& opener = manifests.at("opener");
    // Must precede the emplace below, which moves urls and its identifier away. default_set can be
    // dereferenced because manifest_of fills it for every row.
    opener.default_set->permissions.push_back(urls.identifier);
    opener.permissions.emplace(urls.identifier, std::move(urls));
    return manifests;
}

}  // namespace vantor::framework
