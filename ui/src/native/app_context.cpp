/*
 * Builds the context the application starts from: its configuration, window icons, package version
 * and the table of commands each window may call. `app_context` puts it together in order, and the
 * permission table comes last because it is resolved from the capabilities and manifests set up
 * before it. Problems with icons are collected as warnings, while a bad version, address or
 * permission set ends the program through `fatal`. The version parser and comparison can also be
 * used on their own, on versions other than the program's.
 */
#include "native/app_context.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/operations.h"
#include "native/embedded_icons.h"

namespace vantor::ui {

namespace {

// Does not return, so callers may use the value they just tested without an else branch.
[[noreturn]] void fatal(const std::string& what) {
    std::fprintf(stderr, "vantor-desktop-ui: the generated context failed during its creation: %s\n", what.c_str());
    std::exit(101);
}

// The separator is added once `out` holds something, so an empty first part leaves no separator
// behind it.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// The main window's own permissions, in the order of its list: the first
// group, then the framework's, then the rest.
constexpr std::string_view kDesktopWindowFirst[] = {
    "desktop_play_web_game", "desktop_stop_web_game", "desktop_connect",     "desktop_quit",
    "desktop_quit_shown",    "desktop_open_website",  "desktop_game_link",   "desktop_catalog",
    "desktop_artwork",       "desktop_game_detail",   "desktop_remix",       "desktop_ideas",
    "desktop_game_comments", "desktop_game_updates",  "desktop_store_items", "desktop_game_page",
    "desktop_saved_games",   "desktop_settings",      "desktop_front_page",  "desktop_store_events",
    "desktop_discovery",     "desktop_referrals",     "desktop_passport",    "desktop_passport_artwork",
    "desktop_purchases",     "desktop_idea",          "desktop_idea_board",
};

// These are complete permission names and go into the capability as they are; the command lists
// around them hold bare command names, which pass through `allow_identifier` first.
constexpr std::string_view kDesktopWindowFramework[] = {
    "app:allow-name",
    "app:allow-version",
    "app:allow-identifier",
    "event:allow-listen",
    "event:allow-unlisten",
    "window:allow-start-dragging",
    "window:allow-drag-toggle-maximize",
    "window:allow-is-fullscreen",
    "window:allow-is-maximized",
    "window:allow-minimize",
    "window:allow-toggle-maximize",
    "window:allow-close",
};

// A new command for the main window needs an entry in one of these lists and one in
// `covered_commands`, which is where its permissions are generated from.
constexpr std::string_view kDesktopWindowRest[] = {
    "desktop_set_theme",
    "desktop_toggle_fullscreen",
    "desktop_sign_in",
    "desktop_password_sign_in",
    "desktop_sign_up",
    "desktop_reset_password",
    "desktop_cancel_sign_in",
    "desktop_sign_out",
    "desktop_sign_out_everywhere",
    "desktop_onboarding",
    "desktop_sparks",
    "desktop_game_purchase",
    "desktop_item_purchase",
    "desktop_game_checkout",
    "desktop_bundle_price",
    "desktop_owned_items",
    "desktop_install",
    "desktop_mod",
    "desktop_download",
    "desktop_checkout_state",
    "desktop_checkout_mount",
    "desktop_checkout_close",
    "desktop_checkout_browser",
    "desktop_manage_library",
    "desktop_move_library",
    "desktop_preferences",
    "desktop_social",
    "desktop_assistant",
    "desktop_assistant_turn",
    "desktop_assistant_stop",
    "desktop_take_link",
    "desktop_update",
    "desktop_analytics",
    "desktop_analytics_preference",
    "desktop_report_error",
    "desktop_open_diagnostics",
    "desktop_export_diagnostics",
};

// Added to the main window's capability after the other three lists, in every build.
constexpr std::string_view kPrivateTestCommands[] = {"desktop_private_join", "desktop_private_install",
                                                     "desktop_private_download", "desktop_private_close"};

}  // namespace

std::string_view content_security_policy() {
    // Built on the first call and kept for the life of the program, so the returned view stays
    // valid.
    static const std::string policy = [] {
        // `default-src` stands in for fetch directives that are not listed. Objects, frames and
        // connections would therefore fall back to 'self', and are listed to narrow them to
        // nothing. `base-uri` and `form-action` have no such fallback and would be unrestricted if
        // left out.
        std::vector<std::string> directives = {
            "default-src 'self'",
            "script-src 'self'",
            "style-src 'self' 'unsafe-inline'",
            "img-src 'self' data:",
            "media-src blob: " + std::string(kMediaStoreOrigin) + " " + std::string(kStagingMediaStoreOrigin),
            "font-src 'self' data:",
            // The bridge is a script message handler, not a network origin:
            // pages connect nowhere.
            "connect-src 'none'",
            "object-src 'none'",
            "base-uri 'none'",
            "form-action 'none'",
            "frame-src 'none'",
        };
        return join(directives, "; ");
    }();
    return policy;
}

// The commands that get generated permissions. The main window's lists cover all of them but two:
// "desktop_purchase_message", granted to the purchase windows, and "desktop_web_game_window",
// granted to the web game windows.
const std::vector<std::string_view>& covered_commands() {
    static const std::vector<std::string_view> commands = {
        "desktop_analytics",
        "desktop_analytics_preference",
        "desktop_artwork",
        "desktop_assistant",
        "desktop_assistant_stop",
        "desktop_assistant_turn",
        "desktop_bundle_price",
        "desktop_cancel_sign_in",
        "desktop_catalog",
        "desktop_checkout_browser",
        "desktop_checkout_close",
        "desktop_checkout_mount",
        "desktop_checkout_state",
        "desktop_connect",
        "desktop_discovery",
        "desktop_download",
        "desktop_export_diagnostics",
        "desktop_front_page",
        "desktop_game_checkout",
        "desktop_game_comments",
        "desktop_game_detail",
        "desktop_game_link",
        "desktop_game_page",
        "desktop_game_purchase",
        "desktop_game_updates",
        "desktop_idea",
        "desktop_idea_board",
        "desktop_ideas",
        "desktop_install",
        "desktop_item_purchase",
        "desktop_manage_library",
        "desktop_mod",
        "desktop_move_library",
        "desktop_onboarding",
        "desktop_open_diagnostics",
        "desktop_open_website",
        "desktop_owned_items",
        "desktop_passport",
        "desktop_passport_artwork",
        "desktop_password_sign_in",
        "desktop_play_web_game",
        "desktop_preferences",
        "desktop_private_close",
        "desktop_private_download",
        "desktop_private_install",
        "desktop_private_join",
        "desktop_purchase_message",
        "desktop_purchases",
        "desktop_quit",
        "desktop_quit_shown",
        "desktop_referrals",
        "desktop_remix",
        "desktop_report_error",
        "desktop_reset_password",
        "desktop_saved_games",
        "desktop_set_theme",
        "desktop_settings",
        "desktop_sign_in",
        "desktop_sign_out",
        "desktop_sign_out_everywhere",
        "desktop_sign_up",
        "desktop_social",
        "desktop_sparks",
        "desktop_stop_web_game",
        "desktop_store_events",
        "desktop_store_items",
        "desktop_take_link",
        "desktop_toggle_fullscreen",
        "desktop_update",
        "desktop_web_game_window",
    };
    return commands;
}

// Describes the permissions without granting them; a window gets a command through
// `window_capabilities`.
framework::PermissionManifest own_manifest() {
    framework::PermissionManifest manifest;
    for (auto command : covered_commands()) framework::add_command_permissions(manifest, command);
    return manifest;
}

// One capability for each kind of window. Windows are matched by label, so a window created under
// a label that fits none of these patterns gets nothing from this list.
std::vector<framework::WindowCapability> window_capabilities() {
    using framework::allow_identifier;
    framework::WindowCapability desktop;
    desktop.identifier = "desktop-window";
    desktop.description = "Bundled desktop UI may manage the daemon and open fixed Vantor destinations.";
    desktop.local = true;
    desktop.windows = {"main"};
    // The pushes keep the order of the lists: first group, framework, rest, then the private test
    // commands.
    for (auto command : kDesktopWindowFirst) desktop.permissions.push_back(allow_identifier(command));
    for (auto permission : kDesktopWindowFramework) desktop.permissions.emplace_back(permission);
    for (auto command : kDesktopWindowRest) desktop.permissions.push_back(allow_identifier(command));
    for (auto command : kPrivateTestCommands) desktop.permissions.push_back(allow_identifier(command));

    framework::WindowCapability purchase;
    purchase.identifier = "purchase-window";
    purchase.description = "The bundled trusted purchase surface only forwards checkout actions.";
    purchase.local = true;
    purchase.windows = {"purchase-*"};
    // One command of its own, plus listening to events and ending that; none of the main window's
    // commands.
    purchase.permissions = {allow_identifier("desktop_purchase_message"), "event:allow-listen", "event:allow-unlisten"};

    framework::WindowCapability web_game;
    web_game.identifier = "web-game-window";
    web_game.description = "Published web games may only control their own game window.";
    // These pages come from the network and not from the bundle, so the capability is tied to the
    // addresses below as well as to the window label.
    web_game.local = false;
    const std::string host(kWebGameHost);
    // Two path prefixes on two host patterns. A game page served under another path or host needs
    // its own entry here before it can use the window command.
    web_game.remote_urls = std::vector<std::string>{
        "https://*." + host + "/g/*",
        "https://*." + host + "/gt/*",
        "https://*.staging." + host + "/g/*",
        "https://*.staging." + host + "/gt/*",
    };
#if defined(VANTOR_PLATFORM_OVERRIDE)
    // The stand-in's web games, reached through its proxy.
    web_game.remote_urls->push_back("https://*.games.vantor.test/g/*");
#endif
    web_game.windows = {"web-game-*"};
    web_game.permissions = {allow_identifier("desktop_web_game_window")};

    return {std::move(desktop), std::move(purchase), std::move(web_game)};
}

// Reads "1.2.3-rc.1+45" as 1, 2, 3, pre-release "rc.1" and build "45". `text` shrinks from the
// front as parts are taken, so each test below looks at what is left. All three numbers are
// required: "1.2" gives nothing.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    auto number = [&](std::uint64_t& out) {
        // A number may be a lone zero but may not start with one: "0.4.0" passes and "01.4.0" does
        // not.
        if (text.empty() || (text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9')) return false;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        // A value too large for 64 bits is refused here, as is text that does not start with a
        // digit; a sign is not accepted for an unsigned number.
        if (ec != std::errc() || end == text.data()) return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        return true;
    };
    if (!number(version.major) || !text.starts_with('.')) return std::nullopt;
    text.remove_prefix(1);
    if (!number(version.minor) || !text.starts_with('.')) return std::nullopt;
    text.remove_prefix(1);
    if (!number(version.patch)) return std::nullopt;
    if (text.starts_with('-')) {
        // The pre-release ends at the first '+', or at the end of the text without one. In
        // "-rc.1+45" the '+' is at 5, so four characters from position 1 give "rc.1" and "+45" is
        // left for the build.
        auto end = text.find('+');
        version.pre_release = std::string(text.substr(1, end == std::string_view::npos ? text.npos : end - 1));
        // A bare hyphen, as in "1.2.3-" or "1.2.3-+45", is refused.
        if (version.pre_release.empty()) return std::nullopt;
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    if (text.starts_with('+')) {
        // The build takes everything that is left, further hyphens and plus signs included.
        version.build = std::string(text.substr(1));
        if (version.build.empty()) return std::nullopt;
        text = {};
    }
    if (!text.empty()) return std::nullopt;
    return version;
}

namespace {

// The empty string is not a number, so an empty identifier is compared as a word.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Dot-separated identifiers: numbers by value (below any word), words by
// bytes, a shorter list below a longer one that it starts.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    // Without this test an empty list would be read as one empty word. Two empty lists are equal,
    // and an empty one is below any other.
    if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
    while (true) {
        auto a_end = a.find('.'), b_end = b.find('.');
        auto x = a.substr(0, a_end), y = b.substr(0, b_end);
        bool x_number = all_digits(x), y_number = all_digits(y);
        std::strong_ordering order = std::strong_ordering::equal;
        if (x_number && y_number) {
            // Leading zeros are dropped so that length can stand for size; a number made of zeros
            // alone becomes empty, which `min` allows for when nothing else is found.
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            // With the zeros gone the longer number is the larger, and equal lengths compare digit
            // by digit. So "rc.2" is below "rc.10", and no number is too long, since none is
            // converted to an integer.
            order = x.size() != y.size() ? x.size() <=> y.size() : x.compare(y) <=> 0;
        } else if (x_number != y_number) {
            order = x_number ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = x.compare(y) <=> 0;
        }
        if (order != 0) return order;
        bool a_more = a_end != std::string_view::npos, b_more = b_end != std::string_view::npos;
        // All identifiers so far were equal and at least one list has ended. False orders below
        // true, so "rc" is below "rc.1"; if both have ended they are equal.
        if (!a_more || !b_more) return a_more <=> b_more;
        a.remove_prefix(a_end + 1);
        b.remove_prefix(b_end + 1);
    }
}

}  // namespace

// Compares the three numbers first, then the pre-release, then the build, and stops at the first
// difference.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    // A release is above its own pre-releases: 1.0.0 is greater than 1.0.0-rc.1. After this test
    // the pre-releases are either both empty or both filled.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
    return compare_identifiers(a.build, b.build);
}

