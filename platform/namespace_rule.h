#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantor::platform {

// The system rule that forbids this program new user namespaces, named by
// its sysctl ("user.max_user_namespaces", "kernel.unprivileged_userns_clone",
// "kernel.apparmor_restrict_unprivileged_userns"), for a start refused with
// `code` (its errno). Nothing when no rule that can be read explains the
// refusal: namespaces used up, a container's filter, a rule of another kind.
std::optional<std::string_view> namespace_rule(int code);

// The same, read from a folder laid out like the system's root: its
// proc/sys, proc/self and sys/module/apparmor.
std::optional<std::string_view> namespace_rule_at(const std::filesystem::path& root, int code);

}  // namespace vantor::platform
