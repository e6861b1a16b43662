#include "auth/sign_in_config.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "environment/build.h"
#include "environment/environment.h"
#include "json/value.h"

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

Endpoints build_endpoints() {
    constexpr auto env = environment::kBuildEnvironment;
    Endpoints endpoints;
    endpoints.auth_origin = std::string(environment::auth_origin(env));
    endpoints.api_origin = std::string(environment::api_origin(env));
    endpoints.website_origin = std::string(environment::website_origin(env));
    std::string_view key = VANTOR_AUTH_PUBLISHABLE_KEY;
    if (!key.empty()) endpoints.publishable_key = std::string(key);
    endpoints.forgot_password_page = std::string(VANTOR_FORGOT_PASSWORD_PAGE);
    return endpoints;
}

std::expected<SignInConfig, ConfigUnavailable> SignInConfig::for_endpoints(Endpoints endpoints) {
    auto client = http::Client::create(platform_client_settings(std::move(endpoints.ca_bundle)));
    if (!client) return std::unexpected(ConfigUnavailable{});
    return SignInConfig{std::move(endpoints.auth_origin),
                        std::move(endpoints.api_origin),
                        std::move(endpoints.website_origin),
                        std::move(endpoints.publishable_key),
                        std::move(client),
                        std::move(endpoints.forgot_password_page)};
}

std::expected<SignInConfig, ConfigUnavailable> SignInConfig::production() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (auto endpoints = override_endpoints()) return for_endpoints(std::move(*endpoints));
#endif
    return for_endpoints(build_endpoints());
}

#if defined(VANTOR_PLATFORM_OVERRIDE)

std::optional<Endpoints> read_endpoints_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto value = json::parse_tree(text.str());
    if (!value || value->kind() != json::Kind::object) return std::nullopt;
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
    Endpoints endpoints{*auth, *api, *website, text_of("publishable_key"), text_of("forgot_password_page"), *ca};
    return endpoints;
}

std::optional<Endpoints> override_endpoints() {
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

}  // namespace vantor::auth