namespace {

// Larger sizes only weigh on every window's icon property.
constexpr int kLargestWindowIcon = 256;

// Gives tightly packed rows of four bytes a pixel, or nothing when the bytes do not decode as a
// PNG.
std::optional<RgbaImage> decode_png(const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return std::nullopt;
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Called even when the write failed, because a loader has to be closed before its last
    // reference is dropped.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* loaded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns `loaded`, so it must not be released here. `gdk_pixbuf_add_alpha` returns a
    // new image with an alpha channel, which outlives the loader and is released at the end. FALSE
    // means that no colour is turned transparent.
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0) : nullptr;
    g_object_unref(loader);
    if (!pixbuf) return std::nullopt;
    RgbaImage image;
    image.width = std::uint32_t(gdk_pixbuf_get_width(pixbuf));
    image.height = std::uint32_t(gdk_pixbuf_get_height(pixbuf));
    // Rows may be padded, so each one is found by its stride and copied by its real length: a
    // 16-pixel row gives 64 bytes.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.rgba.reserve(std::size_t(image.width) * image.height * 4);
    for (std::uint32_t row = 0; row < image.height; ++row)
        image.rgba.insert(image.rgba.end(), pixels + std::size_t(row) * stride,
                          pixels + std::size_t(row) * stride + image.width * 4);
    g_object_unref(pixbuf);
    return image;
}

