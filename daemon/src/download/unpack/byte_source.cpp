#include "download/unpack/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantor::unpack {

std::expected<std::size_t, library::Problem> read_full(ByteSource& source, std::span<std::byte> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto got = source.read(out.subspan(filled));
        if (!got) return got;
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

std::expected<std::size_t, library::Problem> MemorySource::read(std::span<std::byte> out) {
    auto n = std::min(out.size(), bytes_.size());
    if (n > 0) std::memcpy(out.data(), bytes_.data(), n);
    bytes_ = bytes_.subspan(n);
    return n;
}

std::expected<std::size_t, library::Problem> FileSource::read(std::span<std::byte> out) {
    for (;;) {
        auto n = ::read(fd_, out.data(), out.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(library::Problem::storage_unavailable);
    }
}

bool open_archive(const std::filesystem::path& path, platform::UniqueFd& fd, std::uint64_t& size) {
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace vantor::unpack
