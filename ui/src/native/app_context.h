#pragma once

// The application context: everything the program hands to the framework at
// start-up (identity, page policy, window capabilities, the permission
// manifests and the resolved access table, the embedded pages). Built once,
// from constants; nothing in it changes while the program runs.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl.h"
#include "framework/asset_table.h"
#include "text/url.h"

namespace vantor::ui {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct SecuritySettings {
    std::string policy;
    std::optional<std::string> development_policy;  // none
    bool freeze_prototype = false;
    bool add_digests_to_policy = true;           // for every directive
    std::vector<std::string> file_access_scope;  // empty: no file protocol
    bool isolation_page = false;
    std::vector<framework::WindowCapability> capabilities;
    std::map<std::string, std::string> extra_headers;  // none
};

struct ApplicationSettings {
    bool declares_windows = false;
    bool declares_tray = false;
    bool global_page_api = false;
};

struct BuildSettings {
    text::Url development_url;
    std::string frontend_dist;
};

struct Configuration {
    Identity identity;
    SecuritySettings security;
    ApplicationSettings application;
    BuildSettings build;
    std::vector<std::string> icons;              // packaging
    std::map<std::string, std::string> plugins;  // plugin name -> JSON text
};

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
// Semantic-version precedence: the three numbers, then the pre-release part
// (none ranks above any), then build metadata as a last tie-break so that
// only equal versions compare equal.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

struct PackageInfo {
    std::string display_name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct RgbaImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct AccessAuthority {
    framework::Manifests manifests;
    framework::AccessTable table;
    bool own_manifest = true;
};

struct AppContext {
    Configuration configuration;
    framework::AssetTable assets;
    // The program's icon in each embedded size up to 256 pixels, smallest
    // first; the default is the largest of them.
    std::vector<RgbaImage> window_icons;
    std::optional<RgbaImage> default_window_icon;
    PackageInfo package;
    AccessAuthority authority;
    // Said once at start-up by whoever logs; start-up goes on.
    std::vector<std::string> warnings;
};

// Settings of the platform's environments that the policy and the
// capabilities name.
inline constexpr std::string_view kMediaStoreOrigin = "https://media.vantor.games";
inline constexpr std::string_view kStagingMediaStoreOrigin = "https://media.staging.vantor.games";
inline constexpr std::string_view kWebGameHost = "play.vantor.games";

inline constexpr std::string_view kProductName = "Vantor Games";
inline constexpr std::string_view kVersion = "1.0.14";
inline constexpr std::string_view kIdentifier = "games.vantor.desktop";
// The start-at-login entry: its name as the desktop shows it, and its file's,
// which stays as earlier versions wrote it so that an entry turned on then
// is still found.
inline constexpr std::string_view kLoginEntryName = "Vantor Games";
inline constexpr std::string_view kLoginEntryFile = "Vantor";

std::string_view content_security_policy();
// The 70 commands of the program's own manifest, in byte order.
const std::vector<std::string_view>& covered_commands();
framework::PermissionManifest own_manifest();
std::vector<framework::WindowCapability> window_capabilities();

// Builds the context around the embedded pages. A constant that does not
// parse is a programming error and stops the program.
AppContext app_context(framework::AssetTable assets);

}  // namespace vantor::ui
