#pragma once

// The purchase window's pure parts: its label, the page's messages, and
// where the window goes on a monitor.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game_checkout/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::ui::purchase {

inline constexpr std::string_view kLabelPrefix = "purchase-";
// The window's epoch, when `label` is "purchase-" and that number written
// back (no sign, no leading zeros).
std::optional<std::uint64_t> is_purchase_window(std::string_view label);
std::string window_label(std::uint64_t epoch);

struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Resize {
    double height = 0;
    bool operator==(const Resize&) const = default;
};
struct Action {
    std::uint64_t id = 0;
    std::uint64_t epoch = 0;
    game_checkout::Action action;
    bool operator==(const Action&) const = default;
};
struct Sparks {
    std::uint64_t epoch = 0;
    bool operator==(const Sparks&) const = default;
};
// Tagged by "kind"; "resize", "action" and "sparks" refuse other keys.
using Message = std::variant<Ready, Resize, Action, Sparks>;
const json::TaggedSpec& json_tagged(json::Tag<Message>);

// The page's message as the web view hands it over; the reader's complaint
// otherwise.
std::expected<Message, std::string> read_message(const json::Value& value);

// A height worth keeping: finite and above 0.
bool is_usable_height(double height);

inline constexpr double kWindowWidth = 446;
inline constexpr double kMinimumHeight = 200;

// Physical pixels, as the window system reports them.
struct Monitor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1;
};
struct Rectangle {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The first monitor holding the game window's centre.
std::optional<Monitor> monitor_of(const Rectangle& game, const std::vector<Monitor>& monitors);

struct Placement {
    double width = 0;  // logical
    double height = 0;
    std::int32_t x = 0;  // physical
    std::int32_t y = 0;
    bool operator==(const Placement&) const = default;
};
// Centred on the monitor, 446 wide, the page's height kept between 200 and
// the monitor's height less 40.
Placement place_window(const Monitor& monitor, double height);

}  // namespace vantor::ui::purchase

namespace vantor::ui::purchase {

// One tick of the follower that keeps the window with its game.
struct FollowerView {
    bool game_present = false;  // the game still shows a window (or, unlisted, its process lives)
    bool game_in_front = false;
    bool window_focused = false;  // a failed query counts as not focused
    std::optional<double> height;
};
struct FollowerState {
    bool visible = false;
    std::optional<double> placed;
};
struct FollowerStep {
    bool abandon = false;  // the game is gone: give the window up and end
    bool place = false;
    bool show = false;  // and give it the focus
    bool hide = false;
    bool operator==(const FollowerStep&) const = default;
};
// Decides the tick and moves the state on.
FollowerStep follow_tick(FollowerState& state, const FollowerView& view);

}  // namespace vantor::ui::purchase
