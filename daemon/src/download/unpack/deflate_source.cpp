#include "download/unpack/deflate_source.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace vantor::unpack {

namespace {
using library::Problem;

// Input is read 128 KiB at a time; a finished member may hand back up to 8
// bytes from the decoder's bit buffer, placed in front of what is left.
constexpr std::size_t kInSize = 131072;
constexpr std::size_t kHeldBack = 8;
}  // namespace

struct DeflateSource::State {
    ByteSource& input;
    Format format;
    inflate_state stream{};
    // Room for held bytes before a refill and, should they be moved, after.
    std::unique_ptr<std::uint8_t[]> in = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kHeldBack + kInSize);
    bool in_end = false;
    bool stream_end = false;
    std::optional<Problem> failure;

    State(ByteSource& source, Format f) : input(source), format(f) { start(); }

    void start() {
        isal_inflate_init(&stream);
        stream.crc_flag = format == Format::gzip ? ISAL_GZIP : ISAL_DEFLATE;
    }

    std::expected<void, Problem> refill() {
        auto got = input.read(std::as_writable_bytes(std::span(in.get() + kHeldBack, kInSize)));
        if (!got) return std::unexpected(got.error());
        stream.next_in = in.get() + kHeldBack;
        stream.avail_in = static_cast<std::uint32_t>(*got);
        if (*got == 0) in_end = true;
        return {};
    }

    // Whole bytes the decoder took into its bit buffer beyond the stream's
    // end; the bits below them are the last byte's padding.
    std::size_t held_bytes() const { return static_cast<std::size_t>(stream.read_in_length) / 8; }

    // Puts the held bytes back in front of the unread input, in order.
    void reclaim() {
        const std::size_t held = held_bytes();
        if (held == 0) return;
        std::uint64_t bits = stream.read_in >> (stream.read_in_length % 8);
        std::uint8_t* front = stream.next_in;
        if (front < in.get() + held) {
            std::memmove(in.get() + held, stream.next_in, stream.avail_in);
            front = in.get() + held;
        }
        front -= held;
        for (std::size_t i = 0; i < held; ++i, bits >>= 8) front[i] = static_cast<std::uint8_t>(bits & 0xff);
        stream.next_in = front;
        stream.avail_in += static_cast<std::uint32_t>(held);
        stream.read_in = 0;
        stream.read_in_length = 0;
    }

    // gzip: after a member, another may follow; anything else is refused.
    std::expected<bool, Problem> another_member() {
        reclaim();
        if (stream.avail_in == 0 && !in_end)
            if (auto r = refill(); !r) return std::unexpected(r.error());
        if (stream.avail_in == 0) return false;
        // A fresh state for the member, on the same input and output.
        std::uint8_t* next_in = stream.next_in;
        const std::uint32_t avail_in = stream.avail_in;
        std::uint8_t* next_out = stream.next_out;
        const std::uint32_t avail_out = stream.avail_out;
        start();
        stream.next_in = next_in;
        stream.avail_in = avail_in;
        stream.next_out = next_out;
        stream.avail_out = avail_out;
        return true;
    }

    std::expected<std::size_t, Problem> read(std::span<std::byte> out) {
        if (failure) return std::unexpected(*failure);
        if (out.empty()) return 0;
        stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        stream.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), 1u << 30));
        const auto wanted = stream.avail_out;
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
            if (isal_inflate(&stream) < 0) return std::unexpected(*(failure = Problem::archive_rejected));
            if (stream.block_state == ISAL_BLOCK_FINISH) {
                // The stream's end lies in bytes already taken in whole.
                if (stream.tmp_in_size != 0) return std::unexpected(*(failure = Problem::archive_rejected));
                stream_end = true;
                continue;
            }
            // Nothing more can come: the input ended inside the stream.
            if (stream.avail_out == wanted && stream.avail_in == 0 && in_end)
                return std::unexpected(*(failure = Problem::archive_rejected));
        }
        return wanted - stream.avail_out;
    }
};

DeflateSource::DeflateSource(ByteSource& input, Format format) : state_(std::make_unique<State>(input, format)) {}

DeflateSource::~DeflateSource() = default;

std::expected<std::size_t, library::Problem> DeflateSource::read(std::span<std::byte> out) { return state_->read(out); }

std::expected<bool, library::Problem> DeflateSource::input_used_up() {
    auto& s = *state_;
    if (s.failure || !s.stream_end || s.stream.avail_in != 0 || s.held_bytes() != 0) return false;
    if (s.in_end) return true;
    std::byte probe{};
    auto more = s.input.read(std::span(&probe, 1));
    if (!more) return std::unexpected(more.error());
    return *more == 0;
}

std::size_t DeflateSource::unused_input() const { return state_->stream.avail_in + state_->held_bytes(); }

}  // namespace vantor::unpack
