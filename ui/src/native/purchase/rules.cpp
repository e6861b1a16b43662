/*
 * Holds the purchase window's decisions apart from the window system: its label, its page's
 * messages, its place on a monitor and its visibility at each tick. The follower feeds follow_tick
 * with what it sees and carries out the step, using monitor_of and place_window when the step asks
 * for a placement. Only follow_tick changes anything of its caller's, the state it is passed.
 */
#include "native/purchase/rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "native/commands/args.h"

namespace vantor::ui::purchase {

std::optional<std::uint64_t> is_purchase_window(std::string_view label) {
    if (!label.starts_with(kLabelPrefix)) return std::nullopt;
    const auto digits = label.substr(kLabelPrefix.size());
    // Only the spelling window_label produces is accepted, so one epoch has one label: "0" and "7"
    // pass, while an empty rest, "07", "7x" or a number beyond 64 bits does not.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    std::uint64_t epoch = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), epoch);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return epoch;
}

std::string window_label(std::uint64_t epoch) { return std::string(kLabelPrefix) + std::to_string(epoch); }

const json::TaggedSpec& json_tagged(json::Tag<Message>) {
    using namespace json;
    static const TaggedSpec spec = tagged<Message>(
        "Message", "kind",
        {unit_variant<Message, Ready>("ready"),
         struct_variant<Message, Resize>("resize", {field<&Resize::height>("height")}, kRefuse),
         struct_variant<Message, Action>(
             "action", {field<&Action::id>("id"), field<&Action::epoch>("epoch"), field<&Action::action>("action")},
             kRefuse),
         struct_variant<Message, Sparks>("sparks", {field<&Sparks::epoch>("epoch")}, kRefuse)});
    return spec;
}

std::expected<Message, std::string> read_message(const json::Value& value) {
    Message message;
    if (auto error = commands::detail::read_erased(value, json::codec_of<Message>(), &message))
        return std::unexpected(commands::argument_error("desktop_purchase_message", "message", error->message));
    return message;
}

bool is_usable_height(double height) { return std::isfinite(height) && height > 0; }

std::optional<Monitor> monitor_of(const Rectangle& game, const std::vector<Monitor>& monitors) {
    // Widened to 64 bits so that the difference cannot overflow. The far edges below are
    // exclusive: a game from 1820 to 2020 has its centre at 1920, which belongs to the monitor
    // starting there, not the one ending there.
    const std::int64_t cx = game.left + (std::int64_t{game.right} - game.left) / 2;
    const std::int64_t cy = game.top + (std::int64_t{game.bottom} - game.top) / 2;
    for (const auto& m : monitors) {
        if (m.x <= cx && cx < std::int64_t{m.x} + m.width && m.y <= cy && cy < std::int64_t{m.y} + m.height) return m;
    }
    return std::nullopt;
}

namespace {

// Truncates toward zero into the 32-bit range; NaN is 0.
std::int32_t to_i32(double v) {
    if (std::isnan(v)) return 0;
    // Clamped first, because converting a double outside the integer's range is undefined.
    v = std::clamp(v, double{std::numeric_limits<std::int32_t>::min()},
                   double{std::numeric_limits<std::int32_t>::max()});
    return static_cast<std::int32_t>(v);
}

}  // namespace

Placement place_window(const Monitor& monitor, double height) {
    const double scale = monitor.scale > 0 && std::isfinite(monitor.scale) ? monitor.scale : 1;
    // Heights are logical, the monitor's are physical: 2160 at scale 2 gives 2160 / 2 - 40 = 1040.
    // The maximum keeps the ceiling from falling below the lower bound, which std::clamp requires.
    const double ceiling = std::max(kMinimumHeight, monitor.height / scale - 40);
    const double logical = std::clamp(is_usable_height(height) ? height : kMinimumHeight, kMinimumHeight, ceiling);
    return Placement{kWindowWidth, logical, to_i32(monitor.x + to_i32((monitor.width - kWindowWidth * scale) / 2.0)),
                     to_i32(monitor.y + to_i32((monitor.height - logical * scale) / 2.0))};
}

}  // namespace vantor::ui::purchase

namespace vantor::ui::purchase {

FollowerStep follow_tick(FollowerState& state, const FollowerView& view) {
    FollowerStep step;
    if (!view.game_present) {
        step.abandon = true;
        return step;
    }
    // Focus counts only for a window already visible: clicking it takes the front from the game
    // and must not hide it. Without a height it stays hidden, so a placing step has one to use.
    const bool wanted = view.height && (view.game_in_front || (state.visible && view.window_focused));
    if (!wanted) {
        step.hide = state.visible;
        state.visible = false;
        return step;
    }
    // Placed again only when it appears or its height changed, not when the
    // game window merely moves.
    if (!state.visible || state.placed != view.height) {
        step.place = true;
        state.placed = view.height;
    }
    // Read before the flag is set, so only the tick that makes the window appear shows and focuses
    // it; a later height change just places it.
    step.show = !state.visible;
    state.visible = true;
    return step;
}

}  // namespace vantor::ui::purchase
