/*
 * Turns a compressed ByteSource into a decoded one with zlib, either as a single raw deflate
 * stream or as a run of gzip members. Input is pulled in blocks only when zlib has used up the
 * previous one, and a read returns as soon as it has some output. Zero bytes for a non-empty
 * buffer mean the end of the data. Problems met while decoding are kept and returned by later
 * reads, so a broken stream cannot be resumed.
 */
#include "download/unpack/zlib_source.h"

#include <zlib.h>

#include <memory>
#include <optional>

namespace vantor::unpack {

namespace {
using library::Problem;
}  // namespace

// Kept on the heap at a fixed address, because zlib's internal state points back to `stream`.
struct ZlibSource::State {
    ByteSource& input;
    Format format;
    z_stream stream{};
    bool initialised = false;
    // ZIP entries are read through 8 KiB, gzip streams through 32 KiB.
    std::size_t in_size;
    // Must stay below `in_size`, which its initialiser reads.
    std::unique_ptr<Bytef[]> in = std::make_unique_for_overwrite<Bytef[]>(in_size);
    bool in_end = false;
    bool stream_end = false;
    std::optional<Problem> failure;

    State(ByteSource& source, Format f) : input(source), format(f), in_size(f == Format::gzip ? 32768 : 8192) {
        // Adding 16 makes zlib expect a gzip header and trailer; a negative value means raw
        // deflate with neither. A constructor cannot return a problem, so a failure is stored for
        // the first read.
        initialised = inflateInit2(&stream, f == Format::gzip ? 16 + MAX_WBITS : -MAX_WBITS) == Z_OK;
        if (!initialised) failure = Problem::storage_unavailable;
    }
    ~State() {
        if (initialised) inflateEnd(&stream);
    }

    std::expected<void, Problem> refill() {
        auto got = input.read(std::as_writable_bytes(std::span(in.get(), in_size)));
        if (!got) return std::unexpected(got.error());
        stream.next_in = in.get();
        stream.avail_in = static_cast<uInt>(*got);
        if (*got == 0) in_end = true;
        return {};
    }

    // gzip: after a member, another may follow; anything else is refused.
    std::expected<bool, Problem> another_member() {
        if (stream.avail_in == 0 && !in_end)
            if (auto r = refill(); !r) return std::unexpected(r.error());
        if (stream.avail_in == 0) return false;
        // The reset keeps the unread input, so the next member starts right after the last one.
        // Bytes that are no gzip header make the next inflate fail.
        if (inflateReset(&stream) != Z_OK) return std::unexpected(Problem::archive_rejected);
        return true;
    }

    std::expected<std::size_t, Problem> read(std::span<std::byte> out) {
        if (failure) return std::unexpected(*failure);
        if (out.empty()) return 0;
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        // zlib counts in `uInt`, which may be narrower than `size_t`; a larger buffer is simply
        // filled in part.
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
        auto wanted = stream.avail_out;
        // Runs until some output exists, since returning zero earlier would look like the end. If
        // inflate ends the stream and also delivers bytes, the loop stops, and the next read
        // handles `stream_end`.
        while (stream.avail_out == wanted) {
            if (stream_end) {
                if (format == Format::raw_deflate) return 0;
                auto more = another_member();
                if (!more) return std::unexpected(*(failure = more.error()));
                if (!*more) return 0;
                stream_end = false;
            }
            if (stream.avail_in == 0 && !in_end)
                if (auto r = refill(); !r) return std::unexpected(*(failure = r.error()));
            int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                stream_end = true;
                continue;
            }
            // No progress is possible and no input is left: the stream is cut short. With input
            // still to come, the loop refills and tries again.
            if (rc == Z_BUF_ERROR && in_end) return std::unexpected(*(failure = Problem::archive_rejected));
            if (rc != Z_OK && rc != Z_BUF_ERROR) return std::unexpected(*(failure = Problem::archive_rejected));
        }
        return wanted - stream.avail_out;
    }
};

ZlibSource::ZlibSource(ByteSource& input, Format format) : state_(std::make_unique<State>(input, format)) {}

ZlibSource::~ZlibSource() = default;

std::expected<std::size_t, library::Problem> ZlibSource::read(std::span<std::byte> out) { return state_->read(out); }

std::expected<bool, library::Problem> ZlibSource::input_used_up() {
    auto& s = *state_;
    if (s.failure || !s.stream_end || s.stream.avail_in != 0) return false;
    if (s.in_end) return true;
    // The probe takes a byte from the input if one is there, so the input should not be used
    // further after this call.
    std::byte probe{};
    auto more = s.input.read(std::span(&probe, 1));
    if (!more) return std::unexpected(more.error());
    return *more == 0;
}

std::size_t ZlibSource::unused_input() const { return state_->stream.avail_in; }

}  // namespace vantor::unpack
