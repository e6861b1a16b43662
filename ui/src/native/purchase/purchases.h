#pragma once

// The purchase confirmation window: built hidden over "checkout.html" for a
// running game's prompt, kept with the game by its follower, and given up
// (the main window coming forward) when its game, its page or the player's
// Sparks permission fails it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "native/purchase/messages.h"
#include "native/purchase/state.h"

namespace vantor::framework {
class Application;
struct WindowOptions;
}  // namespace vantor::framework

namespace vantor::ui::purchase {

inline constexpr std::string_view kStateEvent = "purchase-state";
inline constexpr std::string_view kPage = "checkout.html";
inline constexpr std::chrono::seconds kReadyDeadline{15};
inline constexpr std::chrono::milliseconds kFollowTick{150};

// Frameless, always on top, without a taskbar button, hidden until its
// follower shows it; it never leaves the program's own pages.
framework::WindowOptions window_options(std::uint64_t epoch);

// On the connection's thread, one snapshot at a time: opens, updates or
// closes the window. Never on the main thread (the build waits for it).
void on_checkout(framework::Application& app, const DataDir& data_dir, const game_checkout::Snapshot& snapshot);

// "purchase-state" to the window of `epoch` while it is the open one; a
// window that cannot take it is given up. Any thread.
void push_purchase_state(framework::Application& app, const json::Value& payload, std::uint64_t epoch);
// The main window forward, or on the Sparks page, unless something newer
// happened by the time the main thread gets to it.
void post_focus(framework::Application& app, FocusToken token);
// The window of `epoch` given up and its prompt not shown again.
void give_up(framework::Application& app, std::uint64_t epoch);

// Keeps the window of `epoch` with the game's window every tick until
// `stop` is set or the game is gone.
void follow_game(framework::Application& app, std::uint64_t epoch, std::uint32_t pid,
                 std::shared_ptr<std::atomic<bool>> stop);

}  // namespace vantor::ui::purchase
