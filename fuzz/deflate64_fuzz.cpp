// Our inflater on any bytes. The first byte picks plain deflate, checked
// against zlib's raw inflate on the same stream (same output, same
// acceptance), or deflate64, which must only ever answer output or
// archive_rejected.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "download/unpack/inflate64.h"

namespace {

using namespace vantor::unpack;
using vantor::library::Problem;

// Each input goes through the inflater under test and, for plain deflate, through zlib as well.
// Both runs are reduced to an Outcome: the bytes produced and how the run stopped. The entry point
// compares the two, by whole output when both ended and by shared prefix when either hit the cap.
// A broken expectation reaches check, which aborts so that the fuzzer reports the input.
constexpr std::size_t output_cap = 1 << 20;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "deflate64_fuzz: %s\n", what);
    std::abort();
}

struct Outcome {
    std::string output;
    enum { ended, failed, capped } how;
};

Outcome ours(std::span<const std::byte> input, InflateFormat format) {
    MemorySource source(input);
    Inflater inflater(source, format);
    Outcome outcome{{}, Outcome::ended};
    char buffer[4096];
    while (outcome.output.size() < output_cap) {
        auto got = inflater.read(std::as_writable_bytes(std::span(buffer)));
        if (!got) {
            check(got.error() == Problem::archive_rejected, "refused other than archive_rejected");
            // Output gathered before the refusal stays in the outcome, because a comparison
            // against a capped zlib run still uses it.
            outcome.how = Outcome::failed;
            return outcome;
        }
        if (*got == 0) return outcome;
        outcome.output.append(buffer, *got);
    }
    // Also reached when the stream ends exactly at the cap, since the read that would return 0 is
    // no longer made.
    outcome.how = Outcome::capped;
    return outcome;
}

Outcome zlib(std::span<const std::byte> input) {
    z_stream stream{};
    // Negative window bits select raw deflate, without zlib header or trailer, and a 32 KiB
    // window.
    inflateInit2(&stream, -15);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    Outcome outcome{{}, Outcome::failed};
    char buffer[4096];
    while (outcome.output.size() < output_cap) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        int rc = inflate(&stream, Z_NO_FLUSH);
        outcome.output.append(buffer, sizeof buffer - stream.avail_out);
        if (rc == Z_STREAM_END) {
            outcome.how = Outcome::ended;
            break;
        }
        if (rc != Z_OK) break;  // damaged, or cut short (no progress possible)
    }
    if (outcome.output.size() >= output_cap && outcome.how != Outcome::ended) outcome.how = Outcome::capped;
    inflateEnd(&stream);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto input = std::as_bytes(std::span(data + 1, size - 1));
    if ((data[0] & 1) != 0) {
        // There is no zlib result to compare with here, so the outcome is dropped; the check
        // inside ours still applies.
        ours(input, InflateFormat::deflate64);
        return 0;
    }
    auto a = ours(input, InflateFormat::deflate);
    auto b = zlib(input);
    // A capped side has no final verdict. For a stream of exactly 1048576 bytes ours is capped
    // while zlib may already have reported the end, so only the bytes both produced must agree.
    if (a.how == Outcome::capped || b.how == Outcome::capped) {
        auto n = std::min(a.output.size(), b.output.size());
        check(std::memcmp(a.output.data(), b.output.data(), n) == 0, "output differs from zlib's");
        return 0;
    }
    check(a.how == b.how, "accepted where zlib refused, or refused where zlib accepted");
    if (a.how == Outcome::ended) check(a.output == b.output, "output differs from zlib's");
    return 0;
}
