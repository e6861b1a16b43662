#pragma once

// The fixed addresses and names of each environment, and the tests of
// addresses that web views and the daemon hand back. Every operation takes
// the environment; callers pass kBuildEnvironment.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "environment/build.h"
#include "text/url.h"

namespace vantor::environment {

std::string_view deep_link_scheme(Environment environment);
// Origins: scheme and host, no path, no trailing "/".
std::string_view website_origin(Environment environment);
std::string_view api_origin(Environment environment);
std::string_view auth_origin(Environment environment);
inline constexpr std::string_view kAuthorizePath = "/auth/v1/authorize";
std::string_view private_version_environment_id(Environment environment);
std::string_view helper_bundle_name(Environment environment);
// The daemon's file name beside the desktop program (no ".exe" here).
inline constexpr std::string_view kDaemonFileName = "vantor-desktop-daemon";

// The minisign public key (Base64 of the two-line key file) that update
// packages are checked against.
std::string updater_public_key(Environment environment);

// The website page of a game, or nothing for an unacceptable slug.
std::optional<std::string> game_page_url(Environment environment, std::string_view slug, bool comments);
bool is_auth_authorize_url(Environment environment, std::string_view url);
// The same test against another service origin (a test build's stand-in);
// an origin that does not parse admits nothing.
bool is_auth_authorize_url_at(std::string_view auth_origin, std::string_view url);
bool is_sparks_return_url(Environment environment, const text::Url& url);
bool is_game_checkout_return_url(Environment environment, const text::Url& url, std::string_view slug,
                                 std::string_view purchase);
std::filesystem::path daemon_executable_path(const std::filesystem::path& current_executable, Environment environment);

}  // namespace vantor::environment
