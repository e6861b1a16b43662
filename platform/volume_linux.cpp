/*
 * Finds the mount that holds a path, the kind of drive behind it and the room left on it.
 * volume_info and drive_type share one route: the path is made canonical, the longest covering
 * mount is picked from /proc/self/mountinfo, its block device is looked up, and file-system type
 * and device name together decide the kind. free_space asks statvfs directly, so its path must
 * exist. Nothing is kept between calls; the mount table is read afresh.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/system_files.h"
#include "platform/volume.h"

namespace vantor::platform {

namespace {

namespace fs = std::filesystem;

using detail::read_attribute;
using detail::read_text;
using detail::trim;

// Returns a view into the caller's characters, which must outlive it.
std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// The whole text must be one number in range: "8" parses, while "8:1", "" and a value too large
// for T give nothing.
template <typename T>
std::optional<T> parse_number(std::string_view text, int base = 10) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes ' ', '\t', '\n' and '\' in mountinfo fields as \ooo.
std::string unescape_octal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Four characters must remain, and a first digit up to 3 keeps the value within a byte.
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space; a backslash without such digits is copied
        // as it stands.
        if (field[i] == '\\' && field.size() - i >= 4 && field[i + 1] <= '3' && is_octal(field[i + 1]) &&
            is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b". The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// The digit keeps longer words out: "sr0" matches "sr", "srx" does not.
bool starts_with_name_and_digit(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && name.starts_with(prefix) && name[prefix.size()] >= '0' &&
           name[prefix.size()] <= '9';
}

// File systems whose data lives on another machine (or on the VM's host).
constexpr std::string_view kRemoteFileSystems[] = {
    "9p",        "afs",    "ceph",  "cifs", "coda", "fuse.glusterfs", "fuse.rclone", "fuse.s3fs", "fuse.sshfs",
    "glusterfs", "lustre", "ncpfs", "nfs",  "nfs4", "smb3",           "smbfs",       "sshfs",     "virtiofs",
};

struct BlockDevice {
    std::string name;  // the kernel's name: "sda1", "dm-0"
    fs::path node;
};

// The block device behind a mount: its source when that is a device node
// (btrfs reports an anonymous device number), else the device number
// mountinfo gives. Nothing for mounts without a block device.
std::optional<BlockDevice> block_device_of(const MountEntry& mount) {
    auto major = mount.device_major;
    auto minor = mount.device_minor;
    fs::path node;
    struct stat st {};
    if (mount.source.starts_with('/') && ::stat(mount.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        node = mount.source;
        // st_rdev is the device the node stands for; st_dev would be the file system the node lies
        // on. A btrfs mount listed as 0:35 with source /dev/sda2 gets that node's numbers, say
        // 8:2.
        major = ::major(st.st_rdev);
        minor = ::minor(st.st_rdev);
    }
    if (major == 0) return std::nullopt;

    std::error_code ec;
    // The link's last component is the kernel's name, so a source under /dev/mapper comes out as
    // "dm-0".
    auto link = fs::read_symlink("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), ec);
    std::string name;
    if (!ec) {
        name = link.filename().string();
    } else if (!node.empty()) {
        // On failure canonical returns an empty path, and the empty name then ends in nothing.
        name = fs::canonical(node, ec).filename().string();
    }
    if (name.empty()) return std::nullopt;
    if (node.empty()) node = fs::path("/dev") / name;
    return BlockDevice{std::move(name), std::move(node)};
}

// Returns a copy, because the entry found lives in a local vector.
std::optional<MountEntry> mount_holding(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    auto absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    // The path may not exist yet (a folder about to be created); the part
    // that does is resolved, the rest taken as written.
    auto canonical = fs::weakly_canonical(absolute, ec);
    if (ec) return std::nullopt;
    auto text = read_text("/proc/self/mountinfo");
    if (!text) return std::nullopt;
    auto mounts = parse_mountinfo(*text);
    const auto* mount = find_mount(mounts, canonical);
    if (mount == nullptr) return std::nullopt;
    return *mount;
}

DriveType drive_type_of_mount(const MountEntry& mount, const std::optional<BlockDevice>& device) {
    return drive_type_of(mount.fs_type, device ? std::string_view(device->name) : std::string_view(), "/sys");
}

}  // namespace

// A line that does not fit is skipped and the others still count; the empty part after the last
// newline goes the same way.
std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    for (auto line : split(text, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        auto fields = split(line, ' ');
        if (fields.size() < 10) continue;
        // The optional fields vary in number, so type and source are found from the "-". The
        // search starts after the six fixed fields, any of which might itself be "-".
        auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
        // Without a separator the distance is 0; with one, separator[1] and separator[2] must
        // exist for the reads below.
        if (fields.end() - separator < 3) continue;
        auto colon = fields[2].find(':');
        if (colon == std::string_view::npos) continue;
        auto major = parse_number<std::uint32_t>(fields[2].substr(0, colon));
        auto minor = parse_number<std::uint32_t>(fields[2].substr(colon + 1));
        if (!major || !minor) continue;
        mounts.push_back({
            .device_major = *major,
            .device_minor = *minor,
            .mount_point = unescape_octal(fields[4]),
            .fs_type = unescape_octal(separator[1]),
            .source = unescape_octal(separator[2]),
        });
    }
    return mounts;
}

// The result points into `mounts` and lasts only while that vector is unchanged.
const MountEntry* find_mount(const std::vector<MountEntry>& mounts, const fs::path& canonical) {
    auto full = canonical.lexically_normal().string();
    std::string_view target = without_trailing_slashes(full);
    if (!target.starts_with('/')) return nullptr;

    const MountEntry* best = nullptr;
    std::size_t best_length = 0;
    for (const auto& mount : mounts) {
        auto point = without_trailing_slashes(mount.mount_point);
        if (!point.starts_with('/')) continue;
        // Equality is tested first, so target[point.size()] stays in range. The slash test keeps
        // /mnt/data from covering /mnt/database, where that character is 'b'. "/" needs its own
        // test, as no second slash follows it.
        bool covers = point == "/" || target == point || (target.starts_with(point) && target[point.size()] == '/');
        if (!covers) continue;
        // ">=": of mounts stacked on one point the later one is on top.
        if (best == nullptr || point.size() >= best_length) {
            best = &mount;
            best_length = point.size();
        }
    }
    return best;
}

// "Photos" on "/media/usb/" gives "Photos (/media/usb)". A label of white space alone counts as
// none.
std::string volume_display_name(std::string_view label, std::string_view root, DriveType type) {
    auto name = trim(label);
    auto shown_root = std::string(without_trailing_slashes(root));
    if (!name.empty()) return std::string(name) + " (" + shown_root + ")";
    if (type == DriveType::fixed) return "Local Disk (" + shown_root + ")";
    return shown_root;
}

// The file-system type is judged before the device name, and /sys is read last, for names that
// neither of them settles.
DriveType drive_type_of(std::string_view fs_type, std::string_view device_name, const fs::path& sys_root) {
    if (std::ranges::find(kRemoteFileSystems, fs_type) != std::end(kRemoteFileSystems)) return DriveType::remote;
    if (fs_type == "tmpfs" || fs_type == "ramfs") return DriveType::ramdisk;
    if (fs_type == "iso9660" || starts_with_name_and_digit(device_name, "sr")) return DriveType::cdrom;
    if (starts_with_name_and_digit(device_name, "zram") || starts_with_name_and_digit(device_name, "ram")) {
        return DriveType::ramdisk;
    }
    // The name becomes a path component below, so anything that would lead out of the class folder
    // is turned away.
    if (device_name.empty() || device_name.find('/') != std::string_view::npos || device_name == "." ||
        device_name == "..") {
        return DriveType::unknown;
    }

    // A partition's folder sits inside its disk's, and only the disk has the
    // removable flag; the class entry is a link, so resolve it first.
    std::error_code ec;
    auto device = fs::canonical(sys_root / "class" / "block" / device_name, ec);
    if (ec) return DriveType::unknown;
    // For sda1 the resolved folder ends in sda/sda1 and holds `partition`, so sda is read; dm-0
    // has no such entry and is its own disk.
    auto disk = fs::exists(device / "partition", ec) ? device.parent_path() : device;
    auto flag = read_attribute(disk / "removable");
    auto removable = flag ? parse_number<int>(*flag) : std::nullopt;
    // A flag that is absent or not a number leaves the kind unknown instead of passing for fixed.
    if (!removable) return DriveType::unknown;
    if (*removable != 0) return DriveType::removable;
    // SD card readers on MMC hosts never set the flag; the card type tells.
    if (device_name.starts_with("mmcblk") && read_attribute(disk / "device" / "type") == "SD") {
        return DriveType::removable;
    }
    return DriveType::fixed;
}

std::string unescape_udev_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && name.size() - i >= 4 && name[i + 1] == 'x') {
            // "\x20" gives 32, a space; when the two characters are not hex digits, the backslash
            // is copied and the scan goes on.
            if (auto byte = parse_number<unsigned>(name.substr(i + 2, 2), 16)) {
                out += static_cast<char>(*byte);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::optional<std::string> label_of_device(const fs::path& by_label_dir, const fs::path& device) {
    std::vector<fs::path> links;
    std::error_code ec;
    for (fs::directory_iterator it(by_label_dir, ec), end; !ec && it != end; it.increment(ec)) {
        links.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives a steady answer when two links lead to the
    // device.
    std::sort(links.begin(), links.end());
    for (const auto& link : links) {
        std::error_code same_ec;
        // Compares the files the paths lead to, not their text. A link that cannot be resolved is
        // passed over.
        if (fs::equivalent(link, device, same_ec) && !same_ec) return unescape_udev_name(link.filename().string());
    }
    return std::nullopt;
}

std::optional<std::string> volume_info(const fs::path& path) {
    auto mount = mount_holding(path);
    if (!mount) return std::nullopt;
    auto device = block_device_of(*mount);
    std::optional<std::string> label;
    if (device) label = label_of_device("/dev/disk/by-label", device->node);
    return volume_display_name(label.value_or(""), mount->mount_point, drive_type_of_mount(*mount, device));
}

DriveType drive_type(const fs::path& path) {
    auto mount = mount_holding(path);
    if (!mount) return DriveType::unknown;
    return drive_type_of_mount(*mount, block_device_of(*mount));
}

// statvfs may be interrupted by a signal and is then asked again; other errors go to the caller.
IoResult<std::uint64_t> free_space(const fs::path& path) {
    struct statvfs st {};
    int rc = 0;
    do {
        rc = ::statvfs(path.c_str(), &st);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail_last_os_error();
    // f_bavail counts fragments of f_frsize bytes: 1000 of them at 4096 are 4096000 bytes. A
    // product past 64 bits is reported as the largest value.
    std::uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(st.f_bavail), unit, &bytes)) {
        bytes = std::numeric_limits<std::uint64_t>::max();
    }
    return bytes;
}

}  // namespace vantor::platform
