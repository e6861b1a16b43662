/*
 * Exercises the decisions behind the purchase window on plain values, without opening a window or
 * asking a real monitor. Labels and page messages are turned into typed values or refused, and a
 * reported height is checked before use. Placement combines such a height with a monitor, which is
 * picked by the centre of the game's window. The follower test at the end keeps one state through
 * a series of ticks, so its order matters, while the other checks stand alone.
 */
#include "native/purchase/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/value.h"

namespace vantor::ui::purchase {
namespace {

TEST(PurchaseRules, WindowLabels) {
    struct Case {
        std::string label;
        std::optional<std::uint64_t> epoch;
    };
    // The number must be written just as window_label would write it, so that one epoch has one
    // label: leading zeros, signs, spaces and trailing letters are refused. The largest 64-bit
    // value still reads, and one more gives nothing instead of wrapping to 0.
    for (const auto& c : {
             Case{"purchase-7", 7},
             Case{"purchase-0", 0},
             Case{"purchase-18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
             Case{"purchase-18446744073709551616", std::nullopt},
             Case{"purchase-007", std::nullopt},
             Case{"purchase-+7", std::nullopt},
             Case{"purchase--7", std::nullopt},
             Case{"purchase-", std::nullopt},
             Case{"purchase-7a", std::nullopt},
             Case{"purchase- 7", std::nullopt},
             Case{"main", std::nullopt},
             Case{"web-game-7", std::nullopt},
         })
        EXPECT_EQ(is_purchase_window(c.label), c.epoch) << c.label;
    EXPECT_EQ(window_label(42), "purchase-42");
}

// Splits two kinds of failure: text that is not JSON is a mistake in the test, while JSON of the
// wrong shape comes back as the error under test. The text must therefore parse, as the value is
// dereferenced next.
std::expected<Message, std::string> read(std::string_view text) {
    auto value = json::parse_content(text);
    EXPECT_TRUE(value) << text;
    return read_message(*value);
}

TEST(PurchaseRules, MessagesThatRead) {
    EXPECT_EQ(read(R"({"kind":"ready"})"), Message{Ready{}});
    EXPECT_EQ(read(R"({"kind":"resize","height":300.5})"), Message{Resize{300.5}});
    EXPECT_EQ(read(R"({"kind":"sparks","epoch":3})"), Message{Sparks{3}});
    // The parentheses around Action are needed because the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(read(R"({"kind":"action","id":1,"epoch":3,"action":{"kind":"confirm","promptId":"p","version":2}})"),
              Message{(Action{1, 3, game_checkout::Confirm{"p", 2}})});
    // An id of 0 is valid, and a dismiss has no version where a confirm has one.
    EXPECT_EQ(read(R"({"kind":"action","id":0,"epoch":3,"action":{"kind":"dismiss","promptId":"p"}})"),
              Message{(Action{0, 3, game_checkout::Dismiss{"p"}})});
}

TEST(PurchaseRules, MessagesThatAreRefused) {
    // Besides missing members and wrong types, unknown members are refused, as are a negative or
    // fractional epoch and an unknown kind of action. The bare string `"ready"` does not stand for
    // the object with that kind.
    for (auto text : {
             R"({"kind":"close"})",
             R"({})",
             R"({"kind":"resize"})",
             R"({"kind":"resize","height":"300"})",
             R"({"kind":"resize","height":300,"width":10})",
             R"({"kind":"sparks","epoch":-1})",
             R"({"kind":"sparks","epoch":1.5})",
             R"({"kind":"sparks","epoch":1,"id":2})",
             R"({"kind":"action","id":1,"epoch":3})",
             R"({"kind":"action","id":1,"epoch":3,"action":{"kind":"refund","promptId":"p"}})",
             R"({"kind":"action","id":1,"epoch":3,"action":{"kind":"cancel","promptId":"p"},"x":1})",
             R"("ready")",
             R"(null)",
         }) {
        auto message = read(text);
        // Must stop the test on failure, since error() below may only be read when there is no
        // value.
        ASSERT_FALSE(message) << text;
        EXPECT_TRUE(message.error().starts_with("invalid args `message` for command `desktop_purchase_message`"))
            << message.error();
    }
}

TEST(PurchaseRules, UsableHeights) {
    EXPECT_TRUE(is_usable_height(300.5));
    // NaN needs care because every ordered comparison with it is false, so a test for `h <= 0`
    // alone would let it through. Infinity is above zero and must be refused separately.
    for (double h : {0.0, -5.0, -10.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(is_usable_height(h)) << h;
}

TEST(PurchaseRules, PlacementOnTheMonitor) {
    const Monitor full_hd{0, 0, 1920, 1080, 1};
    // The values are width, height, x and y. A height of 10 is raised to the minimum of 200, and
    // centring gives x = (1920 - 446) / 2 = 737 and y = (1080 - 200) / 2 = 440.
    EXPECT_EQ(place_window(full_hd, 10), (Placement{446, 200, 737, 440}));
    // The height keeps its fraction but the position does not: (1080 - 300.5) / 2 = 389.75 becomes
    // 389.
    EXPECT_EQ(place_window(full_hd, 300.5), (Placement{446, 300.5, 737, 389}));
    // The height is capped at the monitor's less 40, so 1040, which leaves 20 above and below.
    EXPECT_EQ(place_window(full_hd, 5000), (Placement{446, 1040, 737, 20}));

    // The size is in logical pixels and the position in physical ones. The monitor is 1080 / 1.5 =
    // 720 logical pixels high, which caps the height at 680, or 1020 physical. The width of 446
    // becomes 669 physical.
    const Monitor scaled{1920, 0, 2880, 1080, 1.5};
    auto placed = place_window(scaled, 900);
    EXPECT_EQ(placed.height, 680);
    EXPECT_EQ(placed.x, 1920 + 1105);  // (2880 - 669) / 2, truncated
    EXPECT_EQ(placed.y, 30);           // (1080 - 1020) / 2

    // A monitor lower than 240 logical pixels still gets 200.
    EXPECT_EQ(place_window(Monitor{0, 0, 800, 200, 1}, 900).height, 200);
}

TEST(PurchaseRules, MonitorOfTheGameWindow) {
    const std::vector<Monitor> monitors{{0, 0, 1920, 1080, 1}, {1920, 0, 1280, 1024, 1}};
    // A rectangle is given by its left, top, right and bottom edges, so the centre here is (500,
    // 400).
    EXPECT_EQ(monitor_of(Rectangle{100, 100, 900, 700}, monitors)->x, 0);
    EXPECT_EQ(monitor_of(Rectangle{2000, 100, 2800, 700}, monitors)->x, 1920);
    // The centre (1919, 500) is the last column of the first monitor.
    EXPECT_EQ(monitor_of(Rectangle{1800, 0, 2039, 1000}, monitors)->x, 0);
    // One pixel further right, the centre is at (1801 + 2040) / 2 = 1920, the first column of the
    // second monitor. A monitor's right edge is not part of it.
    EXPECT_EQ(monitor_of(Rectangle{1801, 0, 2040, 1000}, monitors)->x, 1920);
    // The centre (-500, 350) lies on neither monitor, and no nearest one is chosen in its place.
    EXPECT_FALSE(monitor_of(Rectangle{-900, 0, -100, 700}, monitors));
}

}  // namespace
}  // namespace vantor::ui::purchase

namespace vantor::ui::purchase {
namespace {

TEST(PurchaseRules, FollowerTicks) {
    // A tick tells whether the game's window exists, whether it is in front, whether the purchase
    // window has the focus, and the height if known. A step says, in order: give up, place, show
    // with focus, hide. The state remembers what was done, so an unchanged situation gives an
    // empty step.
    FollowerState state;
    // No height yet: hidden even with the game in front.
    EXPECT_EQ(follow_tick(state, {true, true, false, std::nullopt}), FollowerStep{});
    // Shown, placed and focused once the page reported its height.
    EXPECT_EQ(follow_tick(state, {true, true, false, 300}), (FollowerStep{false, true, true, false}));
    // Nothing while it stays; a click into it keeps it although the game
    // is no longer in front.
    EXPECT_EQ(follow_tick(state, {true, true, false, 300}), FollowerStep{});
    // The focus in the purchase window counts as much as the game in front. Without that, the
    // first click into it would hide it.
    EXPECT_EQ(follow_tick(state, {true, false, true, 300}), FollowerStep{});
    // A new height places it again without showing it again.
    EXPECT_EQ(follow_tick(state, {true, true, false, 420}), (FollowerStep{false, true, false, false}));
    // Another application in front: hidden once.
    EXPECT_EQ(follow_tick(state, {true, false, false, 420}), (FollowerStep{false, false, false, true}));
    // It is already hidden, so the same tick asks for nothing more.
    EXPECT_EQ(follow_tick(state, {true, false, false, 420}), FollowerStep{});
    // Back to the game: placed and shown again.
    EXPECT_EQ(follow_tick(state, {true, true, false, 420}), (FollowerStep{false, true, true, false}));
    // The game's window gone: given up.
    EXPECT_EQ(follow_tick(state, {false, false, false, 420}), (FollowerStep{true, false, false, false}));
}

}  // namespace
}  // namespace vantor::ui::purchase
