// {command, window label, web-view label, page address} -> allowed or refused,
// judged against the program's resolved access table.

#include <gtest/gtest.h>

#include "framework/operations.h"
#include "native/app_context.h"

namespace vantor::ui {
namespace {

// The access table that the tests judge calls against, unless they resolve one of their own. The
// context is built on the first call and kept for the whole run, so the returned reference stays
// valid and the tests share one table. The asset table is empty because access decisions here
// depend on labels and addresses, not on page content.
const framework::AccessTable& table() {
    static const AppContext built = app_context(framework::AssetTable{});
    return built.authority.table;
}

constexpr const char* kOwn = "vantor-ui://localhost/index.html";
constexpr const char* kCheckout = "vantor-ui://localhost/checkout.html";

// Turns a page address into the origin that the access check expects. A bundled page is marked
// local and carries no address; any other page is remote and carries its parsed address.
framework::CallOrigin origin_of(std::string_view url) {
    framework::CallOrigin origin;
    // The closing slash is part of the prefix: without it, a host that merely begins with
    // "localhost", such as "localhost.example", would count as local.
    origin.local = url.starts_with("vantor-ui://localhost/");
    if (!origin.local) origin.url = text::parse_url(url);
    return origin;
}

// Reduces the check to yes or no: a call is allowed when check_access returns a value. What that
// value holds is not looked at here.
bool allowed(std::string_view command, std::string_view window, std::string_view view, std::string_view url) {
    return framework::check_access(table(), command, window, view, origin_of(url)).has_value();
}

// One call and its expected outcome. The window and the web view have separate labels because a
// page can sit in a view whose label differs from its window's, as "sparks-checkout" inside "main"
// does below.
struct Case {
    const char* command;
    const char* window;
    const char* view;
    // An owned string, unlike the other texts, because the game addresses are joined at run time
    // from kWebGameHost.
    std::string url;
    bool allowed;
};

TEST(AccessCheck, EdgeCases) {
    // A game lives on a subdomain of the web-game host, here "jam"; the bare host itself is
    // refused further down. Rows append a path or a port to this prefix, so it has no closing
    // slash.
    const std::string game = "https://jam." + std::string(kWebGameHost);
    const std::string staging = "https://jam.staging." + std::string(kWebGameHost);
    const Case cases[] = {
        // The main window's page.
        {"desktop_connect", "main", "main", kOwn, true},
        {"window:close", "main", "main", kOwn, true},
        {"window:is_fullscreen", "main", "main", kOwn, true},
        {"window:start_dragging", "main", "main", kOwn, true},
        {"app:version", "main", "main", kOwn, true},
        {"event:listen", "main", "main", kOwn, true},
        {"desktop_private_join", "main", "main", kOwn, true},
        {"desktop_purchase_message", "main", "main", kOwn, false},
        {"desktop_web_game_window", "main", "main", kOwn, false},
        {"window:set_theme", "main", "main", kOwn, false},
        {"window:set_title", "main", "main", kOwn, false},
        {"opener:open_url", "main", "main", kOwn, false},
        {"notification:notify", "main", "main", kOwn, false},
        // Misspelt or unknown names are refused the same way.
        {"desktop_conect", "main", "main", kOwn, false},
        {"Desktop_connect", "main", "main", kOwn, false},
        {"desktop_connect ", "main", "main", kOwn, false},
        {"", "main", "main", kOwn, false},
        // Purchase windows.
        {"desktop_purchase_message", "purchase-42", "purchase-42", kCheckout, true},
        {"desktop_purchase_message", "purchase-", "purchase-", kCheckout, true},
        {"event:listen", "purchase-42", "purchase-42", kCheckout, true},
        {"event:unlisten", "purchase-42", "purchase-42", kCheckout, true},
        {"app:name", "purchase-42", "purchase-42", kCheckout, false},
        {"desktop_connect", "purchase-42", "purchase-42", kCheckout, false},
        {"desktop_web_game_window", "purchase-42", "purchase-42", kCheckout, false},
        {"desktop_purchase_message", "purchas-1", "purchas-1", kCheckout, false},
        // Web-game windows: remote pages under /g/ and /gt/ of the web-game host.
        {"desktop_web_game_window", "web-game-1", "web-game-1", game + "/g/some-game/index.html", true},
        {"desktop_web_game_window", "web-game-1", "web-game-1", game + "/gt/some-game/", true},
        {"desktop_web_game_window", "web-game-7", "web-game-7", staging + "/g/x", true},
        {"desktop_web_game_window", "web-game-1", "web-game-1", game + "/x/g/some-game", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", game + "/", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", "http://jam." + std::string(kWebGameHost) + "/g/x",
         false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", game + ":8443/g/x", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1",
         "https://user:pw@jam." + std::string(kWebGameHost) + "/g/x", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", "https://" + std::string(kWebGameHost) + "/g/x", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", "https://evil.example/g/x", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", kOwn, false},
        {"desktop_web_game_window", "main", "main", game + "/g/x", false},
        {"event:listen", "web-game-1", "web-game-1", game + "/g/x", false},
#if defined(VANTOR_PLATFORM_OVERRIDE)
        // Test builds: the stand-in's game pages, under /g/ only and on the ".test" names alone.
        {"desktop_web_game_window", "web-game-1", "web-game-1", "https://orbit.games.vantor.test/g/orbit/", true},
        {"desktop_web_game_window", "web-game-1", "web-game-1", "https://orbit.games.vantor.test/gt/orbit/", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", "https://games.vantor.test/g/orbit/", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", "https://www.vantor.test/g/orbit/", false},
        {"desktop_web_game_window", "web-game-1", "web-game-1", "https://orbit.games.vantor.test:8443/g/x", false},
#endif
        {"desktop_connect", "web-game-1", "web-game-1", game + "/g/x", false},
        // A remote page inside the main window has none of its local grants.
        {"desktop_connect", "main", "sparks-checkout", "https://checkout.example.com/c/pay/cs_test_1", false},
        {"window:close", "main", "sparks-checkout", "https://checkout.example.com/c/pay/cs_test_1", false},
        {"desktop_connect", "main", "main", "https://vantor.games/", false},
        // Security-check windows get nothing.
        {"desktop_connect", "native-auth-challenge-1", "native-auth-challenge-1",
         "https://vantor.games/auth/native-challenge", false},
        {"desktop_connect", "native-auth-challenge-1", "native-auth-challenge-1", kOwn, false},
        {"event:listen", "native-auth-challenge-1", "native-auth-challenge-1", kOwn, false},
    };
    for (const auto& c : cases) {
        // Failures don't stop the loop, and the message names the whole call, so one run shows
        // each row that disagrees with the table.
        EXPECT_EQ(allowed(c.command, c.window, c.view, c.url), c.allowed)
            << c.command << " from " << c.window << "/" << c.view << " at " << c.url;
    }
}

// Holds the complete command list to a strict split: each command is allowed from exactly one of
// the three kinds of window. For "desktop_connect" both flags are false, so main must be allowed
// and the other two refused; for "desktop_purchase_message" only the purchase window may pass. A
// newly covered command is therefore expected to belong to main unless a flag is added for it
// here.
TEST(AccessCheck, EveryOwnCommandFromEachKindOfWindow) {
    // An address that the web-game grants do cover, so a refusal in the loop is due to the command
    // and not to the page.
    const std::string game = "https://jam." + std::string(kWebGameHost) + "/g/x";
    for (auto command : covered_commands()) {
        const bool purchase = command == "desktop_purchase_message";
        const bool web_game = command == "desktop_web_game_window";
        EXPECT_EQ(allowed(command, "main", "main", kOwn), !purchase && !web_game) << command;
        EXPECT_EQ(allowed(command, "purchase-1", "purchase-1", kCheckout), purchase) << command;
        EXPECT_EQ(allowed(command, "web-game-1", "web-game-1", game), web_game) << command;
    }
}

// The wording is compared in full, with the command name inserted unchanged, including the
// "window:" prefix of a framework operation.
TEST(AccessCheck, RefusalText) {
    EXPECT_EQ(framework::refusal_text("desktop_connect"), "Command desktop_connect not allowed by ACL");
    EXPECT_EQ(framework::refusal_text("window:set_title"), "Command window:set_title not allowed by ACL");
}

// Resolves small tables of its own instead of using the program's, whose capabilities contain no
// denials and so could not show this rule.
TEST(AccessCheck, DeniedGrantWins) {
    framework::Manifests manifests;
    // The permissions named below are looked up in the program's own manifest, so it has to be
    // present under the application key before resolving.
    manifests.emplace(std::string(framework::kAppManifestKey), own_manifest());
    // A local capability for window "main" that grants a single command.
    framework::WindowCapability allow{"a",         "", true, std::nullopt, {"main"}, {}, {"allow-desktop-connect"},
                                      std::nullopt};
    // The denial is bound to window "other" while the call below comes from "main". If denials
    // were matched by window, the call would pass; its refusal shows that the origin alone
    // decides.
    framework::WindowCapability deny{"d",         "", true, std::nullopt, {"other"}, {}, {"deny-desktop-connect"},
                                     std::nullopt};
    auto resolved = framework::resolve_access_table({allow, deny}, manifests);
    // Stops the test here if resolving failed, since the next step dereferences the result.
    ASSERT_TRUE(resolved);
    // A matching denied origin removes every grant, whatever the window.
    EXPECT_FALSE(framework::check_access(*resolved, "desktop_connect", "main", "main", origin_of(kOwn)));
    // The counter-check: the same grant without the denial lets the same call through, so the
    // refusal above is caused by the denial and not by a grant that never matched.
    auto only_allow = framework::resolve_access_table({allow}, manifests);
    EXPECT_TRUE(framework::check_access(*only_allow, "desktop_connect", "main", "main", origin_of(kOwn)));
}

// A permission without a prefix is sought in the program's own manifest, one with a prefix in the
// manifest of that name. So "allow-connect" fails because the identifier needs the full command
// name, and plain "default" fails because the program's manifest has no default set, while
// "window:default" and "core:default" name sets that exist.
TEST(AccessCheck, UnknownPermissionsAndSetsDoNotResolve) {
    framework::Manifests manifests;
    manifests.emplace(std::string(framework::kAppManifestKey), own_manifest());
    // Adds the framework's modules beside the program's manifest; without them the "window:" and
    // "core:" rows could not resolve.
    manifests.merge(framework::framework_manifests());
    struct PermissionCase {
        const char* permission;
        bool resolves;
    } cases[] = {
        {"allow-desktop-connect", true}, {"allow-connect", false},        {"default", false},
        {"window:allow-close", true},    {"window:allow-nothing", false}, {"nowhere:allow-close", false},
        {"core:default", true},          {"window:default", true},
    };
    for (const auto& c : cases) {
        // Each permission gets a capability of its own, so one unknown name cannot make the other
        // rows fail.
        framework::WindowCapability cap{"c", "", true, std::nullopt, {"main"}, {}, {c.permission}, std::nullopt};
        EXPECT_EQ(framework::resolve_access_table({cap}, manifests).has_value(), c.resolves) << c.permission;
    }
}

// A star stands for any run of characters, the empty one included, and the pattern must cover the
// whole label. So "purchase-*" takes "purchase-" but not "purchase", and "main" does not take
// "main2". In "axxbyyc" the stars of "a*b*c" cover "xx" and "yy"; "axxbyy" fails because nothing
// is left for the final "c".
TEST(GlobPattern, Labels) {
    struct LabelCase {
        const char* pattern;
        const char* label;
        bool matches;
    } cases[] = {{"purchase-*", "purchase-", true},  {"purchase-*", "purchase-12", true},
                 {"purchase-*", "purchase", false},  {"main", "main", true},
                 {"main", "main2", false},           {"*", "", true},
                 {"web-game-*", "web-game-1", true}, {"a*b*c", "axxbyyc", true},
                 {"a*b*c", "axxbyy", false}};
    for (const auto& c : cases)
        EXPECT_EQ(framework::GlobPattern::parse(c.pattern)->matches(c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace vantor::ui
