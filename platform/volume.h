#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"

namespace vantor::platform {

enum class DriveType : std::uint8_t { unknown, removable, fixed, remote, cdrom, ramdisk };

// A display name for the volume holding `path`: "LABEL (ROOT)" when the file
// system has a label, "Local Disk (ROOT)" for an unlabelled fixed disk, else
// ROOT, the mount point. The path need not exist yet. Nothing when no mount
// holds it.
std::optional<std::string> volume_info(const std::filesystem::path& path);

// What kind of drive holds `path`; unknown when that cannot be told.
DriveType drive_type(const std::filesystem::path& path);

// Bytes this (unprivileged) user may still write on the volume holding `path`.
IoResult<std::uint64_t> free_space(const std::filesystem::path& path);

// The parts below are pure or read only the folders they are given.

// One line of /proc/self/mountinfo, escapes undone.
struct MountEntry {
    std::uint32_t device_major = 0;  // 0 for anonymous devices (tmpfs, overlay, nfs, btrfs...)
    std::uint32_t device_minor = 0;
    std::string mount_point;
    std::string fs_type;
    std::string source;
};

std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The mount whose mount point is the longest whole-component prefix of the
// absolute, canonical `path`; of mounts stacked on one point, the last listed
// (the one on top). Null when none is.
const MountEntry* find_mount(const std::vector<MountEntry>& mounts, const std::filesystem::path& canonical);

// The name volume_info shows; `label` is trimmed of white space and `root`
// of trailing slashes (but "/" stays "/").
std::string volume_display_name(std::string_view label, std::string_view root, DriveType type);

// The drive type from a mount's file-system type and the kernel name of its
// block device ("sdb1", "dm-0"; empty when it has none), looking the device
// up below `sys_root` (normally "/sys").
DriveType drive_type_of(std::string_view fs_type, std::string_view device_name, const std::filesystem::path& sys_root);

// The label whose link in `by_label_dir` (normally /dev/disk/by-label)
// resolves to `device`, with udev's \xHH escapes undone.
std::optional<std::string> label_of_device(const std::filesystem::path& by_label_dir,
                                           const std::filesystem::path& device);

// Undoes udev's \xHH escapes in a link name ("My\x20Disk" -> "My Disk").
std::string unescape_udev_name(std::string_view name);

}  // namespace vantor::platform
