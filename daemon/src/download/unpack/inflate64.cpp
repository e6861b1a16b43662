/*
 * Inflates deflate64, or deflate with its smaller limits, into one buffer that is both the history
 * for matches and the output waiting to be taken. Inflater::read hands out decoded bytes, and once
 * they are gone it slides the window to the front and calls fill(), which steps through block
 * headers, stored data and Huffman data until the buffer is full or the stream ends. Each mode
 * keeps its progress in State, so a block or match cut off by a full buffer goes on at the next
 * fill. The bit reader pads a finished input with zeros and counts them, so that a truncated
 * stream is told from one that merely ends close by.
 */
#include "download/unpack/inflate64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace vantor::unpack {

namespace {

using library::Problem;

constexpr unsigned max_code_bits = 15;
constexpr unsigned fast_bits = 10;
// Equal to the farthest distance the tables can give, 49153 + 16383 = 65536, so a match never
// reaches behind the history kept by a slide.
constexpr std::size_t window_size = 65536;
// Decoded bytes kept past the window before the caller must take them.
constexpr std::size_t output_span = 262144;
constexpr std::size_t input_buffer_size = 8192;
constexpr std::size_t out_size = window_size + output_span;

// Each symbol stands for a base plus extra bits: length symbol 266 is index 9, base 13 with one
// extra bit, so 13 or 14. Distance code 10 is base 33 with four extra bits, so 33 to 48.
constexpr std::array<std::uint16_t, 29> length_base{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint32_t, 32> distance_base{
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                      7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Code lengths arrive in this order, so a block can leave off the tail; those left off stay 0,
// meaning unused.
constexpr std::array<std::uint8_t, 19> code_length_order{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: a table for codes of up to fast_bits bits,
// indexed by the next input bits, and the counts and sorted symbols for the
// rare longer codes.
struct Huffman {
    // symbol | length << 16; 0 means "longer code or none".
    std::array<std::uint32_t, 1u << fast_bits> fast{};
    // count[0] holds the number of unused symbols; the code assignment and the decoder start at
    // length 1 and pass over it.
    std::array<std::uint16_t, max_code_bits + 1> count{};
    std::array<std::uint16_t, 288> symbols{};

    enum class Kind { code_lengths, other };

    // False for an over-subscribed code, and for an incomplete one unless it
    // is a single one-bit code (as zlib allows for literal and distance
    // codes); a code with no symbols at all is accepted and decodes nothing.
    bool build(std::span<const std::uint8_t> lengths, Kind kind) {
        count.fill(0);
        fast.fill(0);
        for (auto length : lengths) ++count[length];
        unsigned max = max_code_bits;
        while (max > 0 && count[max] == 0) --max;
        // With all counts zero, decode() finds no match at any length and rejects, so a block
        // without distance codes is fine until it asks for a distance.
        if (max == 0) return true;
        // `left` is the number of codes still free at each length: it doubles with each added bit
        // and falls by the codes used. Lengths {1, 2, 2} give 2 - 1 = 1, then 2 - 2 = 0, a
        // complete code; a third two-bit code would make it negative.
        int left = 1;
        for (unsigned length = 1; length <= max_code_bits; ++length) {
            left <<= 1;
            left -= count[length];
            if (left < 0) return false;
        }
        if (left > 0 && (kind == Kind::code_lengths || max != 1)) return false;

        // A counting sort: symbols end up ordered by code length and, within a length, by value,
        // which is the order decode() counts in on its slow path.
        std::array<std::uint16_t, max_code_bits + 2> offsets{};
        for (unsigned length = 1; length <= max_code_bits; ++length)
            offsets[length + 1] = offsets[length] + count[length];
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
            if (lengths[symbol] != 0) symbols[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

        // The first code of each length follows from the counts of the shorter ones. For lengths
        // {1, 2, 2} the codes are 0, 10 and 11.
        std::array<std::uint32_t, max_code_bits + 1> next{};
        std::uint32_t code = 0;
        for (unsigned length = 1; length <= max_code_bits; ++length) {
            next[length] = code;
            code = (code + count[length]) << 1;
        }
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            unsigned length = lengths[symbol];
            if (length == 0) continue;
            std::uint32_t value = next[length]++;
            if (length > fast_bits) continue;
            // Huffman codes arrive with their highest bit first, while the bit buffer has the next
            // bit lowest, so the code is reversed to serve as an index. Code 10 becomes index 1
            // and is stored at 1, 5, 9 and so on, in 256 of the 1024 slots, because the bits above
            // it belong to whatever follows.
            std::uint32_t reversed = 0;
            for (unsigned i = 0; i < length; ++i) reversed |= ((value >> i) & 1u) << (length - 1 - i);
            for (std::uint32_t index = reversed; index < (1u << fast_bits); index += 1u << length)
                fast[index] = static_cast<std::uint32_t>(symbol) | (length << 16);
        }
        return true;
    }
};

}  // namespace

struct Inflater::State {
    ByteSource& input;
    InflateFormat format;

    std::array<std::byte, input_buffer_size> in;
    std::size_t in_pos = 0;
    std::size_t in_len = 0;
    bool in_end = false;

    // The next unread bit is the lowest. Input enters in whole bytes, so `bit_count % 8` is what
    // remains of a partly used byte.
    std::uint64_t bits = 0;
    unsigned bit_count = 0;
    // Zero bits put in past the end of the input; using any of them means
    // the stream was cut short.
    unsigned pad_bits = 0;

    // Left uninitialised: an archive of many small files makes one per entry.
    std::unique_ptr<std::uint8_t[]> out_bytes = std::make_unique_for_overwrite<std::uint8_t[]>(out_size);
    std::span<std::uint8_t> out{out_bytes.get(), out_size};
    std::size_t write = 0;
    // Bytes of `out` below `delivered` have gone to the caller, those from there up to `write` are
    // waiting. Both are reset by a slide, whereas `produced` counts the whole stream.
    std::size_t delivered = 0;
    std::uint64_t produced = 0;

    enum class Mode { header, stored, huffman, done } mode = Mode::header;
    bool final_block = false;
    std::uint32_t stored_left = 0;
    std::uint32_t match_left = 0;
    std::uint32_t match_distance = 0;

    Huffman literals;
    Huffman distances;

    State(ByteSource& source, InflateFormat f) : input(source), format(f) {}

    std::expected<void, Problem> refill_buffer() {
        if (in_end) return {};
        auto got = input.read(in);
        if (!got) return std::unexpected(got.error());
        in_pos = 0;
        in_len = *got;
        if (in_len == 0) in_end = true;
        return {};
    }

    // Makes at least `need` (at most 56) bits available, padding with zeros
    // past the end of the input.
    std::expected<void, Problem> ensure(unsigned need) {
        // Loads whole bytes while there is room, up to 64 bits. Padding only adjusts the counters,
        // as the bits above `bit_count` are already zero, and no real byte can follow it since
        // `in_end` stays set.
        while (bit_count < need) {
            if (in_pos == in_len) {
                if (auto r = refill_buffer(); !r) return r;
                if (in_end) {
                    bit_count += 8;
                    pad_bits += 8;
                    continue;
                }
            }
            while (bit_count <= 56 && in_pos < in_len) {
                bits |= static_cast<std::uint64_t>(std::to_integer<std::uint8_t>(in[in_pos++])) << bit_count;
                bit_count += 8;
            }
        }
        return {};
    }

    // Drops `n` bits; false when that used bits past the end of the input.
    bool consume(unsigned n) {
        bits >>= n;
        bit_count -= n;
        // Padding lies above the real bits, so falling below `pad_bits` means some of it was used.
        // With 3 real bits and 16 of padding, a 3-bit code leaves 16 and passes; a 4-bit code
        // leaves 15 and fails.
        return bit_count >= pad_bits;
    }

    std::expected<std::uint32_t, Problem> take(unsigned n) {
        // Codes without extra bits end here, before any input is asked for.
        if (n == 0) return 0u;
        if (auto r = ensure(n); !r) return std::unexpected(r.error());
        auto value = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
        if (!consume(n)) return std::unexpected(Problem::archive_rejected);
        return value;
    }

    std::expected<unsigned, Problem> decode(const Huffman& code) {
        // Asks for the longest possible code even when a shorter one follows; near the end the
        // surplus is padding, which does no harm unless consume() finds it used.
        if (auto r = ensure(max_code_bits); !r) return std::unexpected(r.error());
        auto entry = code.fast[bits & ((1u << fast_bits) - 1)];
        if (entry != 0) {
            if (!consume(entry >> 16)) return std::unexpected(Problem::archive_rejected);
            return entry & 0xffffu;
        }
        // The slow path for codes over 10 bits. It adds one bit at a time; `first` is the first
        // code of the current length and `index` the place of its symbol in `symbols`. With
        // lengths {1, 2, 2}, bits 1 and 0 give value 2 at length 2, where `first` is 2 and `index`
        // 1, hence the second sorted symbol.
        int value = 0;
        int first = 0;
        int index = 0;
        for (unsigned length = 1; length <= max_code_bits; ++length) {
            value |= static_cast<int>((bits >> (length - 1)) & 1u);
            int count = code.count[length];
            if (value - count < first) {
                if (!consume(length)) return std::unexpected(Problem::archive_rejected);
                return code.symbols[static_cast<std::size_t>(index + (value - first))];
            }
            index += count;
            first += count;
            first <<= 1;
            value <<= 1;
        }
        return std::unexpected(Problem::archive_rejected);
    }

    void fixed_tables() {
        std::array<std::uint8_t, 288> lengths{};
        for (std::size_t i = 0; i < 144; ++i) lengths[i] = 8;
        for (std::size_t i = 144; i < 256; ++i) lengths[i] = 9;
        for (std::size_t i = 256; i < 280; ++i) lengths[i] = 7;
        for (std::size_t i = 280; i < 288; ++i) lengths[i] = 8;
        // The results of build() can be ignored because both fixed codes are complete. They
        // include symbols 286 and 287 and distance codes 30 and 31, which huffman() refuses where
        // the format has no meaning for them.
        literals.build(lengths, Huffman::Kind::other);
        std::array<std::uint8_t, 32> distance_lengths{};
        distance_lengths.fill(5);
        distances.build(distance_lengths, Huffman::Kind::other);
    }

    std::expected<void, Problem> dynamic_tables() {
        auto head = take(14);
        if (!head) return std::unexpected(head.error());
        unsigned literal_count = (*head & 0x1fu) + 257;
        unsigned distance_count = ((*head >> 5) & 0x1fu) + 1;
        unsigned length_count = ((*head >> 10) & 0xfu) + 4;
        unsigned distance_limit = format == InflateFormat::deflate64 ? 32 : 30;
        if (literal_count > 286 || distance_count > distance_limit) return std::unexpected(Problem::archive_rejected);

        std::array<std::uint8_t, 19> code_lengths{};
        for (unsigned i = 0; i < length_count; ++i) {
            auto length = take(3);
            if (!length) return std::unexpected(length.error());
            code_lengths[code_length_order[i]] = static_cast<std::uint8_t>(*length);
        }
        Huffman lengths_code;
        if (!lengths_code.build(code_lengths, Huffman::Kind::code_lengths))
            return std::unexpected(Problem::archive_rejected);

        // Literal and distance lengths form one list, so a repeat may run from the first part into
        // the second; it is split only when the tables are built.
        std::array<std::uint8_t, 286 + 32> lengths{};
        unsigned total = literal_count + distance_count;
        for (unsigned i = 0; i < total;) {
            auto symbol = decode(lengths_code);
            if (!symbol) return std::unexpected(symbol.error());
            if (*symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(*symbol);
                continue;
            }
            std::uint8_t value = 0;
            std::uint32_t repeat = 0;
            if (*symbol == 16) {
                if (i == 0) return std::unexpected(Problem::archive_rejected);
                value = lengths[i - 1];
                auto extra = take(2);
                if (!extra) return std::unexpected(extra.error());
                repeat = 3 + *extra;
            } else if (*symbol == 17) {
                auto extra = take(3);
                if (!extra) return std::unexpected(extra.error());
                repeat = 3 + *extra;
            } else {
                auto extra = take(7);
                if (!extra) return std::unexpected(extra.error());
                repeat = 11 + *extra;
            }
            // Checked before writing, which keeps the repeat inside `lengths`: `total` is at most
            // 286 + 32, its size.
            if (i + repeat > total) return std::unexpected(Problem::archive_rejected);
            while (repeat-- > 0) lengths[i++] = value;
        }
        // Symbol 256 ends a block; without a code for it the block could not be finished.
        if (lengths[256] == 0) return std::unexpected(Problem::archive_rejected);
        if (!literals.build(std::span(lengths).first(literal_count), Huffman::Kind::other) ||
            !distances.build(std::span(lengths).subspan(literal_count, distance_count), Huffman::Kind::other))
            return std::unexpected(Problem::archive_rejected);
        return {};
    }

    std::expected<void, Problem> block_header() {
        // The flag was read with the previous header but takes effect here, after that block's
        // data has been decoded.
        if (final_block) {
            mode = Mode::done;
            return {};
        }
        auto head = take(3);
        if (!head) return std::unexpected(head.error());
        final_block = (*head & 1u) != 0;
        switch (*head >> 1) {
        case 0: {
            // Stored data starts on a byte boundary. If 61 bits are left after the header, 61 % 8
            // = 5 are dropped and 56, seven whole bytes, remain.
            if (!consume(bit_count % 8)) return std::unexpected(Problem::archive_rejected);
            auto lengths = take(32);
            if (!lengths) return std::unexpected(lengths.error());
            auto length = *lengths & 0xffffu;
            // The length is followed by its complement: 5 must come with 0xfffa.
            if ((*lengths >> 16) != (~length & 0xffffu)) return std::unexpected(Problem::archive_rejected);
            stored_left = length;
            mode = Mode::stored;
            return {};
        }
        case 1:
            fixed_tables();
            mode = Mode::huffman;
            return {};
        case 2:
            if (auto r = dynamic_tables(); !r) return r;
            mode = Mode::huffman;
            return {};
        default: return std::unexpected(Problem::archive_rejected);
        }
    }

    std::expected<void, Problem> stored() {
        while (stored_left > 0 && write < out.size()) {
            // Whole bytes already in the bit buffer come before those in `in`, so they are drained
            // first; the block copy below starts once the bit buffer is empty. A byte that would
            // come from padding means the input was cut short.
            if (bit_count >= 8) {
                if (bit_count - 8 < pad_bits) return std::unexpected(Problem::archive_rejected);
                out[write++] = static_cast<std::uint8_t>(bits & 0xffu);
                bits >>= 8;
                bit_count -= 8;
                --stored_left;
                ++produced;
                continue;
            }
            if (in_pos == in_len) {
                if (auto r = refill_buffer(); !r) return r;
                if (in_end) return std::unexpected(Problem::archive_rejected);
            }
            std::size_t n = std::min({static_cast<std::size_t>(stored_left), out.size() - write, in_len - in_pos});
            std::memcpy(out.data() + write, in.data() + in_pos, n);
            in_pos += n;
            write += n;
            stored_left -= static_cast<std::uint32_t>(n);
            produced += n;
        }
        // Also reached at once for a stored block of length 0. If the output filled up first, the
        // mode stays and `stored_left` tells where to resume.
        if (stored_left == 0) mode = Mode::header;
        return {};
    }

    // Copies as much of the match as fits and leaves the rest in `match_left`. The source lies
    // inside `out` because the distance was checked against `produced` and a slide keeps a full
    // window.
    void copy_match() {
        std::size_t n = std::min(static_cast<std::size_t>(match_left), out.size() - write);
        std::uint8_t* to = out.data() + write;
        const std::uint8_t* from = to - match_distance;
        if (match_distance >= n) {
            std::memcpy(to, from, n);
        } else {
            // Source and destination overlap here, and bytes just written are read again: distance
            // 2 and length 5 after "ab" append "ababa". The order must stay ascending, one byte at
            // a time.
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        }
        write += n;
        produced += n;
        match_left -= static_cast<std::uint32_t>(n);
    }

    std::expected<void, Problem> huffman() {
        while (write < out.size()) {
            // Comes before the next symbol so that a match cut off by a full buffer is finished
            // first after the slide.
            if (match_left > 0) {
                copy_match();
                continue;
            }
            auto symbol = decode(literals);
            if (!symbol) return std::unexpected(symbol.error());
            if (*symbol < 256) {
                out[write++] = static_cast<std::uint8_t>(*symbol);
                ++produced;
                continue;
            }
            if (*symbol == 256) {
                mode = Mode::header;
                return {};
            }
            unsigned index = *symbol - 257;
            if (index >= length_base.size()) return std::unexpected(Problem::archive_rejected);
            std::uint32_t length = length_base[index];
            unsigned extra = length_extra[index];
            // Deflate64 gives the last length symbol a new meaning: 3 plus 16 extra bits, up to
            // 65538 bytes, instead of a fixed 258.
            if (index == 28 && format == InflateFormat::deflate64) {
                length = 3;
                extra = 16;
            }
            auto more = take(extra);
            if (!more) return std::unexpected(more.error());
            length += *more;

            auto code = decode(distances);
            if (!code) return std::unexpected(code.error());
            if (*code >= (format == InflateFormat::deflate64 ? 32u : 30u))
                return std::unexpected(Problem::archive_rejected);
            auto distance_more = take(distance_extra[*code]);
            if (!distance_more) return std::unexpected(distance_more.error());
            std::uint32_t distance = distance_base[*code] + *distance_more;
            // A match may not reach back before the first byte of the stream. `write` would not do
            // for this test, as it restarts at the window size after a slide.
            if (distance > produced) return std::unexpected(Problem::archive_rejected);
            match_left = length;
            match_distance = distance;
        }
        return {};
    }

    std::expected<void, Problem> step() {
        switch (mode) {
        case Mode::header: return block_header();
        case Mode::stored: return stored();
        case Mode::huffman: return huffman();
        case Mode::done: break;
        }
        return {};
    }

    // Decodes until the output area is full or the stream ends.
    std::expected<void, Problem> fill() {
        while (write < out.size() && mode != Mode::done)
            if (auto r = step(); !r) return r;
        return {};
    }

    // Kept for good: a failed step may already have consumed bits, so decoding cannot resume, and
    // later reads return the same problem.
    std::optional<Problem> failure;
};

Inflater::Inflater(ByteSource& input, InflateFormat format) : state_(std::make_unique<State>(input, format)) {}

Inflater::~Inflater() = default;

std::expected<std::size_t, library::Problem> Inflater::read(std::span<std::byte> out) {
    auto& s = *state_;
    if (s.failure) return std::unexpected(*s.failure);
    if (out.empty()) return 0;
    for (;;) {
        // Waiting bytes are handed out before anything else, so a read may return fewer than asked
        // for, and the slide below runs only when nothing undelivered can be overwritten.
        if (s.delivered < s.write) {
            std::size_t n = std::min(out.size(), s.write - s.delivered);
            std::memcpy(out.data(), s.out.data() + s.delivered, n);
            s.delivered += n;
            return n;
        }
        if (s.mode == State::Mode::done) return 0;
        if (s.write == s.out.size()) {
            // Keep the last window as history and decode after it.
            std::memmove(s.out.data(), s.out.data() + s.write - window_size, window_size);
            s.write = s.delivered = window_size;
        }
        // Bytes decoded by this fill before it failed are not handed out.
        if (auto r = s.fill(); !r) {
            s.failure = r.error();
            return std::unexpected(r.error());
        }
    }
}

std::expected<bool, library::Problem> Inflater::input_used_up() {
    auto& s = *state_;
    if (s.failure || s.mode != State::Mode::done || s.delivered != s.write) return false;
    // Fewer than 8 real bits are just the rest of the last byte; a whole byte in the bit buffer or
    // in `in` is input beyond the end.
    if ((s.bit_count - s.pad_bits) >= 8 || s.in_pos != s.in_len) return false;
    if (s.in_end) return true;
    // An input that has not yet reported its end is asked for one more byte, which is taken from
    // it if there is one.
    std::byte probe{};
    auto more = s.input.read(std::span(&probe, 1));
    if (!more) return std::unexpected(more.error());
    return *more == 0;
}

std::size_t Inflater::unused_input() const {
    const auto& s = *state_;
    // With 100 bytes unread and 61 real bits held, this gives 100 + 7 = 107. The min keeps the
    // subtraction from wrapping after a failed read that used padding.
    return (s.in_len - s.in_pos) + (s.bit_count - std::min(s.bit_count, s.pad_bits)) / 8;
}

}  // namespace vantor::unpack
