#include "platform/namespace_rule.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

#include "platform/system_files.h"

namespace vantor::platform {

namespace {

namespace fs = std::filesystem;

using detail::read_attribute;
using detail::read_text;
using detail::trim;

std::optional<std::int64_t> read_number(const fs::path& file) {
    const auto text = read_attribute(file);
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// CAP_SYS_ADMIN in the effective set: the two unprivileged rules pass it by.
bool administers(const fs::path& root) {
    constexpr int kSysAdmin = 21;
    const auto status = read_text(root / "proc/self/status");
    if (!status) return false;
    constexpr std::string_view kKey = "\nCapEff:";
    const auto at = status->find(kKey);
    if (at == std::string::npos) return false;
    auto rest = std::string_view(*status).substr(at + kKey.size());
    rest = trim(rest.substr(0, rest.find('\n')));
    std::uint64_t set = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), set, 16);
    return ec == std::errc{} && end == rest.data() + rest.size() && (set >> kSysAdmin & 1) != 0;
}

// The AppArmor rule holds only for a program without a profile of its own:
// a profile decides by its own userns rule, which no sysctl names.
bool without_profile(const fs::path& root) {
    auto label = read_attribute(root / "proc/self/attr/apparmor/current");
    if (!label) label = read_attribute(root / "proc/self/attr/current");
    return !label || *label == "unconfined";
}

bool apparmor_runs(const fs::path& root) {
    return read_attribute(root / "sys/module/apparmor/parameters/enabled") == "Y";
}

}  // namespace

std::optional<std::string_view> namespace_rule_at(const fs::path& root, int code) {
    const auto limit = read_number(root / "proc/sys/user/max_user_namespaces");
    // A limit of 0 refuses everyone, root too, with ENOSPC; the same errno
    // under a limit above 0 is namespaces used up, no rule.
    if (code == ENOSPC) {
        if (limit == 0) return "user.max_user_namespaces";
        return std::nullopt;
    }
    if (!administers(root)) {
        if (read_number(root / "proc/sys/kernel/unprivileged_userns_clone") == 0)
            return "kernel.unprivileged_userns_clone";
        const auto restricted = read_number(root / "proc/sys/kernel/apparmor_restrict_unprivileged_userns");
        if (restricted && *restricted != 0 && apparmor_runs(root) && without_profile(root))
            return "kernel.apparmor_restrict_unprivileged_userns";
    }
    if (limit == 0) return "user.max_user_namespaces";
    return std::nullopt;
}

std::optional<std::string_view> namespace_rule(int code) { return namespace_rule_at("/", code); }

}  // namespace vantor::platform
