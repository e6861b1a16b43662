/*
 * Checks mount lookup, volume names, drive types, labels and free space. The first group of tests
 * works on fixed text or on small folder trees built in a temporary directory, so their answers do
 * not depend on the machine. The later ones ask the running system and compare the answers with
 * what stat, findmnt and lsblk print, which run() collects through a shell.
 */
#include "platform/volume.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::platform {
namespace {

namespace fs = std::filesystem;

// The tests index the parsed mounts by position, so new lines belong after the eight good ones or
// the indexes must follow. Each doubled backslash is one in the text, so the parser sees \040,
// \011 and \134 as the kernel writes them.
constexpr std::string_view kMountinfo =
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "40 28 8:17 / /mnt/e rw,relatime shared:5 master:2 - ntfs3 /dev/sdb1 rw\n"
    "41 28 8:33 / /mnt/ee rw - vfat /dev/sdc1 rw\n"
    "42 40 0:40 /sub /mnt/e/sub rw - tmpfs tmpfs rw\n"
    "43 28 8:49 / /media/u/My\\040Disk\\011tab\\134x rw - exfat /dev/disk/by-label/My\\040Disk rw\n"
    "44 28 0:41 / /srv/share rw - nfs4 server:/export\\040dir rw\n"
    "45 28 0:42 / /mnt/e rw - overlay overlay rw,lowerdir=/a\n"  // stacked on /mnt/e
    "46 28 0:43 / /broken rw\n"                                  // no separator: not a mount line
    "47 28 x:1 / /bad rw - ext4 /dev/x rw\n"                     // bad device number
    "48 28 0:44 / /short rw - ext4\n";                           // fields missing after the separator

TEST(Mountinfo, ParsesFieldsAndUndoesEscapes) {
    auto mounts = parse_mountinfo(kMountinfo);
    // Eleven lines go in and eight come out: the three malformed ones at the end are dropped
    // without spoiling the rest.
    ASSERT_EQ(mounts.size(), 8U);
    EXPECT_EQ(mounts[0].mount_point, "/");
    EXPECT_EQ(mounts[0].fs_type, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_EQ(mounts[0].device_major, 254U);
    EXPECT_EQ(mounts[0].device_minor, 0U);
    // Optional fields ("shared:5 master:2") shift the fields after the separator.
    EXPECT_EQ(mounts[2].fs_type, "ntfs3");
    EXPECT_EQ(mounts[2].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].device_major, 8U);
    EXPECT_EQ(mounts[2].device_minor, 17U);
    // Octal 040 is 32, a space; 011 is 9, a tab; 134 is 92, the backslash itself. That last one
    // must not start a new escape with the text after it.
    EXPECT_EQ(mounts[5].mount_point, "/media/u/My Disk\ttab\\x");
    EXPECT_EQ(mounts[5].source, "/dev/disk/by-label/My Disk");
    EXPECT_EQ(mounts[6].source, "server:/export dir");
    EXPECT_EQ(mounts[7].fs_type, "overlay");

    EXPECT_TRUE(parse_mountinfo("").empty());
    // Not an escape: too short, or not octal, or past a byte.
    auto odd = parse_mountinfo("1 1 0:1 / /a\\04 rw - tmpfs x\\9z\\777 rw\n");
    ASSERT_EQ(odd.size(), 1U);
    EXPECT_EQ(odd[0].mount_point, "/a\\04");
    // Octal 777 would be 511, which does not fit in a byte, so the four characters stay as they
    // were.
    EXPECT_EQ(odd[0].source, "x\\9z\\777");
}

// A mount point matches only when the path ends there or goes on with a slash. So /mnt/eee belongs
// to neither /mnt/e nor /mnt/ee and falls back to /, and /mnt/e/subway belongs to /mnt/e, not to
// /mnt/e/sub.
TEST(Mountinfo, FindsTheLongestWholeComponentPrefix) {
    auto mounts = parse_mountinfo(kMountinfo);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/", "/"},
        {"/home/user", "/"},
        {"/mnt/e", "/mnt/e"},
        {"/mnt/e/", "/mnt/e"},
        {"/mnt/e/x/y", "/mnt/e"},
        {"/mnt/ee", "/mnt/ee"},
        {"/mnt/ee/x", "/mnt/ee"},
        {"/mnt/eee", "/"},
        {"/mnt/e/sub/z", "/mnt/e/sub"},
        {"/mnt/e/subway", "/mnt/e"},
        {"/media/u/My Disk\ttab\\x/games", "/media/u/My Disk\ttab\\x"},
        {"/media/u/My", "/"},
        {"/proc/self", "/proc"},
    };
    for (const auto& [path, mount_point] : cases) {
        const auto* found = find_mount(mounts, path);
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(found, nullptr) << path;
        EXPECT_EQ(found->mount_point, mount_point) << path;
    }
    // Two mounts on /mnt/e: the later one is on top.
    EXPECT_EQ(find_mount(mounts, "/mnt/e/x")->fs_type, "overlay");

