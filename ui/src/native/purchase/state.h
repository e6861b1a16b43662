#pragma once

// The purchase window's record and the decisions taken under its lock:
// which snapshot opens, updates or closes the window, which page message is
// answered, sent to the daemon or dropped. Window work and daemon requests
// happen outside, by the callers, on what these return.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "game_checkout/records.h"
#include "json/value.h"
#include "native/purchase/rules.h"

namespace vantor::auth {
struct Account;
}

namespace vantor::ui::purchase {

// Owns a built window: dropping it stops the follower and destroys the
// window (outside the lock: records are taken out and dropped after it).
struct WindowHandle {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> destroy;
    WindowHandle() = default;
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;
    ~WindowHandle() {
        stop->store(true);
        if (destroy) destroy();
    }
};

struct PurchaseWindow {
    std::optional<double> height;
    game_checkout::Prompt prompt;
    std::uint64_t revision = 0;
    std::string player_id;
    std::string prompt_id;
    std::optional<std::string> spending;
    std::uint64_t epoch = 0;
    std::unique_ptr<WindowHandle> handle;
    bool ready = false;
    bool busy = false;
};

// Registered at start-up; one blocking mutex, held briefly.
struct Purchases {
    std::mutex mutex;
    std::optional<PurchaseWindow> window;
    std::optional<std::string> dismissed;
    std::optional<std::string> player;
    std::uint64_t generation = 0;
    std::uint64_t last_opened = 0;
    std::uint64_t player_generation = 0;
    std::uint64_t last_revision = 0;
};

enum class FocusKind : std::uint8_t { main_window, sparks_page };
struct FocusToken {
    std::uint64_t value = 0;
    std::uint64_t player_generation = 0;
    FocusKind kind = FocusKind::main_window;
    bool operator==(const FocusToken&) const = default;
};

// --- under the lock, held by the caller; a record taken out is returned to
// be dropped after unlocking -------------------------------------------------

std::optional<PurchaseWindow> reset(Purchases& purchases);
std::optional<PurchaseWindow> set_player(Purchases& purchases, const auth::Account& account);

// {"kind": "snapshot", "epoch", "checkout": {"revision", "prompt"}, "spending"}
// once the window is built, the page ready and the Sparks permission known.
std::optional<json::Value> state_payload(const PurchaseWindow& window);

struct Unchanged {};
struct Closed {
    std::optional<PurchaseWindow> old;
};
struct Updated {
    std::optional<json::Value> payload;
    std::uint64_t epoch = 0;
};
struct Opened {
    std::uint64_t epoch = 0;
    std::optional<std::uint32_t> game_pid;  // none or 0: nothing to build
    std::optional<PurchaseWindow> old;
};
using Applied = std::variant<Unchanged, Closed, Updated, Opened>;
Applied apply_checkout(Purchases& purchases, const game_checkout::Snapshot& snapshot);

// The record of `epoch` given up: its prompt is not shown again for this
// player; the main window comes forward unless something newer happened.
std::optional<FocusToken> abandon_window(Purchases& purchases, std::uint64_t epoch,
                                         std::optional<PurchaseWindow>& taken);
// The height the follower places the window at.
std::optional<double> window_height(const Purchases& purchases, std::uint64_t epoch);
// Whether a token still stands when the main thread gets to it.
bool focus_applies(const Purchases& purchases, const FocusToken& token);

struct Ignore {};
struct Push {
    json::Value payload;
    std::uint64_t epoch = 0;
};
struct Send {
    std::uint64_t reply_id = 0;
    std::string player_id;
    game_checkout::Action action;
    std::uint64_t player_generation = 0;
    bool sparks = false;
};
using Outcome = std::variant<Ignore, Push, Send>;
Outcome reply_to_window(Purchases& purchases, std::uint64_t epoch, const Message& message);

// {"kind": "reply", "id", "checkout"} or {"kind": "reply", "id", "problem"}.
json::Value reply_payload(std::uint64_t id,
                          const std::variant<game_checkout::Snapshot, game_checkout::Problem>& answer);

}  // namespace vantor::ui::purchase
