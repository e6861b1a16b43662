/*
 * Lays out small copies of the kernel's proc and sys files under a temporary root and checks which
 * sysctl, if any, is named as the reason a namespace was refused. Each row of the table gives the
 * files, the errno of the refusal and the expected name. Together the rows fix which rule wins
 * when several apply, and how capabilities, an AppArmor profile or an unreadable file change the
 * answer.
 */
#include "platform/namespace_rule.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::platform {
namespace {

using Files = std::map<std::string, std::string>;

// These paths are relative on purpose: joining an absolute path to the temporary root would
// replace the root and reach the real system files.
constexpr const char* kLimit = "proc/sys/user/max_user_namespaces";
constexpr const char* kClone = "proc/sys/kernel/unprivileged_userns_clone";
constexpr const char* kRestrict = "proc/sys/kernel/apparmor_restrict_unprivileged_userns";
constexpr const char* kAppArmor = "sys/module/apparmor/parameters/enabled";
constexpr const char* kLabel = "proc/self/attr/apparmor/current";
// Rows that blank kLabel show this file standing in for it.
constexpr const char* kOldLabel = "proc/self/attr/current";
constexpr const char* kStatus = "proc/self/status";

// As the kernel writes them: one value and a line feed; the status file with
// the lines around its capability sets.
std::string status_with(const char* effective) {
    // The Uid line says 1000 even in kRoot, so an answer that differs between the two comes from
    // the capability sets, not from the user id.
    return std::string("Name:\tvantor-desktop-d\nUid:\t1000\t1000\t1000\t1000\nCapInh:\t0000000000000000\n") +
           "CapPrm:\t" + effective + "\nCapEff:\t" + effective + "\nCapBnd:\t000001ffffffffff\n";
}
const std::string kUser = status_with("0000000000000000");
// Bits 0 to 40 are set, the same as the bounding set above.
const std::string kRoot = status_with("000001ffffffffff");
// Every capability but CAP_SYS_ADMIN (bit 21).
const std::string kNearlyRoot = status_with("000001ffffdfffff");

// Ubuntu's defaults since 24.04, for a program without a profile.
Files ubuntu(Files more = {}) {
    Files files{{kLimit, "63285"},      {kRestrict, "1"},          {kAppArmor, "Y"},
                {kLabel, "unconfined"}, {kOldLabel, "unconfined"}, {kStatus, kUser}};
    // A name that is already there takes the caller's value, where a plain insert would keep the
    // default. So ubuntu({{kRestrict, "0"}}) switches off the restriction and leaves the rest, and
    // an empty value removes that file.
    for (auto& [name, value] : more) files.insert_or_assign(name, std::move(value));
    return files;
}

struct Case {
    const char* what;
    Files files;
    // The errno the refused call gave. It matters beside the files: the same Ubuntu set names
    // AppArmor's rule for EPERM and EACCES but nothing for ENOSPC.
    int code;
    // Empty when no sysctl is to blame.
    std::optional<std::string_view> rule;
};

TEST(NamespaceRule, NamesTheSysctlThatForbidsThisProgramItsNamespaces) {
    const std::optional<std::string_view> none;
    const std::string_view limit = "user.max_user_namespaces";
    const std::string_view clone = "kernel.unprivileged_userns_clone";
    const std::string_view apparmor = "kernel.apparmor_restrict_unprivileged_userns";
    // The limit is named only when it reads 0; under 15000, ENOSPC means the allowance is used up.
    // The whole value must be a number: "0x0" and "0 namespaces" begin with 0 yet name no rule.
    const Case cases[] = {
        {"nothing readable", {}, EPERM, none},
        {"a limit of 0", {{kLimit, "0"}, {kStatus, kUser}}, ENOSPC, limit},
        {"a limit of 0 refuses root too", {{kLimit, "0"}, {kStatus, kRoot}}, ENOSPC, limit},
        {"used up under a limit above 0", {{kLimit, "15000"}, {kStatus, kUser}}, ENOSPC, none},
        {"used up beside rules that allow", ubuntu({{kRestrict, "0"}}), ENOSPC, none},
        {"used up while AppArmor restricts: the restriction gives no ENOSPC", ubuntu(), ENOSPC, none},
        {"Debian's switch off", {{kLimit, "15000"}, {kClone, "0"}, {kStatus, kUser}}, EPERM, clone},
        {"Debian's switch on", {{kLimit, "15000"}, {kClone, "1"}, {kStatus, kUser}}, EPERM, none},
        {"Debian's switch off passes root by", {{kLimit, "15000"}, {kClone, "0"}, {kStatus, kRoot}}, EPERM, none},
        {"Debian's switch off, without CAP_SYS_ADMIN", {{kClone, "0"}, {kStatus, kNearlyRoot}}, EPERM, clone},
        {"Debian's switch off, unreadable status", {{kClone, "0"}}, EPERM, clone},
        {"Debian's switch is read before AppArmor's, as the kernel checks it first", ubuntu({{kClone, "0"}}), EPERM,
         clone},
        {"AppArmor restricts a program without a profile", ubuntu(), EPERM, apparmor},
        {"AppArmor restricts, EACCES", ubuntu(), EACCES, apparmor},
        {"AppArmor restricts, the label only in the old file", ubuntu({{kLabel, ""}}), EPERM, apparmor},
        {"AppArmor restricts, the label unreadable", Files{{kRestrict, "1"}, {kAppArmor, "Y"}, {kStatus, kUser}}, EPERM,
         apparmor},
        {"a profile of its own decides by its own rule",
         ubuntu({{kLabel, "vantor-desktop-daemon (unconfined)"}, {kOldLabel, "vantor-desktop-daemon (unconfined)"}}),
         EPERM, none},
        {"the old file's profile", ubuntu({{kLabel, ""}, {kOldLabel, "vantor-desktop-daemon (enforce)"}}), EPERM, none},
        {"AppArmor's restriction off", ubuntu({{kRestrict, "0"}}), EPERM, none},
        {"AppArmor not running", ubuntu({{kAppArmor, "N"}}), EPERM, none},
        {"AppArmor's state unreadable", ubuntu({{kAppArmor, ""}}), EPERM, none},
        {"AppArmor's restriction passes root by", ubuntu({{kStatus, kRoot}}), EPERM, none},
        {"a limit of 0 where the refusal came first from elsewhere", {{kLimit, "0"}, {kStatus, kRoot}}, EPERM, limit},
        {"values that are no numbers", {{kLimit, "none"}, {kClone, "0x0"}, {kStatus, kUser}}, EPERM, none},
        {"a limit with text after it", {{kLimit, "0 namespaces"}, {kStatus, kUser}}, ENOSPC, none},
    };
    for (const Case& c : cases) {
        // A new root for each row, so no file of an earlier row is left to be read.
        testing::TempDir root;
        for (const auto& [name, value] : c.files) {
            const auto file = root.path() / name;
            // The folder is made even for a blank value, so there the file alone is missing.
            std::filesystem::create_directories(file.parent_path());
            // An empty value stands for a file that is not there.
            if (!value.empty()) std::ofstream(file) << value << (value.ends_with('\n') ? "" : "\n");
        }
        EXPECT_EQ(namespace_rule_at(root.path(), c.code), c.rule) << c.what;
    }
}

}  // namespace
}  // namespace vantor::platform
