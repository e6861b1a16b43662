#pragma once

// A small tmpfs mounted on a folder for the length of a test, so that a disk
// fills up for real; mounting needs privileges, so a test skips without them.

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace vantor::testing {

class SmallDisk {
public:
    // `size` as mount(8) takes it: "2m", "64m"; `read_only`: nothing can be
    // written on it (EROFS), whoever writes.
    SmallDisk(std::filesystem::path folder, const std::string& size, bool read_only = false)
        : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", read_only ? MS_RDONLY : 0,
                           ("size=" + size + ",mode=0700").c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace vantor::testing
