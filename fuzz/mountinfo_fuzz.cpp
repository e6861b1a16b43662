// The kernel's mount table and udev's escaped names, whatever they hold:
// every mount read is found again at its own mount point, the mount found
// for a path always covers it, and undoing escapes never lengthens a name.
//
// Input: the mount table; its first line is also the path looked up.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/volume.h"

namespace {

namespace platform = vantor::platform;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "mountinfo_fuzz: %s\n", what);
    std::abort();
}

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// `point` is "/" or a whole-component prefix of `path`.
bool covers(std::string_view point, std::string_view path) {
    point = without_trailing_slashes(point);
    path = without_trailing_slashes(path);
    return point == "/" || path == point || (path.starts_with(point) && path[point.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto mounts = platform::parse_mountinfo(text);
    for (const auto& mount : mounts) {
        if (!mount.mount_point.starts_with('/')) continue;
        const std::string normal = std::filesystem::path(mount.mount_point).lexically_normal().string();
        if (normal != mount.mount_point) continue;
        const auto* found = platform::find_mount(mounts, mount.mount_point);
        check(found != nullptr, "a mount is not found at its own point");
        check(covers(found->mount_point, mount.mount_point), "the mount found does not cover its point");
    }
    const std::string path(text.substr(0, text.find('\n')));
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (const auto* found = platform::find_mount(mounts, path))
        check(covers(found->mount_point, normal), "the mount found does not cover the path");
    check(platform::unescape_udev_name(text).size() <= text.size(), "undoing escapes lengthened the name");
    return 0;
}
