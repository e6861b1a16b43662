#include "native/checkout/rules.h"

#include <algorithm>
#include <cmath>

#include "economy/sparks_purchase_checks.h"
#include "environment/endpoints.h"
#include "environment/environment.h"
#include "text/url.h"

namespace vantor::ui::checkout {

const std::string& order_id(const CheckoutKind& kind) {
    return std::visit([](const auto& k) -> const std::string& { return k.order_id; }, kind);
}

std::optional<std::string_view> game_id(const CheckoutKind& kind) {
    if (const auto* game = std::get_if<Game>(&kind)) return game->game_id;
    return std::nullopt;
}

Bases bases() {
    // The program talks to production today, as its other web hosts do.
    const auto environment = environment::Environment::production;
#ifdef VANTOR_PLATFORM_OVERRIDE
    if (auto endpoints = environment::override_endpoints())
        return Bases{environment::kStandInCheckout, endpoints->api_origin, endpoints->website_origin};
#endif
    return Bases{environment::hosted_checkout(environment), std::string(environment::api_origin(environment)),
                 std::string(environment::website_origin(environment))};
}

bool is_payment_url(std::string_view url, const environment::HostedCheckout& checkout) {
    return economy::is_checkout_url(url, checkout);
}

bool is_public_https_url(std::string_view url) {
    if (url == "about:blank") return true;
    auto parsed = text::parse_url(url);
    if (!parsed || parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() ||
        parsed->port || !parsed->host)
        return false;
    const std::string& host = *parsed->host;
    // The parser writes IPv6 in brackets and any host ending in a number as
    // dotted IPv4.
    const bool address =
        host.starts_with('[') || std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    return !address && host.find('.') != std::string::npos && !host.ends_with(".localhost") &&
           !host.ends_with(".local");
}

std::string_view outcome_of(const CheckoutKind& kind, std::string_view url) {
    auto parsed = text::parse_url(url);
    if (!parsed) return "cancelled";
    if (std::holds_alternative<Sparks>(kind))
        return parsed->path.size() > 7 && parsed->path.ends_with("/success") ? "completed" : "cancelled";
    for (const auto& [key, value] : text::parse_urlencoded(parsed->query.value_or("")))
        if (key == "purchase") return "completed";
    return "cancelled";
}

namespace {

bool no_credentials(const text::Url& url) { return url.username.empty() && url.password.empty(); }

bool same_origin(const text::Url& url, std::string_view origin) {
    auto base = text::parse_url(origin);
    return base && url.same_origin(*base);
}

bool is_return(const CheckoutKind& kind, const text::Url& url, const Bases& bases) {
    if (!no_credentials(url)) return false;
    if (std::holds_alternative<Sparks>(kind))
        return same_origin(url, bases.api_origin) &&
               (url.path == "/store/sparks/success" || url.path == "/store/sparks/cancel");
    const auto& game = std::get<Game>(kind);
    std::string path = "/games/";
    for (char c : game.game_id) {
        if (c == ':')
            path += "%3A";
        else
            path += c;
    }
    if (!same_origin(url, bases.website_origin) || url.path != path || url.fragment) return false;
    auto pairs = text::parse_urlencoded(url.query.value_or(""));
    return pairs.empty() || (pairs.size() == 1 && pairs[0].first == "purchase" && pairs[0].second == game.order_id);
}

}  // namespace

std::optional<std::string_view> return_outcome(const CheckoutKind& kind, std::string_view url, const Bases& bases) {
    auto parsed = text::parse_url(url);
    if (!parsed || !is_return(kind, *parsed, bases)) return std::nullopt;
    return outcome_of(kind, url);
}

Navigation on_navigation(const CheckoutKind& kind, bool active, std::string_view url, const Bases& bases) {
    if (!active) return Navigation::refuse;
    if (return_outcome(kind, url, bases)) return Navigation::finish;
    return is_public_https_url(url) ? Navigation::allow : Navigation::refuse;
}

std::expected<Bounds, std::string_view> view_bounds(double inner_width_px, double inner_height_px, double scale) {
    if (!(scale > 0) || !std::isfinite(inner_width_px) || !std::isfinite(inner_height_px) || !std::isfinite(scale))
        return std::unexpected(kWindowUnavailable);
    const double width = inner_width_px / scale;
    const double height = inner_height_px / scale;
    const double column = std::min(width - 64, 720.0);
    return Bounds{(width - column) * 0.5 + 1, 88, std::max(column - 2, 1.0), std::max(height - 121, 1.0)};
}

}  // namespace vantor::ui::checkout
