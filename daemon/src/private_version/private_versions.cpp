#include "private_version/private_versions.h"

#include <array>
#include <chrono>

#include "environment/environment.h"
#include "json/writer.h"

namespace vantor::private_version {

namespace {

bool is_id(std::string_view s) {
    if (s.empty() || s.size() > 128) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// No C0 or C1 control character, nor DEL; the text is UTF-8.
bool no_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) return false;
        if (b == 0xC2 && i + 1 < s.size()) {
            auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> validate_test_token(std::string_view text) {
    if (!private_version::is_sound_test_token(text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> parse_test_link(environment::Environment environment, std::string_view text) {
    const std::array<std::string, 2> prefixes{
        std::string(environment::deep_link_scheme(environment)) + "://test#token=",
        std::string(environment::website_origin(environment)) + "/test#token="};
    for (const auto& prefix : prefixes) {
        if (text.starts_with(prefix)) return validate_test_token(text.substr(prefix.size()));
    }
    return std::nullopt;
}

bool check_private_targets(const std::vector<private_version::Target>& targets) {
    static constexpr std::array<std::string_view, 6> kPlatforms{"ios", "web", "linux", "macos", "android", "windows"};
    if (targets.size() > 6) return false;
    std::array<bool, kPlatforms.size()> seen{};
    for (const auto& target : targets) {
        std::size_t index = kPlatforms.size();
        for (std::size_t i = 0; i < kPlatforms.size(); ++i) {
            if (kPlatforms[i] == target.platform) index = i;
        }
        if (index == kPlatforms.size() || seen[index]) return false;
        seen[index] = true;
        if (target.version.empty() || target.version.size() > 256 || !no_control(target.version)) return false;
    }
    return true;
}

std::optional<Problem> check_private_version_at(const Version& version, environment::Environment environment,
                                                const json::DateTime& now) {
    const auto invalid = Problem::invalid_response;
    if (version.environment_id != environment::private_version_environment_id(environment)) return invalid;
    if (!(version.expires_at > now)) return invalid;
    if (!is_id(version.game_id) || !is_id(version.release_id) || !is_id(version.creator_id)) return invalid;
    if (version.game_name.empty() || version.game_name.size() > 480 || !no_control(version.game_name)) return invalid;
    if (version.minimum_age) {
        auto age = *version.minimum_age;
        if (age != 3 && age != 7 && age != 12 && age != 16 && age != 18) return invalid;
    }
    if (!check_private_targets(version.targets)) return invalid;
    return std::nullopt;
}

bool private_scope_differs(std::optional<std::string_view> requested_release_id, const ReleaseScope& release,
                           environment::Environment environment) {
    if (!requested_release_id) return false;
    return *requested_release_id != release.release_id ||
           release.environment_id != environment::private_version_environment_id(environment) ||
           release.audience != "private";
}

std::optional<Problem> check_private_version(const Version& version) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
    return check_private_version_at(version, environment::kBuildEnvironment,
                                    json::DateTime(seconds.count(), static_cast<std::uint32_t>(nanos.count())));
}

}  // namespace vantor::private_version

namespace vantor::private_version {

std::string token_body(std::string_view token) {
    std::string out = "{\"token\":";
    json::write_string(out, token);
    out += '}';
    return out;
}

}  // namespace vantor::private_version
