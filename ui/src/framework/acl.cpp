/*
 * Turns permission manifests and window capabilities into a table of grants per command, then
 * judges calls against that table. Resolving expands each capability into grants, follows its
 * permission references through the manifests, and files copies of the grants under the commands
 * those permissions allow or deny. Judging reads the finished table alone, so the manifests need
 * not outlive it. A matching denial is decisive before allowed grants are considered, and a
 * command with no entry is refused.
 */
#include "framework/acl.h"

#include <algorithm>

namespace vantor::framework {

// The result points into this manifest's map, so it is valid only while that entry exists; null
// means no such identifier.
const CommandPermission* PermissionManifest::find(std::string_view identifier) const {
    auto it = permissions.find(std::string(identifier));
    return it == permissions.end() ? nullptr : &it->second;
}

namespace {

std::string kebab(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

}  // namespace

std::string allow_identifier(std::string_view command) { return "allow-" + kebab(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + kebab(command); }

// Both permissions are registered under derived names: "read_file" gives "allow-read-file" and
// "deny-read-file", while the command lists keep the original spelling that calls are looked up
// by.
void add_command_permissions(PermissionManifest& manifest, std::string_view command) {
    CommandPermission allow;
    allow.identifier = allow_identifier(command);
    allow.allowed_commands = {std::string(command)};
    CommandPermission deny;
    deny.identifier = deny_identifier(command);
    deny.denied_commands = {std::string(command)};
    // An identifier already present keeps its old entry, since emplace does not overwrite. The key
    // is copied before the permission is moved from, because a pair initialises its first member
    // first.
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
}

std::optional<GlobPattern> GlobPattern::parse(std::string_view text) {
    GlobPattern pattern;
    pattern.text_ = std::string(text);
    return pattern;
}

// The whole text must match, not just a part of it. With "*bc" against "abbc", the star first
// takes nothing, then "a", then "ab", after which "bc" matches the rest.
bool GlobPattern::matches(std::string_view text) const {
    // Iterative wildcard match with one back-tracking point.
    std::string_view p = text_;
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < text.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == text[ti])) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            // Remembers the star and where its run began, letting it take nothing at first.
            star = pi++;
            mark = ti;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes just
            // after it; mark only grows, so the loop ends.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::optional<UrlPattern> UrlPattern::parse(std::string_view text) {
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    auto rest = text.substr(scheme_end + 3);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    auto host = rest.substr(0, slash);
    auto path = rest.substr(slash);
    // Ports, credentials, queries and fragments are not part of this subset.
    if (host.find_first_of(":@") != std::string_view::npos || path.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    // Capitals and wildcards are refused here because the scheme is later compared for exact
    // equality.
    for (char c : text.substr(0, scheme_end)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
    }
    UrlPattern pattern;
    pattern.text_ = std::string(text);
    pattern.scheme_ = std::string(text.substr(0, scheme_end));
    // Dereferencing is sound because GlobPattern::parse returns a pattern for every text.
    pattern.host_ = *GlobPattern::parse(host);
    pattern.path_ = *GlobPattern::parse(path);
    return pattern;
}

// The host and path are matched as separate globs, so a host wildcard cannot reach into the path.
// Within the path, "*" also spans "/".
bool UrlPattern::matches(const text::Url& url) const {
    if (url.scheme != scheme_ || !url.host || url.port || !url.username.empty() || !url.password.empty() ||
        url.opaque_path)
        return false;
    return host_.matches(*url.host) && path_.matches(url.path);
}

namespace {

// The permissions that one capability entry names: a permission, a named
// set or "default" of its manifest.
std::expected<std::vector<const CommandPermission*>, std::string> lookup(const Manifests& manifests,
                                                                         std::string_view reference) {
    std::string key(kAppManifestKey);
    std::string_view identifier = reference;
    // The last colon splits, so a key may itself contain colons: "a:b:allow-x" means "allow-x" in
    // manifest "a:b". Without a colon the program's own manifest is searched.
    if (auto colon = reference.rfind(':'); colon != std::string_view::npos) {
        key = std::string(reference.substr(0, colon));
        identifier = reference.substr(colon + 1);
    }
    auto manifest = manifests.find(key);
    if (manifest == manifests.end()) return std::unexpected("unknown permission " + std::string(reference));
    // A permission takes precedence over a set of the same name.
    if (auto* permission = manifest->second.find(identifier)) return std::vector{permission};

    const PermissionSet* set = nullptr;
    if (identifier == "default" && manifest->second.default_set) set = &*manifest->second.default_set;
    // A named set called "default" replaces the manifest's default_set chosen above.
    if (auto it = manifest->second.sets.find(std::string(identifier)); it != manifest->second.sets.end())
        set = &it->second;
    if (!set) return std::unexpected("unknown permission " + std::string(reference));
    std::vector<const CommandPermission*> out;
    for (const auto& member : set->permissions) {
        // Members name permissions of their own manifest, or "module:..." of another.
        std::string qualified =
            member.find(':') == std::string::npos && key != kAppManifestKey ? key + ":" + member : member;
        // Sets may contain sets, hence the recursion. In manifest "core", member "allow-x" is
        // looked up as "core:allow-x"; the program's own members stay bare, which already leads
        // back to its manifest. One unresolved member fails the whole set.
        auto inner = lookup(manifests, qualified);
        if (!inner) return inner;
        out.insert(out.end(), inner->begin(), inner->end());
    }
    return out;
}

}  // namespace

// The first pattern or reference that does not resolve ends the work with an error, and no partial
// table is returned.
std::expected<AccessTable, std::string> resolve_access_table(const std::vector<WindowCapability>& capabilities,
                                                             const Manifests& manifests) {
    AccessTable table;
    table.own_manifest = manifests.contains(std::string(kAppManifestKey));
    for (const auto& capability : capabilities) {
        CommandGrant base;
        for (const auto& text : capability.windows) {
            auto glob = GlobPattern::parse(text);
            if (!glob) return std::unexpected("bad window label pattern " + text);
            base.windows.push_back(*glob);
        }
        for (const auto& text : capability.web_views) {
            auto glob = GlobPattern::parse(text);
            if (!glob) return std::unexpected("bad web-view label pattern " + text);
            base.web_views.push_back(*glob);
        }
        // One grant for the local origin and one per remote pattern, all sharing the same labels.
        // A local capability with two remote patterns thus adds three grants to each command its
        // permissions name.
        std::vector<CommandGrant> grants;
        if (capability.local) grants.push_back(base);
        if (capability.remote_urls) {
            for (const auto& text : *capability.remote_urls) {
                auto pattern = UrlPattern::parse(text);
                if (!pattern) return std::unexpected("bad remote address pattern " + text);
                CommandGrant remote = base;
                remote.remote = std::move(*pattern);
                grants.push_back(std::move(remote));
            }
        }
        for (const auto& reference : capability.permissions) {
            auto permissions = lookup(manifests, reference);
            if (!permissions) return std::unexpected(permissions.error());
            for (const CommandPermission* permission : *permissions) {
                for (const auto& command : permission->allowed_commands) {
                    // Appending lets several capabilities contribute to one command. The entry is
                    // created even if there are no grants to add, and an empty list allows
                    // nothing.
                    auto& list = table.allowed[command];
                    list.insert(list.end(), grants.begin(), grants.end());
                }
                for (const auto& command : permission->denied_commands) {
                    auto& list = table.denied[command];
                    list.insert(list.end(), grants.begin(), grants.end());
                }
            }
        }
    }
    return table;
}

namespace {

// Local and remote grants never stand in for each other, and a remote origin without an address
// matches neither kind.
bool origin_matches(const CommandGrant& grant, const CallOrigin& origin) {
    if (grant.is_local()) return origin.local;
    return !origin.local && origin.url && grant.remote->matches(*origin.url);
}

// One match in either list is enough; a grant with both lists empty matches no caller.
bool labels_match(const CommandGrant& grant, std::string_view window_label, std::string_view web_view_label) {
    return std::any_of(grant.windows.begin(), grant.windows.end(),
                       [&](const auto& g) { return g.matches(window_label); }) ||
           std::any_of(grant.web_views.begin(), grant.web_views.end(),
                       [&](const auto& g) { return g.matches(web_view_label); });
}

}  // namespace

std::optional<std::vector<CommandGrant>> check_access(const AccessTable& table, std::string_view command,
                                                      std::string_view window_label, std::string_view web_view_label,
                                                      const CallOrigin& origin) {
    const std::string name(command);
    if (auto denied = table.denied.find(name); denied != table.denied.end()) {
        for (const auto& grant : denied->second) {
            // Denials are judged by origin alone: the labels of the denying capability are not
            // consulted, so the command is refused in every window for that origin.
            if (origin_matches(grant, origin)) return std::nullopt;
        }
    }
    auto allowed = table.allowed.find(name);
    if (allowed == table.allowed.end()) return std::nullopt;
    std::vector<CommandGrant> kept;
    for (const auto& grant : allowed->second) {
        if (origin_matches(grant, origin) && labels_match(grant, window_label, web_view_label)) kept.push_back(grant);
    }
    // Keeps the promise that a returned list holds at least one grant.
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::string refusal_text(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

}  // namespace vantor::framework
