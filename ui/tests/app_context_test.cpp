// The context's content, the program's permission manifest and the resolved
// access table, compared with the tables they are built from.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "framework/content_policy.h"
#include "framework/operations.h"
#include "native/app_context.h"

namespace vantor::ui {
namespace {

using framework::AccessTable;
using framework::CommandGrant;

// Built once, on first use, and shared by the tests of this file; they only read it, so their
// order doesn't matter.
const AppContext& context() {
    static const AppContext built = app_context(framework::AssetTable{});
    return built;
}

// Pins the program's identity and settings to literal values, so a deliberate change to any of
// them has to be made here as well.
TEST(AppContext, IdentityPackageAndSettings) {
    const auto& c = context();
    EXPECT_EQ(c.configuration.identity.product_name, "Vantor Games");
    EXPECT_EQ(c.configuration.identity.version, "1.0.14");
    EXPECT_EQ(c.configuration.identity.identifier, "games.vantor.desktop");
    EXPECT_EQ(c.package.display_name, "Vantor Games");
    // The same version as the text above, in parsed form with its two text parts empty. A version
    // change touches both lines.
    EXPECT_EQ(c.package.version, (SemanticVersion{1, 0, 14, "", ""}));
    EXPECT_EQ(c.package.authors, "");
    EXPECT_EQ(c.package.description, "");
    EXPECT_EQ(c.package.package_name, "vantor-desktop-ui");
    EXPECT_EQ(c.configuration.build.development_url.href(), "http://localhost:1420/");
    EXPECT_EQ(c.configuration.build.frontend_dist, "../frontend/dist");
    EXPECT_EQ(c.configuration.icons,
              (std::vector<std::string>{"../icons/production/icon.png", "../icons/production/icon.icns",
                                        "../icons/production/icon.ico"}));
    // An assertion, not an expectation: the lookup by name below is reached only when there is
    // exactly one entry.
    ASSERT_EQ(c.configuration.plugins.size(), 1u);
    // The plugin's settings are compared as raw text, so key order and spacing count as well as
    // the values.
    EXPECT_EQ(c.configuration.plugins.at("updater"),
              R"({"pubkey":"","requireSignedVersion":true,"windows":{"installMode":"passive"}})");
    EXPECT_FALSE(c.configuration.security.freeze_prototype);
    EXPECT_FALSE(c.configuration.security.development_policy);
    EXPECT_TRUE(c.configuration.security.file_access_scope.empty());
    EXPECT_TRUE(c.configuration.security.extra_headers.empty());
    // The message is evaluated only when the check fails, that is, when there is a first warning
    // to read; front() is never called on an empty list.
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
}

// The icon an install puts into the hicolor theme, decoded from the program
// file: every size up to 256 pixels, the largest as the default; the mark
// on a rounded square, clear at the corners.
TEST(AppContext, TheWindowIconsAreTheInstalledIconInEachSize) {
    const auto& c = context();
    std::vector<std::uint32_t> sizes;
    for (const auto& icon : c.window_icons) {
        EXPECT_EQ(icon.width, icon.height);
        // Four bytes for each pixel, without row padding: a 16 by 16 icon has exactly 1024 bytes.
        // The pixel arithmetic further down relies on this layout.
        EXPECT_EQ(icon.rgba.size(), std::size_t(icon.width) * icon.height * 4);
        sizes.push_back(icon.width);
    }
    // Also fixes the order, smallest first, which is what makes back() the largest icon below.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128, 256}));
    ASSERT_TRUE(c.default_window_icon);
    const auto& icon = *c.default_window_icon;
    // Ends the test on another width, because the fixed coordinates below, up to 255, would then
    // point at the wrong pixels or past the end.
    ASSERT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.rgba, c.window_icons.back().rgba);
    // Rows follow one another and alpha is the fourth byte of a pixel. For (255, 255) the index is
    // (255 * 256 + 255) * 4 + 3 = 262143, the last byte of the 262144 in the image.
    auto alpha = [&](std::uint32_t x, std::uint32_t y) { return icon.rgba[(std::size_t(y) * icon.width + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << "a clear corner";
    EXPECT_EQ(alpha(255, 255), 0);
    EXPECT_EQ(alpha(128, 128), 255) << "an opaque middle";
    std::set<std::uint32_t> colours;
    // Packs red, green and blue into one number per pixel and leaves alpha out, so pixels that
    // differ only in transparency count as one colour. The bound i + 3 keeps the reads inside the
    // data.
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4)
        colours.insert(std::uint32_t(icon.rgba[i]) << 16 | std::uint32_t(icon.rgba[i + 1]) << 8 | icon.rgba[i + 2]);
    EXPECT_GT(colours.size(), 16u) << "a picture, not a filled square";
}

// Compares the content policy after parsing, directive by directive. The indexes used below follow
// the order of the name list: 1 is script-src, 2 is style-src and 4 is media-src.
TEST(AppContext, PolicyHasElevenDirectivesInOrder) {
    auto directives = framework::parse_policy(context().configuration.security.policy);
    std::vector<std::string> names;
    for (const auto& d : directives) names.push_back(d.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src", "media-src", "font-src",
                                        "connect-src", "object-src", "base-uri", "form-action", "frame-src"}));
    EXPECT_EQ(directives[1].sources, std::vector<std::string>{"'self'"});
    EXPECT_EQ(directives[2].sources, (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(directives[4].sources, (std::vector<std::string>{"blob:", std::string(kMediaStoreOrigin),
                                                               std::string(kStagingMediaStoreOrigin)}));
    // Writing the parsed directives must give back the identical text, so parsing loses nothing
    // and the configured policy is already in the form the writer produces.
    EXPECT_EQ(framework::write_policy(directives), context().configuration.security.policy);
}

// Three numeric parts are required, with optional pre-release and build parts. The refused texts
// show one rule each: a leading zero, a missing part, a letter where a number belongs, a
// pre-release mark with nothing after it, and empty text.
TEST(AppContext, SemanticVersions) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"1.0.14", true},  {"0.0.0", true}, {"1.2.3-beta.1+build", true},
                 {"01.0.0", false}, {"1.0", false},  {"1.0.x", false},
                 {"1.0.0-", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(parse_semantic_version(c.text).has_value(), c.ok) << c.text;
}

// Each covered command has one permission that allows it and one that denies it, and the manifest
// holds nothing else: 70 commands give 140 permissions. Adding a command changes both counts here,
// and also the counts in the capability and access table tests.
TEST(PermissionManifest, TwoPermissionsPerCommandByTheIdentifierRule) {
    const auto manifest = own_manifest();
    const auto& commands = covered_commands();
    ASSERT_EQ(commands.size(), 70u);
    EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
    EXPECT_EQ(manifest.permissions.size(), 140u);
    EXPECT_FALSE(manifest.default_set);
    EXPECT_TRUE(manifest.sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema);
    for (auto command : commands) {
        // The identifier rule is worked out independently here instead of calling the framework's
        // helper: "desktop_sign_out_everywhere" becomes "allow-desktop-sign-out-everywhere" and
        // its "deny-" twin.
        std::string kebab(command);
        std::replace(kebab.begin(), kebab.end(), '_', '-');
        const auto* allow = manifest.find("allow-" + kebab);
        const auto* deny = manifest.find("deny-" + kebab);
        // Both pointers are dereferenced next, so a missing permission has to end the test.
        ASSERT_TRUE(allow && deny) << command;
        EXPECT_EQ(allow->allowed_commands, std::vector<std::string>{std::string(command)});
        EXPECT_TRUE(allow->denied_commands.empty());
        EXPECT_EQ(deny->denied_commands, std::vector<std::string>{std::string(command)});
        EXPECT_TRUE(deny->allowed_commands.empty());
        // Neither twin carries optional details: no description, version, scope or platform limit.
        for (const auto* p : {allow, deny}) {
            EXPECT_FALSE(p->description || p->version || p->scope_allow || p->scope_deny || p->platforms);
        }
    }
    // Byte order: every allow- before every deny-.
    EXPECT_EQ(manifest.permissions.begin()->first, "allow-desktop-analytics");
    EXPECT_EQ(std::prev(manifest.permissions.end())->first, "deny-desktop-web-game-window");
}

TEST(PermissionManifest, IdentifierExamples) {
    struct Case {
        const char* command;
        const char* allow;
    } cases[] = {
        {"desktop_connect", "allow-desktop-connect"},
        {"desktop_sign_out_everywhere", "allow-desktop-sign-out-everywhere"},
        {"desktop_analytics_preference", "allow-desktop-analytics-preference"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(framework::allow_identifier(c.command), c.allow);
        // Dropping the first six characters removes "allow-", which leaves "desktop-connect" to be
        // put behind "deny-".
        EXPECT_EQ(framework::deny_identifier(c.command), "deny-" + std::string(c.allow).substr(6));
    }
}

// The capabilities are the source from which the access table is resolved. Their order matters
// too, because the tests read them by index and the grants of a shared command are listed in the
// same order.
TEST(WindowCapabilities, ThreeCapabilitiesAsListed) {
    const auto caps = window_capabilities();
    ASSERT_EQ(caps.size(), 3u);
    EXPECT_EQ(caps[0].identifier, "desktop-window");
    EXPECT_EQ(caps[0].description, "Bundled desktop UI may manage the daemon and open fixed Vantor destinations.");
    EXPECT_EQ(caps[0].windows, std::vector<std::string>{"main"});
    // The 80 permissions agree with the resolved table: 68 of the program's own commands, ten
    // framework operations for main alone, and the two event operations shared with purchase
    // windows. The four positions checked below pin the order without repeating the whole list.
    EXPECT_EQ(caps[0].permissions.size(), 80u);
    EXPECT_EQ(caps[0].permissions[0], "allow-desktop-play-web-game");
    EXPECT_EQ(caps[0].permissions[27], "app:allow-name");
    EXPECT_EQ(caps[0].permissions[39], "allow-desktop-set-theme");
    EXPECT_EQ(caps[0].permissions[79], "allow-desktop-private-close");
    EXPECT_EQ(caps[1].identifier, "purchase-window");
    EXPECT_EQ(caps[1].description, "The bundled trusted purchase surface only forwards checkout actions.");
    EXPECT_EQ(caps[1].windows, std::vector<std::string>{"purchase-*"});
    EXPECT_EQ(caps[1].permissions.size(), 3u);
    EXPECT_EQ(caps[2].identifier, "web-game-window");
    EXPECT_EQ(caps[2].description, "Published web games may only control their own game window.");
    // Not local, so a bundled page gets nothing from this capability even in a window with a
    // matching label; the grant holds only for the remote addresses.
    EXPECT_FALSE(caps[2].local);
    // The list is optional and dereferenced right after, so its absence ends the test.
    ASSERT_TRUE(caps[2].remote_urls);
#if defined(VANTOR_PLATFORM_OVERRIDE)
    // Test builds add the stand-in's web-game host.
    EXPECT_EQ(caps[2].remote_urls->size(), 5u);
#else
    // Two path prefixes, /g/ and /gt/, for each of two host patterns.
    EXPECT_EQ(caps[2].remote_urls->size(), 4u);
#endif
    EXPECT_EQ(caps[2].permissions, std::vector<std::string>{"allow-desktop-web-game-window"});
    for (const auto& cap : caps) {
        EXPECT_TRUE(cap.web_views.empty());
        EXPECT_FALSE(cap.platforms);
        // A set drops repeats, so equal sizes prove that no permission is listed twice.
        std::set<std::string> unique(cap.permissions.begin(), cap.permissions.end());
        EXPECT_EQ(unique.size(), cap.permissions.size()) << cap.identifier;
        // A denial here would override grants whatever the window, as a matching denied origin
        // does; the resolved table is accordingly expected to have no denied entries.
        for (const auto& p : cap.permissions) EXPECT_FALSE(p.starts_with("deny-")) << p;
    }
}

// One resolved grant, written as "local:main" or "remote:PATTERN:web-game-*".
std::string describe(const CommandGrant& grant) {
    // The remote pattern is read only for a grant that isn't local. Window patterns are then
    // appended, each behind a colon, which makes "local:purchase-*" for the purchase window's
    // grant.
    std::string out = grant.is_local() ? "local" : "remote:" + grant.remote->text();
    for (const auto& w : grant.windows) out += ":" + w.text();
    return out;
}

// Keeps the order of the grants, so comparing two lists also checks the order in which they were
// resolved.
std::vector<std::string> describe(const std::vector<CommandGrant>& grants) {
    std::vector<std::string> out;
    for (const auto& g : grants) out.push_back(describe(g));
    return out;
}

// Checks the table that calls are actually judged against, after the capabilities and manifests
// have been combined.
TEST(AccessTable, ResolvesToThePartsTable) {
    const AccessTable& table = context().authority.table;
    EXPECT_TRUE(table.own_manifest);
    EXPECT_TRUE(table.denied.empty());
    // One entry per command: 70 of the program's own, ten framework operations for main alone and
    // two event operations shared with purchase windows.
    EXPECT_EQ(table.allowed.size(), 82u);

    const std::string host(kWebGameHost);
    const std::vector<std::string> web_game = {
        "remote:https://*." + host + "/g/*:web-game-*",
        "remote:https://*." + host + "/gt/*:web-game-*",
        "remote:https://*.staging." + host + "/g/*:web-game-*",
        "remote:https://*.staging." + host + "/gt/*:web-game-*",
#if defined(VANTOR_PLATFORM_OVERRIDE)
        "remote:https://*.games.vantor.test/g/*:web-game-*",
#endif
    };
    // Counts the commands that fall through to the last branch, those granted to main alone.
    int own_main = 0;
    for (auto command : covered_commands()) {
        auto it = table.allowed.find(std::string(command));
        // The iterator is dereferenced below, so a command without any grant has to end the test.
        ASSERT_NE(it, table.allowed.end()) << command;
        if (command == "desktop_purchase_message") {
            EXPECT_EQ(describe(it->second), std::vector<std::string>{"local:purchase-*"});
        } else if (command == "desktop_web_game_window") {
            EXPECT_EQ(describe(it->second), web_game);
        } else {
            EXPECT_EQ(describe(it->second), std::vector<std::string>{"local:main"}) << command;
            ++own_main;
        }
        // No grant is narrowed to particular web views; windows and origins alone decide.
        for (const auto& g : it->second) EXPECT_TRUE(g.web_views.empty());
    }
    // The 70 covered commands less the purchase and web-game ones. This also catches a misspelt
    // name in the branches above, which would raise the count.
    EXPECT_EQ(own_main, 68);

    namespace ops = framework::ops;
    // These framework operations are granted to main and to no other window; an extra grant would
    // lengthen the described list and fail the comparison.
    for (auto op : {ops::kAppName, ops::kAppVersion, ops::kAppIdentifier, ops::kWindowStartDragging,
                    ops::kWindowDragToggleMaximize, ops::kWindowIsFullscreen, ops::kWindowIsMaximized,
                    ops::kWindowMinimize, ops::kWindowToggleMaximize, ops::kWindowClose}) {
        auto it = table.allowed.find(std::string(op));
        ASSERT_NE(it, table.allowed.end()) << op;
        EXPECT_EQ(describe(it->second), std::vector<std::string>{"local:main"}) << op;
    }
    // The event operations are the only ones checked here with two grants. Main comes first
    // because its capability does.
    for (auto op : {ops::kEventListen, ops::kEventUnlisten}) {
        auto it = table.allowed.find(std::string(op));
        ASSERT_NE(it, table.allowed.end()) << op;
        EXPECT_EQ(describe(it->second), (std::vector<std::string>{"local:main", "local:purchase-*"})) << op;
    }
}

// The names and the total are checked together: with 17 names present and a size of 17, there can
// be no further manifest.
TEST(FrameworkManifests, ModulesPluginsAndTheOnlyScope) {
    const auto& manifests = context().authority.manifests;
    for (auto key : {"__app-acl__", "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window",
                     "core", "autostart", "deep-link", "dialog", "notification", "opener", "updater"})
        EXPECT_TRUE(manifests.contains(key)) << key;
    EXPECT_EQ(manifests.size(), 17u);
    const auto& core = manifests.at("core");
    // "core" has no permissions of its own, only a default set that refers to nine others.
    EXPECT_TRUE(core.permissions.empty());
    ASSERT_TRUE(core.default_set);
    EXPECT_EQ(core.default_set->permissions.size(), 9u);
    // Counts permissions with a scope over all manifests; the check after the loops allows exactly
    // one.
    int scopes = 0;
    for (const auto& [key, manifest] : manifests) {
        for (const auto& [id, permission] : manifest.permissions) {
            EXPECT_FALSE(permission.description || permission.platforms || permission.version) << key << ":" << id;
            if (permission.scope_allow || permission.scope_deny) {
                ++scopes;
                EXPECT_EQ(key, "opener");
                EXPECT_FALSE(permission.scope_deny);
                // The scope entries are compared as raw text and in order. The allow list is
                // dereferenced here, which the check above makes possible: one of the two scopes
                // is present, and the denied one is expected to be absent.
                EXPECT_EQ(*permission.scope_allow,
                          (std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})",
                                                    R"({"url":"http://*"})", R"({"url":"https://*"})"}));
            }
        }
        // The program's own manifest is the exception: it has no default set, as the manifest test
        // expects.
        if (key != "__app-acl__") {
            ASSERT_TRUE(manifest.default_set) << key;
            EXPECT_EQ(manifest.default_set->identifier, "default");
        }
    }
    EXPECT_EQ(scopes, 1);
}

}  // namespace
}  // namespace vantor::ui
