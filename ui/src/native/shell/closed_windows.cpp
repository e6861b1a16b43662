#include "native/shell/closed_windows.h"

#include <string>
#include <utility>

namespace vantor::ui {

namespace {

std::string_view cause_name(ClosedBy cause) {
    switch (cause) {
    case ClosedBy::reload: return "reload";
    case ClosedBy::connection: return "connection";
    case ClosedBy::account: return "account";
    }
    return "reload";
}

json::Value record(const OpenWindows& closed, ClosedBy cause) {
    json::Array kinds;
    if (closed.game_windows) kinds.emplace_back("game_windows");
    if (closed.checkout) kinds.emplace_back("checkout");
    if (closed.purchase) kinds.emplace_back("purchase");
    return json::Value(json::Object{{"closedWindows", json::Value(std::move(kinds))},
                                    {"closedBy", json::Value(std::string(cause_name(cause)))}});
}

}  // namespace

void ClosedWindows::note(const OpenWindows& closed, ClosedBy cause) {
    if (!closed.any()) return;
    std::lock_guard lock(mutex_);
    closed_.game_windows |= closed.game_windows;
    closed_.checkout |= closed.checkout;
    closed_.purchase |= closed.purchase;
    if (!cause_) cause_ = cause;
}

json::Value ClosedWindows::take() {
    json::Value taken(nullptr);
    tell([&taken](const json::Value& told) {
        taken = told;
        return true;
    });
    return taken;
}

bool ClosedWindows::tell(const std::function<bool(const json::Value&)>& send) {
    OpenWindows closed;
    std::optional<ClosedBy> cause;
    {
        std::lock_guard lock(mutex_);
        closed = std::exchange(closed_, {});
        cause = std::exchange(cause_, std::nullopt);
    }
    if (!closed.any() || !cause) return true;
    // Sent outside the lock: a close noted meanwhile waits for the next one.
    if (send(record(closed, *cause))) return true;
    keep(closed, *cause);
    return false;
}

void ClosedWindows::keep(const OpenWindows& closed, ClosedBy cause) {
    std::lock_guard lock(mutex_);
    closed_.game_windows |= closed.game_windows;
    closed_.checkout |= closed.checkout;
    closed_.purchase |= closed.purchase;
    // These closed before whatever was noted while they were out.
    cause_ = cause;
}

}  // namespace vantor::ui
