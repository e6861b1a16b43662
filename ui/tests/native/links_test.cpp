// Links among command-line arguments, the private-version notices and the
// crash names of web-process failures.

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "framework/application.h"
#include "json/codec.h"
#include "native/crash_watch/crash_watch.h"
#include "native/links/links.h"
#include "native/links/private_versions.h"
#include "native/shell/desktop.h"

namespace vantor::ui {
namespace {

// 43 characters of six bits carry 258 bits, just enough for the 256 bits of 32 bytes, without
// padding. The length must match exactly: the tests below cut one character off or add one, and
// both links are refused.
const std::string kToken43 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";  // 32 bytes

// Writing the link as JSON compares its kind and its values together, and shows that a private
// test link carries a number and not its token.
std::string link_text(const std::optional<environment::Link>& link) { return link ? json::to_json(*link) : "none"; }

TEST(Links, FirstLinkOfTheArgumentsCounts) {
    // Arguments that are not links are passed over, and the first link wins over later ones. The
    // scheme must match exactly, and a link that is far too long gives none.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"prog", "vantor-desktop://game/abc"}, R"({"kind":"game","game":"abc"})"},
        {{"prog", "--background", "vantor-desktop://library"}, R"({"kind":"page","page":"library"})"},
        {{"prog", "vantor-desktop://game/one", "vantor-desktop://game/two"}, R"({"kind":"game","game":"one"})"},
        {{"prog", "--background"}, "none"},
        {{"vantor-desktop://game/abc"}, "none"},  // the program path is never a link
        {{"prog", "vantor-desktop-staging://game/abc"}, "none"},
        {{"prog", "vantor-desktop://test#token=" + kToken43.substr(0, 42)}, "none"},
        {{"prog", "vantor-desktop://test#token=" + kToken43 + "A"}, "none"},
        {{"prog", "vantor-desktop://game/" + std::string(600, 'a')}, "none"},
    };
    for (const auto& c : cases) {
        // A new Desktop for each row, so no request number or notice passes from one to the next.
        Desktop desktop;
        EXPECT_EQ(link_text(link_in_arguments(desktop, c.args)), c.expected) << c.args.back();
    }
}

// The invitation a join would send, or "none".
std::string joined(private_versions::Notices& notices, std::uint64_t id) {
    // Asking is more than a read: it also drops a version resolved for this notice, so where this
    // helper is called affects a later state_for_install.
    auto token = notices.state_for_join(id);
    // Copied into a string, because the view points into the token, which ends with this function.
    return token ? std::string(token->view()) : "none";
}

TEST(Links, PrivateTestLinksTakeGrowingNumbersAndKeepTheTokenInside) {
    Desktop desktop;
    auto first = link_in_arguments(desktop, {"prog", "vantor-desktop://test#token=" + kToken43});
    EXPECT_EQ(link_text(first), R"({"kind":"private_test","requestId":1})");
    // The web address of the same page counts as a link too, and takes the next number. Its notice
    // replaces the first, so number 1 no longer gives a token.
    auto second = link_in_arguments(desktop, {"prog", "https://vantor.games/test#token=" + kToken43});
    EXPECT_EQ(link_text(second), R"({"kind":"private_test","requestId":2})");
    EXPECT_EQ(joined(desktop.notices, 1), "none");
    EXPECT_EQ(joined(desktop.notices, 2), kToken43);

    // No greater number is left after this one. The link is refused instead of wrapping round to a
    // number that was used before.
    desktop.notices.set_last_request_id(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(link_text(link_in_arguments(desktop, {"prog", "vantor-desktop://test#token=" + kToken43})), "none");
    EXPECT_EQ(joined(desktop.notices, 2), kToken43) << "a refused link leaves the notice";
}

TEST(Links, TheSlotKeepsTheNewestUntilTaken) {
    Desktop desktop;
    desktop.pending_link = environment::Link(environment::link::Game{"one"});
    // There is one slot and no queue, so `one` is overwritten. Taking the link then empties the
    // slot, and the second take finds nothing.
    desktop.pending_link = environment::Link(environment::link::Game{"two"});
    EXPECT_EQ(link_text(take_pending_link(desktop)), R"({"kind":"game","game":"two"})");
    EXPECT_EQ(link_text(take_pending_link(desktop)), "none");
}

TEST(PrivateVersions, ANoticeLastsUnder1800Seconds) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock captures `now` by reference, so assigning to `now` moves the time without any
    // waiting.
    private_versions::Notices notices([&] { return now; });
    const auto id = *notices.store_notice(json::SecretText("token"));
    const auto stored = now;
    // 1799 seconds is still inside the limit and 1800 is already outside, so the end itself is
    // excluded.
    now = stored + std::chrono::seconds(1799);
    EXPECT_EQ(joined(notices, id), "token");
    private_version::Snapshot snapshot;
    snapshot.player_id = "p";
    snapshot.version.game_id = "g";
    ASSERT_TRUE(notices.store_snapshot(id, snapshot));
    // Before the join the stored version can be installed. After it the same number gives
    // NoVersionYet, because the notice lives on without its version. NoMatch, at the end of the
    // test, means that the notice itself is gone.
    EXPECT_TRUE(std::holds_alternative<private_version::Snapshot>(notices.state_for_install(id)));
    EXPECT_EQ(joined(notices, id), "token");
    EXPECT_TRUE(std::holds_alternative<private_versions::NoVersionYet>(notices.state_for_install(id)))
        << "a join drops the resolved version";
    now = stored + std::chrono::seconds(1800);
    EXPECT_EQ(joined(notices, id), "none");
    // Turning the clock back separates a notice that was erased from one that is merely compared
    // with the time on each call.
    now = stored;  // cleared for good, not merely too old
    EXPECT_EQ(joined(notices, id), "none");
    EXPECT_TRUE(std::holds_alternative<private_versions::NoMatch>(notices.state_for_install(id)));
}

TEST(PrivateVersions, NumbersGrowAndStaleNumbersMatchNothing) {
    private_versions::Notices notices;
    const auto first = *notices.store_notice(json::SecretText("a"));
    const auto second = *notices.store_notice(json::SecretText("b"));
    EXPECT_EQ(second, first + 1);
    // Storing the second notice already ended the first, before any close.
    EXPECT_EQ(joined(notices, first), "none");
    notices.close_request(first);
    EXPECT_EQ(joined(notices, second), "b") << "a stale close leaves the notice";
    notices.close_request(second);
    EXPECT_EQ(joined(notices, second), "none");
    // Closing does not free a number. The third notice gets first + 2, so a late call with an old
    // number cannot hit a newer notice.
    EXPECT_EQ(*notices.store_notice(json::SecretText("c")), second + 1);
    // A version resolved for a replaced request is turned away rather than attached to the current
    // notice.
    EXPECT_FALSE(notices.store_snapshot(first, private_version::Snapshot()));
}

TEST(CrashWatch, FailureKindsHaveTheirNames) {
    // No kind at all is named like kind 0, while numbers outside 0 to 8, negative ones included,
    // share the unknown name.
    const std::pair<std::optional<int>, std::string_view> cases[] = {
        {std::nullopt, "browser_process_exited"},
        {0, "browser_process_exited"},
        {1, "render_process_exited"},
        {2, "render_process_unresponsive"},
        {3, "frame_render_process_exited"},
        {4, "utility_process_exited"},
        {5, "sandbox_helper_process_exited"},
        {6, "gpu_process_exited"},
        {7, "ppapi_plugin_process_exited"},
        {8, "ppapi_broker_process_exited"},
        {9, "unknown_process_exited"},
        {-1, "unknown_process_exited"},
    };
    for (const auto& [kind, name] : cases) EXPECT_EQ(process_failure_name(kind), name);
    // Both reasons give kind 1, which the table above names `render_process_exited`. An unfamiliar
    // reason gives no kind.
    EXPECT_EQ(process_failure_kind("web_process_crashed"), 1);
    EXPECT_EQ(process_failure_kind("web_process_exceeded_memory_limit"), 1);
    EXPECT_EQ(process_failure_kind("something_else"), std::nullopt);
}

}  // namespace
}  // namespace vantor::ui
