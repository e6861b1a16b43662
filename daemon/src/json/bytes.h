#pragma once

// Byte comparisons small enough to stand inline in the reader's header.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantor::json::detail {

// Whether n bytes at x and y are the same. Keys are short: compared in at
// most two overlapping words each way, not through a call.
inline bool same_bytes(const char* x, const char* y, std::size_t n) {
    auto same = [&]<typename W>(W, std::size_t at) {
        W u, v;
        std::memcpy(&u, x + at, sizeof u);
        std::memcpy(&v, y + at, sizeof v);
        return u == v;
    };
    if (n >= 8) {
        if (n > 16) return std::memcmp(x, y, n) == 0;
        return same(std::uint64_t{}, 0) && same(std::uint64_t{}, n - 8);
    }
    if (n >= 4) return same(std::uint32_t{}, 0) && same(std::uint32_t{}, n - 4);
    for (std::size_t k = 0; k < n; ++k) {
        if (x[k] != y[k]) return false;
    }
    return true;
}

}  // namespace vantor::json::detail
