#pragma once

// The daemon's sign-in configuration: the service origins of the build's
// environment, the authentication service's publishable key and the one
// HTTP client of the authentication and platform calls.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "environment/endpoints.h"
#include "environment/hosted_checkout.h"
#include "http/http_client.h"

namespace vantor::auth {

// Why no configuration could be made: its HTTP client could not be built.
struct ConfigUnavailable {};

struct SignInConfig {
    std::string auth_origin;
    std::string api_origin;
    std::string website_origin;
    std::optional<std::string> publishable_key;
    std::shared_ptr<http::Client> client;
    std::optional<std::string> forgot_password_page;
    // Where the payment provider's checkout pages may send the player: the
    // build environment's, or the stand-in's when a test build points at it.
    environment::HostedCheckout checkout = environment::hosted_checkout(environment::kBuildEnvironment);

    // The build environment's configuration. Test builds may instead read
    // the stand-in's endpoints file named by VANTOR_PLATFORM_ENDPOINTS.
    static std::expected<SignInConfig, ConfigUnavailable> production();
    static std::expected<SignInConfig, ConfigUnavailable> for_endpoints(environment::Endpoints endpoints);
};

// The client's settings: default headers, user agent and time limits.
http::ClientSettings platform_client_settings(std::string ca_bundle);

}  // namespace vantor::auth
