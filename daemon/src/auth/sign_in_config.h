#pragma once

// The daemon's sign-in configuration: the service origins of the build's
// environment, the authentication service's publishable key and the one
// HTTP client of the authentication and platform calls.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "auth/http_client.h"

namespace vantor::auth {

// Where the platform's services are: the build's fixed addresses, or (in
// test builds only) those of the stand-in.
struct Endpoints {
    std::string auth_origin;
    std::string api_origin;
    std::string website_origin;
    std::optional<std::string> publishable_key;
    std::optional<std::string> forgot_password_page;
    std::string ca_bundle;  // empty: the system's trust store
};

// Why no configuration could be made: its HTTP client could not be built.
struct ConfigUnavailable {};

struct SignInConfig {
    std::string auth_origin;
    std::string api_origin;
    std::string website_origin;
    std::optional<std::string> publishable_key;
    std::shared_ptr<http::Client> client;
    std::optional<std::string> forgot_password_page;

    // The build environment's configuration. Test builds may instead read
    // the stand-in's endpoints file named by VANTOR_PLATFORM_ENDPOINTS.
    static std::expected<SignInConfig, ConfigUnavailable> production();
    static std::expected<SignInConfig, ConfigUnavailable> for_endpoints(Endpoints endpoints);
};

// The client's settings: default headers, user agent and time limits.
http::ClientSettings platform_client_settings(std::string ca_bundle);

// The build environment's fixed endpoints.
Endpoints build_endpoints();

#if defined(VANTOR_PLATFORM_OVERRIDE)
// The stand-in's endpoints file (JSON: auth_origin, api_origin,
// website_origin, publishable_key, ca_bundle), read once; nothing when the
// variable is unset. A file that cannot be read stops the program.
std::optional<Endpoints> override_endpoints();
std::optional<Endpoints> read_endpoints_file(const std::string& path);
#endif

}  // namespace vantor::auth
