// Archive bytes through the tar reader, handed over in pieces of varying
// size: every entry is read or refused, each entry yields exactly its
// stated size, and an error is final.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "download/tar.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "tar_reader_fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::download;
    if (size == 0) return 0;
    // The first byte picks the largest piece the source hands over.
    const std::size_t piece = 1 + data[0] % 97 * 13;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    tar::Reader reader([&](std::span<std::uint8_t> out) -> std::expected<std::size_t, tar::Error> {
        std::size_t n = std::min({out.size(), rest.size(), piece});
        std::memcpy(out.data(), rest.data(), n);
        rest = rest.subspan(n);
        return n;
    });
    std::uint8_t buffer[700];
    for (int entries = 0; entries < 10'000; ++entries) {
        auto entry = reader.next();
        if (!entry) {
            check(!reader.next().has_value(), "an error is not final");
            return 0;
        }
        if (!*entry) {
            auto again = reader.next();
            check(again.has_value() && !*again, "the end is not final");
            return 0;
        }
        // Read half the entries whole; the others are skipped by the next call.
        if (entries % 2 == 0) {
            std::uint64_t total = 0;
            while (true) {
                auto n = reader.read(buffer);
                if (!n) break;
                if (*n == 0) {
                    check(total == (*entry)->size, "an entry's content is not its size");
                    break;
                }
                total += *n;
            }
        }
    }
    return 0;
}