// The embedded hicolor icons, "/NxN/apps/<identifier>.png", up to the
// largest size a window carries.
std::vector<RgbaImage> load_window_icons(std::vector<std::string>& warnings) {
    std::vector<RgbaImage> icons;
    const auto table = embedded_icons();
    const std::string suffix = "/apps/" + std::string(kIdentifier) + ".png";
    for (const auto& entry : table.entries()) {
        if (!entry.key.ends_with(suffix)) continue;
        int size = 0;
        // Cuts the folder out from between the leading slash and the suffix: "/32x32/apps/..."
        // gives "32x32".
        const auto folder = entry.key.substr(1, entry.key.size() - suffix.size() - 1);
        const auto [end, error] = std::from_chars(folder.data(), folder.data() + folder.size(), size);
        // What follows the first number must be "x" and the same number again. For "32x32" the
        // rest is "x32" and matches; "32x16", "32x32@2" and names without a leading number are
        // passed over without a warning.
        if (error != std::errc() || folder.substr(end - folder.data()) != "x" + std::to_string(size)) continue;
        // Tested before decompressing, so oversized icons cost no decoding.
        if (size > kLargestWindowIcon) continue;
        auto plain = framework::decompress(entry.stored);
        auto image = plain ? decode_png(*plain) : std::nullopt;
        // An icon that does not decompress or decode, or whose picture differs from its folder's
        // size, is left out with a warning while the others still load.
        if (!image || image->width != std::uint32_t(size) || image->height != std::uint32_t(size)) {
            warnings.push_back("failed to load the window icon " + std::string(entry.key));
            continue;
        }
        icons.push_back(std::move(*image));
    }
    // Smallest first; `app_context` relies on this when it takes the last one as the default icon.
    std::ranges::sort(icons, {}, &RgbaImage::width);
    return icons;
}

}  // namespace

