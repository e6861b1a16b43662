#include "download/unpack/byte_source.h"

#include <algorithm>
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

}  // namespace vantor::unpack
