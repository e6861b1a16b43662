/*
 * Resolves per-user folders by trying an environment variable first and the home folder second;
 * home_dir in turn falls back to the password database. Paths are only computed: nothing is
 * created or checked for existence.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vantor::platform {

namespace {

std::filesystem::path absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails the same test, its first character being the terminator.
    if (value == nullptr || value[0] != '/') return {};
    return std::filesystem::path(value);
}

IoResult<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_below_home) {
    if (auto dir = absolute_env(variable); !dir.empty()) return dir;
    auto home = home_dir();
    if (!home) return home;
    return *home / fallback_below_home;
}

}  // namespace

IoResult<std::filesystem::path> home_dir() {
    if (auto home = absolute_env("HOME"); !home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // getpwuid_r returns its error number, so errno is not consulted.
    if (rc != 0) return fail_errno(rc);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return fail(ErrorKind::NotFound);
    // pw_dir points into buffer; the path copies it before buffer is freed.
    return std::filesystem::path(found->pw_dir);
}

IoResult<std::filesystem::path> local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

IoResult<std::filesystem::path> roaming_app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

}  // namespace vantor::platform
