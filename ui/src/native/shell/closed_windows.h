#pragma once

// The player's windows that the program closed because of the connection
// (the daemon ended, the account changed, the page was loaded again): kept
// from the moment they close until the page hears of them, once: at its
// next connect, or at once when it is connected as they close. The page
// that asked for them may be gone by then.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "json/value.h"

namespace vantor::ui {

// Why they closed, as the page's sentence says it.
enum class ClosedBy : std::uint8_t { reload, connection, account };

// Which of the connection's windows are open.
struct OpenWindows {
    bool game_windows = false;
    bool checkout = false;
    bool purchase = false;

    bool any() const { return game_windows || checkout || purchase; }
    // What is open here and no longer in `after`.
    OpenWindows gone_in(const OpenWindows& after) const {
        return {game_windows && !after.game_windows, checkout && !after.checkout, purchase && !after.purchase};
    }
};

class ClosedWindows {
public:
    // These closed; the first cause since the last hand-over is the one told.
    void note(const OpenWindows& closed, ClosedBy cause);
    // For the connect's reply: {"closedWindows": [kinds], "closedBy": cause},
    // or null when nothing closed since the last one. What it names is
    // forgotten.
    json::Value take();
    // Tells a connected page the same record through `send`; when the send
    // fails they stay for the next hand-over, still first in their cause.
    // Nothing closed is nothing sent, and true.
    bool tell(const std::function<bool(const json::Value&)>& send);

private:
    void keep(const OpenWindows& closed, ClosedBy cause);

    std::mutex mutex_;
    OpenWindows closed_;
    std::optional<ClosedBy> cause_;
};

}  // namespace vantor::ui
