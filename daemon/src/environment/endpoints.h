#pragma once

// Where the platform's services are: the build's fixed addresses, or (in
// test builds only) those of the stand-in's endpoints file. Plain data and
// a file read, so that both programs can link it.

#include <optional>
#include <string>

namespace vantor::environment {

struct Endpoints {
    std::string auth_origin;
    std::string api_origin;
    std::string website_origin;
    std::optional<std::string> publishable_key;
    std::optional<std::string> forgot_password_page;
    std::string ca_bundle;  // empty: the system's trust store
    // The captcha provider's challenge origin, shown in the security-check
    // window.
    std::optional<std::string> captcha_origin{};
    // Test builds only: the stand-in's web proxy ("http://127.0.0.1:PORT")
    // and its server certificate (PEM file), which the desktop program's
    // web views use for the ".vantor.test" hosts.
    std::optional<std::string> web_proxy{};
    std::optional<std::string> web_certificate{};
    // Test builds only: the stand-in's update feed origin.
    std::optional<std::string> update_feed_origin{};
    // Test builds only: the stand-in's product-analytics origin.
    std::optional<std::string> analytics_origin{};
    // Test builds only: the Base64 of the key file that signs the stand-in's packages.
    std::optional<std::string> updater_public_key{};
};

// The build environment's fixed endpoints.
Endpoints build_endpoints();

#if defined(VANTOR_PLATFORM_OVERRIDE)
// The stand-in's endpoints file (JSON: auth_origin, api_origin,
// website_origin, ca_bundle; optional publishable_key,
// forgot_password_page, captcha_origin, web_proxy, web_certificate,
// update_feed_origin, analytics_origin, updater_public_key), read
// once; nothing when the variable is unset. A file that cannot be read
// stops the program.
std::optional<Endpoints> override_endpoints();
std::optional<Endpoints> read_endpoints_file(const std::string& path);
#endif

}  // namespace vantor::environment