AppContext app_context(framework::AssetTable assets) {
    AppContext context;
    // A reference into `context`, so what is set through it is part of the returned value.
    auto& config = context.configuration;
    config.identity = {std::string(kProductName), std::string(kVersion), std::string(kIdentifier)};
    config.security.policy = std::string(content_security_policy());
    config.security.capabilities = window_capabilities();
    auto development = text::parse_url("http://localhost:1420/");
    if (!development) fatal("development server address");
    config.build = {std::move(*development), "../frontend/dist"};
    config.icons = {"../icons/production/icon.png", "../icons/production/icon.icns", "../icons/production/icon.ico"};
    config.plugins.emplace("updater",
                           R"({"pubkey":"","requireSignedVersion":true,"windows":{"installMode":"passive"}})");

    context.assets = std::move(assets);

    // The program file carries its icon set in place of an icon resource.
    context.window_icons = load_window_icons(context.warnings);
    // Missing icons do not stop the start: the default icon stays unset and the reason goes into
    // the warnings.
    if (context.window_icons.empty())
        context.warnings.push_back(
            "failed to load the default window icon from the application icon resource: no icon in the program file");
    else
        context.default_window_icon = context.window_icons.back();

    // `kVersion` has to be a full three-part version, or the program ends here at every start.
    auto version = parse_semantic_version(kVersion);
    if (!version) fatal("version");
    context.package = {std::string(kProductName), *version, "", "", "vantor-desktop-ui"};

    auto& authority = context.authority;
    // Both the program's own manifest and the framework's must be in place before the table is
    // resolved, because the capabilities name permissions from both.
    authority.manifests.emplace(std::string(framework::kAppManifestKey), own_manifest());
    authority.manifests.merge(framework::framework_manifests());
    auto table = framework::resolve_access_table(config.security.capabilities, authority.manifests);
    // The error text comes from the resolver. Ending here means that no window opens with a
    // permission table that was not resolved.
    if (!table) fatal(table.error());
    authority.table = std::move(*table);
    authority.own_manifest = true;
    return context;
}

}  // namespace vantor::ui