    // Relative and empty paths match nothing, not even the root mount.
    EXPECT_EQ(find_mount(mounts, "mnt/e"), nullptr);
    EXPECT_EQ(find_mount(mounts, ""), nullptr);
    EXPECT_EQ(find_mount({}, "/"), nullptr);
    auto without_root = parse_mountinfo("40 28 8:17 / /mnt/e rw - ext4 /dev/sdb1 rw\n");
    // With no root mount there is nothing to fall back on, and /mnt/e is a prefix of the
    // characters here but not of whole components.
    EXPECT_EQ(find_mount(without_root, "/mnt/elsewhere"), nullptr);
}

// A label, once trimmed of white space, comes first with the root in brackets. Without one, a
// fixed drive is called "Local Disk" and the other types show the bare root. Trailing slashes are
// dropped from the root, but "//" still leaves "/".
TEST(VolumeDisplayName, LabelThenLocalDiskThenRoot) {
    struct Case {
        std::string_view label;
        std::string_view root;
        DriveType type;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"  Games  ", "/mnt/e", DriveType::fixed, "Games (/mnt/e)"},
        {"My Disk", "/media/u/My Disk", DriveType::removable, "My Disk (/media/u/My Disk)"},
        {"\tBackup\n", "/srv/backup", DriveType::remote, "Backup (/srv/backup)"},
        {"", "/", DriveType::fixed, "Local Disk (/)"},
        {" \t ", "/data", DriveType::fixed, "Local Disk (/data)"},
        {"", "/data/", DriveType::fixed, "Local Disk (/data)"},
        {"", "/media/f", DriveType::removable, "/media/f"},
        {"USB", "/media/f//", DriveType::removable, "USB (/media/f)"},
        {"", "/srv/share", DriveType::remote, "/srv/share"},
        {"", "/dev/shm", DriveType::ramdisk, "/dev/shm"},
        {"", "/media/cdrom", DriveType::cdrom, "/media/cdrom"},
        {"", "//", DriveType::unknown, "/"},
        {"", "/", DriveType::unknown, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(volume_display_name(c.label, c.root, c.type), c.expected)
            << "label '" << c.label << "' root '" << c.root << "'";
    }
}

// Creates missing parent folders first, so callers can name deep paths directly. The added newline
// means readers of these files see "1\n", not "1", as they would from a sysfs attribute.
void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
}

