// The gzip stream reader on any bytes: output or archive_rejected, never
// more than the stream holds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "download/unpack/deflate_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::unpack;
    MemorySource input(std::as_bytes(std::span(data, size)));
    DeflateSource gzip(input, DeflateSource::Format::gzip);
    std::byte buffer[16384];
    std::size_t total = 0;
    while (total < (4u << 20)) {
        auto got = gzip.read(buffer);
        if (!got) {
            if (got.error() != vantor::library::Problem::archive_rejected) std::abort();
            return 0;
        }
        if (*got == 0) return 0;
        total += *got;
    }
    return 0;
}
