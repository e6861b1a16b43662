/*
 * Builds the set of service addresses from compile-time constants or, where the override is
 * compiled in, from a JSON file named by an environment variable. override_endpoints finds the
 * file and keeps the result, and read_endpoints_file turns it into an Endpoints value.
 */
#include "environment/endpoints.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "environment/build.h"
#include "environment/environment.h"
#include "json/value.h"

namespace vantor::environment {

// Members not set here keep their defaults, so ca_bundle stays empty and the test-only addresses
// stay unset.
Endpoints build_endpoints() {
    constexpr auto env = environment::kBuildEnvironment;
    Endpoints endpoints;
    endpoints.auth_origin = std::string(environment::auth_origin(env));
    endpoints.api_origin = std::string(environment::api_origin(env));
    endpoints.website_origin = std::string(environment::website_origin(env));
    std::string_view key = VANTOR_AUTH_PUBLISHABLE_KEY;
    // An empty key is left unset, so readers have to test for just one form of absence.
    if (!key.empty()) endpoints.publishable_key = std::string(key);
    endpoints.forgot_password_page = std::string(VANTOR_FORGOT_PASSWORD_PAGE);
    endpoints.captcha_origin = std::string(VANTOR_CAPTCHA_ORIGIN);
    return endpoints;
}

#if defined(VANTOR_PLATFORM_OVERRIDE)

std::optional<Endpoints> read_endpoints_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto value = json::parse_tree(text.str());
    if (!value || value->kind() != json::Kind::object) return std::nullopt;
    // A member of the wrong type counts as missing: a number refuses the file for a required name
    // and leaves an optional one unset.
    auto text_of = [&](std::string_view key) -> std::optional<std::string> {
        const json::Value* member = value->find(key);
        if (!member || member->kind() != json::Kind::string) return std::nullopt;
        return member->as_string();
    };
    auto auth = text_of("auth_origin");
    auto api = text_of("api_origin");
    auto website = text_of("website_origin");
    auto ca = text_of("ca_bundle");
    if (!auth || !api || !website || !ca) return std::nullopt;
    // Positional, so the order must follow the members of Endpoints; neighbouring strings could be
    // swapped without a compile error.
    Endpoints endpoints{*auth, *api, *website, text_of("publishable_key"), text_of("forgot_password_page"), *ca};
    endpoints.captcha_origin = text_of("captcha_origin");
    endpoints.web_proxy = text_of("web_proxy");
    endpoints.web_certificate = text_of("web_certificate");
    endpoints.update_feed_origin = text_of("update_feed_origin");
    endpoints.analytics_origin = text_of("analytics_origin");
    endpoints.updater_public_key = text_of("updater_public_key");
    return endpoints;
}

std::optional<Endpoints> override_endpoints() {
    // Runs once, on the first call; later changes to the variable or the file have no effect.
    static const std::optional<Endpoints> endpoints = []() -> std::optional<Endpoints> {
        const char* path = std::getenv("VANTOR_PLATFORM_ENDPOINTS");
        if (!path || !*path) return std::nullopt;
        auto read = read_endpoints_file(path);
        if (!read) {
            // Falling back to the real platform would hide a broken test set-up.
            std::fputs("VANTOR_PLATFORM_ENDPOINTS names no readable endpoints file\n", stderr);
            std::abort();
        }
        return read;
    }();
    return endpoints;
}

#endif

}  // namespace vantor::environment