// A /sys with the shapes the kernel uses: class/block/<dev> links into
// devices/, partitions inside their disk's folder, only disks flagged.
class FakeSys {
public:
    // The names cover one situation each. Both mmc disks carry the flag 0 and differ only in
    // device/type. sdd has a flag that is neither 0 nor 1, and sde is linked but has no removable
    // file at all, which is why it does not go through disk().
    FakeSys() {
        disk("usb/block/sdb", "sdb", "1");
        partition("usb/block/sdb", "sdb1");
        disk("pci/block/nvme0n1", "nvme0n1", "0");
        partition("pci/block/nvme0n1", "nvme0n1p2");
        disk("virtual/block/dm-0", "dm-0", "0");
        disk("mmc0/block/mmcblk0", "mmcblk0", "0");
        write(root() / "devices/mmc0/block/mmcblk0/device/type", "SD");
        partition("mmc0/block/mmcblk0", "mmcblk0p1");
        disk("mmc1/block/mmcblk1", "mmcblk1", "0");
        write(root() / "devices/mmc1/block/mmcblk1/device/type", "MMC");
        partition("mmc1/block/mmcblk1", "mmcblk1p1");
        disk("ata/block/sr0", "sr0", "1");
        disk("virtual/block/loop0", "loop0", "0");
        disk("virtual/block/zram0", "zram0", "0");
        disk("odd/block/sdd", "sdd", "maybe");
        fs::create_directories(root() / "devices/odd/block/sde");
        link("odd/block/sde", "sde");
    }
    fs::path root() const { return dir_.path(); }

private:
    void link(const std::string& device_dir, const std::string& name) {
        fs::create_directories(root() / "class/block");
        // The target is relative to the folder holding the link: from class/block, two steps up is
        // root(). The whole tree therefore works wherever the temporary folder lies.
        fs::create_directory_symlink("../../devices/" + device_dir, root() / "class/block" / name);
    }
    void disk(const std::string& device_dir, const std::string& name, std::string_view removable) {
        write(root() / "devices" / device_dir / "removable", removable);
        link(device_dir, name);
    }
    void partition(const std::string& disk_dir, const std::string& name) {
        // No removable file is written here. For sdb1 the link resolves to
        // devices/usb/block/sdb/sdb1, and the flag is found one level up, in sdb.
        write(root() / "devices" / disk_dir / name / "partition", "1");
        link(disk_dir + "/" + name, name);
    }
    testing::TempDir dir_;
};

// Some file systems settle the type alone: tmpfs is a ramdisk and nfs is remote with no device
// given, and iso9660 on loop0 is a cdrom although ext4 on the same device is fixed. For the others
// the device decides, and anything that cannot be determined is unknown. The last case matters for
// path handling: joined to class/block as it stands, "../block/sdb" would reach the real sdb entry
// and come out as removable.
TEST(DriveType, FromFileSystemAndBlockDevice) {
    FakeSys sys;
    struct Case {
        std::string_view fs_type;
        std::string_view device;
        DriveType expected;
    };
    const std::vector<Case> cases{
        {"vfat", "sdb", DriveType::removable},
        {"ext4", "sdb1", DriveType::removable},  // partition: the flag is its disk's
        {"ext4", "nvme0n1p2", DriveType::fixed},
        {"ext4", "nvme0n1", DriveType::fixed},
        {"xfs", "dm-0", DriveType::fixed},
        {"exfat", "mmcblk0p1", DriveType::removable},  // SD card
        {"ext4", "mmcblk1p1", DriveType::fixed},       // soldered eMMC
        {"udf", "sr0", DriveType::cdrom},
        {"iso9660", "loop0", DriveType::cdrom},
        {"ext4", "loop0", DriveType::fixed},
        {"ext4", "zram0", DriveType::ramdisk},
        {"tmpfs", "", DriveType::ramdisk},
        {"ramfs", "", DriveType::ramdisk},
        {"nfs", "", DriveType::remote},
        {"nfs4", "", DriveType::remote},
        {"cifs", "", DriveType::remote},
        {"smb3", "", DriveType::remote},
        {"fuse.sshfs", "", DriveType::remote},
        {"9p", "", DriveType::remote},
        {"overlay", "", DriveType::unknown},
        {"proc", "", DriveType::unknown},
        {"fuse", "", DriveType::unknown},
        {"ext4", "", DriveType::unknown},
        {"ext4", "sdz", DriveType::unknown},  // not in /sys
        {"ext4", "sdd", DriveType::unknown},  // unreadable flag
        {"ext4", "sde", DriveType::unknown},  // no flag at all
        {"ext4", "..", DriveType::unknown},
        {"ext4", "../block/sdb", DriveType::unknown},
    };
    for (const auto& c : cases) {
        // The fake tree takes the place of /sys, so the disks of the machine play no part.
        EXPECT_EQ(drive_type_of(c.fs_type, c.device, sys.root()), c.expected)
            << c.fs_type << " on '" << c.device << "'";
    }
}

