#pragma once

// Test links that open a private version to a player, their token, and the
// check a redeemed version must pass before it is used.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/build.h"
#include "json/date_time.h"
#include "private_version/records.h"

namespace vantor::private_version {

// The token of "<scheme>://test#token=T" or "<website>/test#token=T".
std::optional<std::string> parse_test_link(environment::Environment environment, std::string_view text);
// The text itself when it is 43 characters of canonical unpadded URL-safe
// Base64 that decode to 32 bytes.
std::optional<std::string> validate_test_token(std::string_view text);

// Nothing when the version is sound for this build at this moment.
std::optional<Problem> check_private_version(const Version& version);
std::optional<Problem> check_private_version_at(const Version& version, environment::Environment environment,
                                                const json::DateTime& now);
bool check_private_targets(const std::vector<private_version::Target>& targets);

// What a program release says about where it belongs.
struct ReleaseScope {
    std::string_view release_id;
    std::string_view environment_id;
    std::string_view audience;  // "private" or "public"
};
// Whether the release is not the private release of this build's
// environment that was asked for (nothing asked for: never).
bool private_scope_differs(std::optional<std::string_view> requested_release_id, const ReleaseScope& release,
                           environment::Environment environment = environment::kBuildEnvironment);

}  // namespace vantor::private_version

namespace vantor::private_version {

// The redeem request's body: {"token":"…"}, compact.
std::string token_body(std::string_view token);

}  // namespace vantor::private_version
