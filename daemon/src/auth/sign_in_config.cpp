/*
 * Turns a set of endpoints into a sign-in configuration with its own HTTP client. production picks
 * the endpoints and hands them to for_endpoints, which builds the client from
 * platform_client_settings first and gives up if there is none. The endpoints are taken by value
 * and moved piece by piece into the result.
 */
#include "auth/sign_in_config.h"

#include <fmt/format.h>

#include "environment/build.h"

namespace vantor::auth {

http::ClientSettings platform_client_settings(std::string ca_bundle) {
    http::ClientSettings settings;
    settings.default_headers = {{"x-vantor-desktop-policy", "reviewed-build-v1"}, {"x-vantor-host-interface", "6"}};
    settings.user_agent = fmt::format("VantorDesktop/{}", environment::kReleaseVersion);
    settings.connect_timeout = std::chrono::seconds(5);
    settings.request_timeout = std::chrono::seconds(15);
    settings.idle_limit = std::chrono::seconds(30);
    settings.ca_bundle = std::move(ca_bundle);
    return settings;
}

std::expected<SignInConfig, ConfigUnavailable> SignInConfig::for_endpoints(environment::Endpoints endpoints) {
    auto client = http::Client::create(platform_client_settings(std::move(endpoints.ca_bundle)));
    if (!client) return std::unexpected(ConfigUnavailable{});
    // Filled by position, so the order must follow the members' declaration. checkout is left out
    // and takes its default, the build environment's.
    return SignInConfig{std::move(endpoints.auth_origin),
                        std::move(endpoints.api_origin),
                        std::move(endpoints.website_origin),
                        std::move(endpoints.publishable_key),
                        std::move(client),
                        std::move(endpoints.forgot_password_page)};
}

std::expected<SignInConfig, ConfigUnavailable> SignInConfig::production() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    // With no override endpoints, control falls through to the build's own. With them, a failure
    // is returned as it is and the build's are not tried.
    if (auto endpoints = environment::override_endpoints()) {
        auto config = for_endpoints(std::move(*endpoints));
        if (config) config->checkout = environment::kStandInCheckout;
        return config;
    }
#endif
    return for_endpoints(environment::build_endpoints());
}

}  // namespace vantor::auth
