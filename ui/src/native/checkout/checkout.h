#pragma once

// The open checkout and its view: at most one hosted payment page, shown in
// the child view "sparks-checkout" over "main", announced to the page as
// "desktop-checkout". Window work runs on the main thread; the state's lock
// is held only briefly, never across the daemon.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "native/checkout/rules.h"

namespace vantor::auth {
struct Account;
}
namespace vantor::framework {
class Application;
}

namespace vantor::ui::checkout {

inline constexpr std::string_view kViewLabel = "sparks-checkout";
inline constexpr std::string_view kEvent = "desktop-checkout";
inline constexpr std::string_view kPaymentClosed = "Payment closed";
inline constexpr std::string_view kWindowClosed = "Window closed";
inline constexpr std::string_view kInvalidPayment = "Invalid payment";
inline constexpr std::string_view kBrowserFailed = "Could not open your browser";
std::string_view payment_open_error();  // "Could not open secure payment"

struct OpenCheckout {
    std::string player_id;
    std::uint64_t id = 0;
    std::uint64_t account_revision = 0;
    bool browser_required = false;
    std::string url;
    CheckoutKind kind;
    // Shared with the view's handlers, which read it on the main thread.
    std::shared_ptr<std::atomic<bool>> active;
};

// Registered at start-up.
struct Checkout {
    std::mutex mutex;
    std::optional<OpenCheckout> current;
    // Raised by every cancel and account update: an open whose request
    // started before it records nothing.
    std::atomic<std::uint64_t> epoch{0};
    std::atomic<std::uint64_t> next_id{0};
};

// {"id", "playerId", "accountRevision", "orderId", "browserRequired"}, or
// null.
json::Value event_of(const std::optional<OpenCheckout>& open);

// True when the checkout was not recorded and announced: the caller sends
// the payment to the system browser.
bool open(framework::Application& app, Checkout& checkout, std::string_view player_id, std::string_view url,
          CheckoutKind kind, std::uint64_t expected_epoch, std::uint64_t account_revision);
// With an id, only that checkout.
void close(framework::Application& app, Checkout& checkout, std::optional<std::uint64_t> id = std::nullopt,
           std::optional<std::string_view> reason = std::nullopt);
void complete(framework::Application& app, Checkout& checkout, std::string_view player_id, std::string_view order_id);
void cancel_open(framework::Application& app, Checkout& checkout);
// Under the lock: the record goes, its handlers stop, its view closes and
// the page hears null.
void close_view(framework::Application& app, std::optional<OpenCheckout>& current);
void require_browser(framework::Application& app, Checkout& checkout, std::uint64_t id);
// An account update closes the checkout unless it belongs to this signed-in
// player at this revision.
void follow_account(framework::Application& app, Checkout& checkout, const auth::Account& account);

// On the main thread: the view of the open checkout `id` in "main".
std::expected<void, std::string_view> mount(framework::Application& app, Checkout& checkout, std::uint64_t id);
// On the main thread: the view back at its bounds after "main" changed.
void refit_view(framework::Application& app);
// Opens the checkout's page in the browser, then ends it without a reason.
std::expected<void, std::string_view> hand_to_browser(
    framework::Application& app, Checkout& checkout, std::uint64_t id,
    const std::function<std::expected<void, std::string>(std::string_view)>& open_url);

}  // namespace vantor::ui::checkout
