#pragma once

// What the checkout view decides from addresses and window sizes, pure: the
// hosted payment page it may open, where its navigation may go, how a return
// address ends the checkout, and where the view sits in "main".

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "environment/hosted_checkout.h"

namespace vantor::ui::checkout {

struct Sparks {
    std::string order_id;
    bool operator==(const Sparks&) const = default;
};
struct Game {
    std::string game_id;
    std::string order_id;
    bool operator==(const Game&) const = default;
};
using CheckoutKind = std::variant<Sparks, Game>;

const std::string& order_id(const CheckoutKind& kind);
// Given for a game's checkout only.
std::optional<std::string_view> game_id(const CheckoutKind& kind);

// The addresses a checkout is held to: the provider's hosted page, and the
// origins of the platform's API (Sparks returns) and website (game returns).
struct Bases {
    environment::HostedCheckout checkout;
    std::string api_origin;
    std::string website_origin;
};
// The build's environment; a test build pointed at the stand-in takes its
// proxy names and its endpoints.
Bases bases();

bool is_payment_url(std::string_view url, const environment::HostedCheckout& checkout);
inline bool is_payment_url(std::string_view url) { return is_payment_url(url, bases().checkout); }

// "about:blank", or https on the default port to a dotted domain name that
// is neither local nor an address, without credentials.
bool is_public_https_url(std::string_view url);

// "completed" or "cancelled".
std::string_view outcome_of(const CheckoutKind& kind, std::string_view url);

// The reason the checkout ends with when `url` is its return address.
std::optional<std::string_view> return_outcome(const CheckoutKind& kind, std::string_view url, const Bases& bases);

enum class Navigation { allow, refuse, finish };
// The view's rule for one navigation; `finish` refuses it too and ends the
// checkout with return_outcome.
Navigation on_navigation(const CheckoutKind& kind, bool active, std::string_view url, const Bases& bases);

// Logical units.
struct Bounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Bounds&) const = default;
};
inline constexpr std::string_view kWindowUnavailable = "Window unavailable";
// A centred column at most 718 wide, 88 below the top and 33 above the bottom
// of the window's content; never smaller than 1 x 1.
std::expected<Bounds, std::string_view> view_bounds(double inner_width_px, double inner_height_px, double scale);

}  // namespace vantor::ui::checkout
