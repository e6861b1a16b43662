#include "framework/opener.h"

#include "framework/display_environment.h"

#include <gio/gio.h>

#include <algorithm>

namespace vantor::framework {

namespace {

// "http://*" allows "http://" followed by anything; a pattern is only ever
// a literal prefix and one trailing star.
bool matches(std::string_view pattern, std::string_view url) {
    if (!pattern.ends_with('*')) return pattern == url;
    pattern.remove_suffix(1);
    if (pattern.find('*') != std::string_view::npos) return false;
    return url.starts_with(pattern);
}

}  // namespace

const std::vector<std::string>& Opener::default_scope() {
    static const std::vector<std::string> scope{"mailto:*", "tel:*", "http://*", "https://*"};
    return scope;
}

Opener::Opener(std::vector<std::string> scope) : scope_(std::move(scope)) {}

bool Opener::allows(std::string_view url) const {
    if (url.empty() || url.size() > 8192) return false;
    // No spaces or control characters: what the browser gets is what was checked.
    if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return false;
    GError* error = nullptr;
    GUri* parsed = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, &error);
    if (!parsed) {
        g_clear_error(&error);
        return false;
    }
    const char* host = g_uri_get_host(parsed);
    std::string scheme = g_uri_get_scheme(parsed);
    bool web = scheme == "http" || scheme == "https";
    bool ok = !web || (host && *host);
    g_uri_unref(parsed);
    if (!ok) return false;
    return std::ranges::any_of(scope_, [&](const std::string& pattern) { return matches(pattern, url); });
}

std::expected<void, std::string> Opener::open_url(std::string_view url) const {
    if (!allows(url)) return std::unexpected("not allowed to open this address");
    GError* error = nullptr;
    // The browser gets the user's environment, not the program's display settings.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& name : display_environment_set()) g_app_launch_context_unsetenv(context, name.c_str());
    const bool launched = g_app_info_launch_default_for_uri(std::string(url).c_str(), context, &error);
    g_object_unref(context);
    if (!launched) {
        std::string message = error ? error->message : "cannot open the address";
        g_clear_error(&error);
        return std::unexpected(message);
    }
    return {};
}

}  // namespace vantor::framework