// The devices here are ordinary files, so a match can rest only on where the links lead, not on
// device numbers.
TEST(VolumeLabel, FoundThroughTheByLabelLinks) {
    testing::TempDir dir;
    auto dev = dir.path() / "dev";
    auto by_label = dev / "disk" / "by-label";
    fs::create_directories(by_label);
    fs::create_directories(dev / "mapper");
    for (const char* name : {"sda1", "sdb1", "sdc1"}) std::ofstream(dev / name) << name;
    fs::create_symlink("../../sda1", by_label / "Games");
    // A slash cannot be part of a file name, so the link name carries it as \x2f, and the space as
    // \x20.
    fs::create_symlink("../../sdb1", by_label / "My\\x20Disk\\x2fTwo");
    fs::create_symlink("../../gone", by_label / "Dangling");
    fs::create_symlink("../sda1", dev / "mapper" / "alias");

    EXPECT_EQ(label_of_device(by_label, dev / "sda1"), "Games");
    // The device path is itself a link here: alias leads to sda1, the same file that the Games
    // link reaches, so both sides have to be resolved before they are compared.
    EXPECT_EQ(label_of_device(by_label, dev / "mapper" / "alias"), "Games");
    EXPECT_EQ(label_of_device(by_label, dev / "sdb1"), "My Disk/Two");
    EXPECT_EQ(label_of_device(by_label, dev / "sdc1"), std::nullopt);
    // A device that does not exist must not be paired with the Dangling link, whose target is
    // missing too.
    EXPECT_EQ(label_of_device(by_label, dev / "missing"), std::nullopt);
    EXPECT_EQ(label_of_device(dir.path() / "no-such-folder", dev / "sda1"), std::nullopt);
}

