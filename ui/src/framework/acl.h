#pragma once

// Permissions, window capabilities and the access table that every call from
// a page is judged against: per command, which window labels and page origins
// may call it.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/url.h"

namespace vantor::framework {

struct CommandPermission {
    std::optional<std::uint64_t> version;
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<std::string>> scope_allow;  // JSON texts
    std::optional<std::vector<std::string>> scope_deny;
    std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, CommandPermission> permissions;  // by identifier, byte order
    std::map<std::string, PermissionSet> sets;
    std::optional<std::string> global_scope_schema;

    const CommandPermission* find(std::string_view identifier) const;
};

// Manifests by key; the program's own is under kAppManifestKey.
using Manifests = std::map<std::string, PermissionManifest>;
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// The permission pair of one command: "allow-" and "deny-" followed by the
// name with every "_" turned into "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);
void add_command_permissions(PermissionManifest& manifest, std::string_view command);

struct WindowCapability {
    std::string identifier;
    std::string description;
    bool local = true;
    std::optional<std::vector<std::string>> remote_urls;  // URL patterns
    std::vector<std::string> windows;                     // glob patterns over window labels
    std::vector<std::string> web_views;                   // glob patterns over web-view labels
    std::vector<std::string> permissions;                 // own: bare identifier; framework: "module:identifier"
    std::optional<std::vector<std::string>> platforms;
};

// "*" stands for any text (also empty), "?" for one character.
class GlobPattern {
public:
    static std::optional<GlobPattern> parse(std::string_view text);
    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The part of URL pattern syntax the capabilities use: a scheme, a host and a
// path, where "*" in the host or path stands for any text. The port must be
// the scheme's default and the address must carry no credentials; query and
// fragment are not looked at.
class UrlPattern {
public:
    static std::optional<UrlPattern> parse(std::string_view text);
    bool matches(const text::Url& url) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string scheme_;
    GlobPattern host_;
    GlobPattern path_;
};

struct CommandGrant {
    std::optional<UrlPattern> remote;  // none: the program's own origin
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> web_views;

    bool is_local() const { return !remote.has_value(); }
};

struct AccessTable {
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
    bool own_manifest = false;
};

// Resolves the capabilities against the manifests; the error names the
// permission or pattern that does not resolve.
std::expected<AccessTable, std::string> resolve_access_table(const std::vector<WindowCapability>& capabilities,
                                                             const Manifests& manifests);

// Where the calling page comes from: the program's own origin, or a remote
// address.
struct CallOrigin {
    bool local = false;
    std::optional<text::Url> url;  // remote pages only
};

// The grants that let this call through, or nothing when it is refused.
std::optional<std::vector<CommandGrant>> check_access(const AccessTable& table, std::string_view command,
                                                      std::string_view window_label, std::string_view web_view_label,
                                                      const CallOrigin& origin);

// The text a refused call rejects with.
std::string refusal_text(std::string_view command);

}  // namespace vantor::framework
