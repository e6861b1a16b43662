// Tar archives, gzip-compressed (when the bytes begin like gzip) or not,
// unpacked by the real tree writer into a fresh temporary folder. Whatever
// the bytes, the answer is success or archive_rejected, and what is left in
// the folder is only files and folders.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "download/unpack/copy.h"
#include "download/unpack/tar_unpack.h"

namespace {

using namespace vantor::unpack;
using vantor::library::Problem;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "tar_unpack_fuzz: %s\n", what);
    std::abort();
}

// One folder for the whole run, on a memory file system where there is one.
int work_fd() {
    static int fd = [] {
        std::string pattern =
            (std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                       : std::filesystem::temp_directory_path().string()) +
            "/tar-unpack-fuzz-XXXXXX";
        check(::mkdtemp(pattern.data()) != nullptr, "no work folder");
        static std::string path = pattern;
        std::atexit([] { std::filesystem::remove_all(path); });
        return ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }();
    return fd;
}

// Only real files and folders below the opened folder.
bool only_files_and_folders(int dir_fd) {
    std::error_code error;
    std::string path = "/proc/self/fd/" + std::to_string(dir_fd);
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        auto status = it->symlink_status();
        if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status)) return false;
    }
    return !error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto folder = create_unpack_dir_at(work_fd(), "fuzz");
    check(folder.has_value(), "no temporary folder");
    // Small limits keep each input quick; the rules are the same.
    TreeWriter writer(folder->fd(), {}, Limits{500, 8u << 20});
    MemorySource input(std::as_bytes(std::span(data, size)));
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    auto result = gzip ? unpack_tar_gz(input, writer) : unpack_tar(input, writer);
    if (!result) check(result.error() == Problem::archive_rejected, "refused other than archive_rejected");
    check(only_files_and_folders(folder->fd()), "something other than a file or folder was made");
    return 0;
}