// An escape is \x and exactly two hex digits in either case, so \x5C and \x5c both give 92, the
// backslash. Anything else is kept as written. "\x-1" is there because a number parser that
// accepts a sign would read -1 from it.
TEST(VolumeLabel, UdevEscapes) {
    const std::vector<std::pair<std::string_view, std::string>> cases{
        {"plain", "plain"}, {"My\\x20Disk", "My Disk"}, {"a\\x2fb", "a/b"},
        {"\\x5c", "\\"},    {"\\x5C\\x41", "\\A"},      {"end\\x2", "end\\x2"},  // too short
        {"\\xZZ", "\\xZZ"},                                                      // not hex
        {"\\x-1", "\\x-1"}, {"\\y20", "\\y20"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(unescape_udev_name(name), expected) << name;
}

// Returns what the command printed, without trailing newlines, or nullopt when the pipe cannot be
// opened or the command ends with a non-zero status. The text goes to a shell, so callers put
// quotes around paths.
std::optional<std::string> run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    // Closed by hand because the status is needed, and released first so that the deleter does not
    // close the same stream a second time.
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(FreeSpace, MatchesStat) {
    auto ours = free_space("/");
    ASSERT_TRUE(ours.has_value()) << ours.error().report();
    // %a is the count of blocks open to ordinary users and %S the size those blocks are counted
    // in, so their product is in bytes.
    auto theirs_text = run("stat -f -c '%a %S' /");
    if (!theirs_text) GTEST_SKIP() << "stat is not available";
    std::uint64_t blocks = 0;
    std::uint64_t block_size = 0;
    ASSERT_EQ(std::sscanf(theirs_text->c_str(), "%lu %lu", &blocks, &block_size), 2) << *theirs_text;
    auto theirs = blocks * block_size;
    // Others write to the disk meanwhile; a few percent (or 256 MiB) is the same answer.
    auto tolerance = std::max<std::uint64_t>(theirs / 50, 256ULL << 20);
    // The values are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge number.
    auto difference = *ours > theirs ? *ours - theirs : theirs - *ours;
    // The 256 MiB floor applies below 12.5 GiB free, since 12800 MiB / 50 is 256 MiB. Above that,
    // the limit is two percent.
    EXPECT_LE(difference, tolerance) << "ours " << *ours << ", stat " << theirs;
}

TEST(FreeSpace, ErrorsAreTheSystems) {
    testing::TempDir dir;
    auto missing = free_space(dir.path() / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    // The raw errno has to survive beside the general kind.
    EXPECT_EQ(missing.error().os_code(), ENOENT);
    EXPECT_TRUE(free_space(dir.path()).has_value());
}

TEST(VolumeInfo, NamesTheMountFindmntReports) {
    testing::TempDir dir;
    std::vector<fs::path> paths{fs::current_path(), "/", dir.path(), "/proc/self", "/dev/shm"};
    for (const auto& path : paths) {
        std::error_code ec;
        // Not every system has all of these paths, /dev/shm for one, so a missing path is passed
        // over.
        if (!fs::exists(path, ec)) continue;
        // Stacked mounts give several lines, the first being the one on top.
        auto target = run("findmnt -n -o TARGET --target '" + path.string() + "' | head -n 1");
        if (!target) GTEST_SKIP() << "findmnt is not available";
        auto info = volume_info(path);
        ASSERT_TRUE(info.has_value()) << path;
        // Labels differ from machine to machine, so both forms of a volume name are accepted: the
        // bare mount point, or some text followed by the mount point in brackets.
        bool names_target = *info == *target || info->ends_with(" (" + *target + ")");
        EXPECT_TRUE(names_target) << path << ": " << *info << " vs " << *target;

        auto fs_type = run("findmnt -n -o FSTYPE --target '" + path.string() + "' | head -n 1");
        ASSERT_TRUE(fs_type.has_value());
        // Only these two have an answer that follows from the file system type alone; for others
        // it would depend on the disk underneath.
        if (*fs_type == "tmpfs") {
            EXPECT_EQ(drive_type(path), DriveType::ramdisk) << path;
        } else if (*fs_type == "proc") {
            EXPECT_EQ(drive_type(path), DriveType::unknown) << path;
        }
    }
}

TEST(VolumeInfo, PathsThatDoNotExistYetUseTheirMount) {
    auto existing = volume_info(fs::current_path());
    ASSERT_TRUE(existing.has_value());
    // Three missing levels below the current folder still give the name of the mount that would
    // hold them.
    EXPECT_EQ(volume_info(fs::current_path() / "not" / "yet" / "made"), existing);
    EXPECT_EQ(volume_info("/proc/no-such-entry"), volume_info("/proc"));
    EXPECT_EQ(volume_info(""), std::nullopt);
    EXPECT_EQ(drive_type(""), DriveType::unknown);
}

TEST(DriveType, AgreesWithLsblkOnTheRootDisk) {
    auto source = run("findmnt -n -o SOURCE --target /");
    // In a container, for example, / is often an overlay with no device that lsblk could be asked
    // about.
    if (!source || !source->starts_with("/dev/")) GTEST_SKIP() << "/ is not on a block device";
    auto flag = run("lsblk -d -n -o RM '" + *source + "'");
    if (!flag) GTEST_SKIP() << "lsblk cannot tell";
    // lsblk pads its columns with spaces, which would defeat the comparison with "1".
    auto trimmed = flag->substr(flag->find_first_not_of(' '));
    auto expected = trimmed == "1" ? DriveType::removable : DriveType::fixed;
    EXPECT_EQ(drive_type("/"), expected) << *source;
    if (expected == DriveType::fixed) {
        // "Local Disk" is 10 characters long. With value_or a missing name shows up as a failed
        // comparison, not as an exception.
        EXPECT_EQ(volume_info("/").value_or("").substr(0, 10), "Local Disk") << "unlabelled fixed disk";
    }
}

}  // namespace
}  // namespace vantor::platform
