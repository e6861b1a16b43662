/*
 * Walks a JSON text with one offset, pos_, which the read functions move forward as they consume
 * values, brackets and commas. Callers peek at the kind, then read or skip the value; inside a
 * container, next_member or next_element comes before each value and also closes the container.
 * Common shapes are tried first on a short path that leaves pos_ at the value when it gives up, so
 * the full path can start over and report the exact error. Entering and closing keep level_,
 * depth_ and the first_ bits in step.
 */
#include "json/text_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "json/scan.h"
#include "text/utf8.h"

namespace vantor::json {

namespace {

// Levels index bits in four 64-bit words, in first_ and in the objects array of skip_value, so 255
// is the highest level with a bit of its own; level 0 means outside all containers. Raising the
// limit needs both arrays widened.
constexpr unsigned kMaxLevels = 255;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The limits must match append_utf8: scan_string adds up these sizes, and read_string reserves the
// sum and compares it with the raw length to see whether there is anything to decode.
std::size_t utf8_size(std::uint32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

// The top bits go in the first byte and six more in each byte after it: U+00E9 becomes C3 A9,
// U+20AC becomes E2 82 AC. Surrogates are joined or refused before the call.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Expects digits only. False means that the value exceeds 64 bits, and out is then left as it was.
bool parse_magnitude(std::string_view digits, std::uint64_t& out) {
    std::uint64_t value = 0;
    for (char c : digits) {
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap unnoticed. With value
        // 1844674407370955161 a last digit 5 passes and gives UINT64_MAX, while 6 makes the right
        // side 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - d) / 10) return false;
        value = value * 10 + d;
    }
    out = value;
    return true;
}

}  // namespace

namespace {
// A number written without fraction or exponent.
Number classify_integer(std::string_view text) {
    // cls starts as other, so the early returns for a number out of range hand back just its text.
    Number n;
    n.text = text;
    if (!text.empty() && text.front() == '-') {
        // An integer has no negative zero, so as a signed_integer the sign would be lost.
        if (text == "-0") {
            n.cls = NumberClass::negative_zero;
            return n;
        }
        std::uint64_t magnitude = 0;
        if (!parse_magnitude(text.substr(1), magnitude)) return n;
        // Negative numbers reach one further than positive ones: the magnitude 9223372036854775808
        // is allowed, and becomes INT64_MIN directly because it does not fit an int64_t that could
        // be negated.
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return n;
        n.i =
            magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
        n.cls = NumberClass::signed_integer;
        return n;
    }
    if (!parse_magnitude(text, n.u)) return n;
    n.cls = NumberClass::unsigned_integer;
    return n;
}
}  // namespace

Number classify_number(std::string_view text) {
    if (text.find_first_of(".eE") != std::string_view::npos) return Number{text};
    return classify_integer(text);
}

// Lines are counted from the start of the text at each call, so the cost falls on failures and the
// reader keeps no line count as it moves. Columns count bytes, not characters.
Error TextReader::error_at(std::size_t pos, std::string message) const {
    pos = std::min(pos, text_.size());
    Error e{std::move(message)};
    std::size_t line_start = 0;
    e.line = 1;
    for (std::size_t i = 0; i < pos; ++i) {
        if (text_[i] == '\n') {
            ++e.line;
            line_start = i + 1;
        }
    }
    // Columns start at 1, but at the end of the text the last byte's column is given: in "[1 2]"
    // offset 3 is column 4, in "[1," it is column 3. An empty last line gives 0.
    e.column = static_cast<std::uint32_t>(pos - line_start + (pos < text_.size() ? 1 : 0));
    return e;
}

Error TextReader::error(std::string message) const { return error_at(pos_, std::move(message)); }

void TextReader::skip_space_slow() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

// Judges by the first byte alone and consumes only white space, so a kind does not promise a
// well-formed value: "nul" is Kind::null until read_null fails on it.
Result<Kind> TextReader::peek() {
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    switch (text_[pos_]) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    default:
        if (text_[pos_] == '-' || is_digit(text_[pos_])) return Kind::number;
        return std::unexpected(error("expected value"));
    }
}

// Moves pos_ byte by byte so that an error points at the first wrong one: in "nulx" that is the x,
// column 4. pos_ is not put back on failure.
Status TextReader::read_literal(std::string_view word) {
    for (char c : word) {
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
        if (text_[pos_] != c) return std::unexpected(error("expected ident"));
        ++pos_;
    }
    return {};
}

Status TextReader::read_null() {
    skip_space();
    return read_literal("null");
}

Result<bool> TextReader::read_bool() {
    skip_space();
    const std::size_t left = text_.size() - pos_;
    if (left >= 4 && std::memcmp(text_.data() + pos_, "true", 4) == 0) {
        pos_ += 4;
        return true;
    }
    if (left >= 5 && std::memcmp(text_.data() + pos_, "false", 5) == 0) {
        pos_ += 5;
        return false;
    }
    // Not a whole literal: the byte-wise reading names where it breaks.
    if (pos_ < text_.size() && text_[pos_] == 't') {
        if (auto ok = read_literal("true"); !ok) return std::unexpected(ok.error());
        return true;
    }
    if (auto ok = read_literal("false"); !ok) return std::unexpected(ok.error());
    return false;
}

// Checks the grammar from pos_ and hands back the end offset without moving pos_; of the reader's
// state only integer_ changes. What follows is not judged: "12x" ends before the x, which the next
// call meets.
Status TextReader::scan_number(std::size_t& end) {
    std::size_t p = pos_;
    integer_ = true;
    // Past the end this gives a zero byte, which matches no branch below, so the steps need no
    // bounds tests of their own.
    auto at = [&](std::size_t k) { return k < text_.size() ? text_[k] : '\0'; };
    if (at(p) == '-') ++p;
    if (at(p) == '0') {
        ++p;
        if (is_digit(at(p))) return std::unexpected(error_at(p, "invalid number"));
    } else if (is_digit(at(p))) {
        while (is_digit(at(p))) ++p;
    } else {
        return std::unexpected(error_at(p, p >= text_.size() ? "EOF while parsing a value" : "invalid number"));
    }
    if (at(p) == '.') {
        integer_ = false;
        ++p;
        if (!is_digit(at(p))) return std::unexpected(error_at(p, "invalid number"));
        while (is_digit(at(p))) ++p;
    }
    if (at(p) == 'e' || at(p) == 'E') {
        integer_ = false;
        ++p;
        if (at(p) == '+' || at(p) == '-') ++p;
        if (!is_digit(at(p))) return std::unexpected(error_at(p, "invalid number"));
        while (is_digit(at(p))) ++p;
    }
    end = p;
    return {};
}

namespace {

// Eight bytes of text as a word whose lowest byte is the first.
std::uint64_t load_word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    return w;
}

constexpr std::uint64_t kZeros = 0x3030303030303030ULL;

// How many of the word's bytes, from its first, are ASCII digits. A carry
// out of a byte from 0xFA up spoils only the bytes after it, which no
// longer count.
int leading_digits(std::uint64_t w) {
    // Each byte gathers its own high nibble and that of the byte plus 6; both are 3 just for 0x30
    // to 0x39. For ':' (0x3A) adding 6 gives 0x40, so the byte becomes 0x34. The position of the
    // lowest differing bit, divided by 8, is the number of digits before it.
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    const std::uint64_t nibbles = (w & kHigh) | (((w + 0x0606060606060606ULL) & kHigh) >> 4);
    const std::uint64_t other = nibbles ^ 0x3333333333333333ULL;
    return other == 0 ? 8 : std::countr_zero(other) >> 3;
}

// The value of the word's first n digits (1 to 8).
std::uint32_t digits_value(std::uint64_t w, int n) {
    // n must not be 0, as a shift by 64 is undefined. For "12" followed by other bytes the shift
    // is 48: those bytes fall off the top and the word reads "00000012".
    if (n < 8) {
        // The digits moved to the end, zero digits before them.
        const int shift = 8 * (8 - n);
        w = (w << shift) | (kZeros >> (64 - shift));
    }
    w -= kZeros;
    w = w * 10 + (w >> 8);  // pairs of digits, in every other byte
    // For "12345678" the pairs are 12, 34, 56 and 78. The first mask takes 12 and 56, the second
    // 34 and 78; the multipliers put 12 * 1000000 + 56 * 100 and 34 * 10000 + 78 in the upper
    // half, together 12345678.
    w = (((w & 0x000000FF000000FFULL) * (100 + (1'000'000ULL << 32))) +
         (((w >> 16) & 0x000000FF000000FFULL) * (1 + (10'000ULL << 32)))) >>
        32;
    return static_cast<std::uint32_t>(w);
}

constexpr std::uint32_t kPowers[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

}  // namespace

bool TextReader::read_plain_unsigned(std::uint64_t& out) {
    skip_space();
    const char* const first = text_.data() + pos_;
    const char* const limit = text_.data() + text_.size();
    if (first >= limit || !is_digit(*first)) return false;
    std::uint64_t value = 0;
    const char* p = first;
    if (*p == '0') {
        ++p;
    } else {
        if (limit - p >= 16) {
            // A word at a time: up to 16 digits in two, whatever their count.
            std::uint64_t w = load_word(p);
            int n = leading_digits(w);
            value = digits_value(w, n);
            p += n;
            if (n == 8) {
                w = load_word(p);
                n = leading_digits(w);
                // For 12345678901 the first word gives 12345678 and the second has three digits:
                // 12345678 * 1000 + 901. With no further digit digits_value must not be called.
                if (n != 0) value = value * kPowers[n] + digits_value(w, n);
                p += n;
            }
        }
        // What is left of a long number, or a number near the end of the text.
        while (p < limit && is_digit(*p) && p - first < 19) value = value * 10 + static_cast<unsigned>(*p++ - '0');
    }
    // Nineteen digits fit in 64 bits whatever they are; a twentieth may not, so longer numbers are
    // left to parse_magnitude, which checks. A dot or exponent means that this was only the start
    // of the number.
    if (p != limit && (is_digit(*p) || *p == '.' || *p == 'e' || *p == 'E')) return false;
    out = value;
    pos_ += static_cast<std::size_t>(p - first);
    return true;
}

Result<Number> TextReader::read_number() {
    // The usual number, a plain unsigned integer of up to 19 digits, is
    // measured and valued in one go.
    const std::size_t start = (skip_space(), pos_);
    if (std::uint64_t value = 0; read_plain_unsigned(value)) {
        Number n;
        n.text = text_.substr(start, pos_ - start);
        n.cls = NumberClass::unsigned_integer;
        n.u = value;
        return n;
    }
    std::size_t end = 0;
    if (auto ok = scan_number(end); !ok) return std::unexpected(ok.error());
    std::string_view text = text_.substr(pos_, end - pos_);
    pos_ = end;
    return integer_ ? classify_integer(text) : Number{text};
}

// Checks the string that starts at pos_ (its opening quote) and measures it:
// raw_end is the offset just past the closing quote, decoded_size the bytes
// it decodes to.
Status TextReader::scan_string(std::size_t& raw_end, std::size_t& decoded_size) {
    // pos_ stays put and nothing is decoded, so the caller can size its buffer before it writes
    // the first byte.
    std::size_t p = pos_ + 1;
    std::size_t size = 0;
    const char* const base = text_.data();
    while (true) {
        std::size_t run = p;
        p = static_cast<std::size_t>(detail::find_special(base + p, base + text_.size()) - base);
        size += p - run;
        if (p >= text_.size()) return std::unexpected(error_at(p, "EOF while parsing a string"));
        auto c = static_cast<std::uint8_t>(text_[p]);
        if (c == '"') break;
        if (c < 0x20)
            return std::unexpected(error_at(p, "control character (\\u0000-\\u001F) found while parsing a string"));
        if (c == '\\') {
            if (p + 1 >= text_.size()) return std::unexpected(error_at(p + 1, "EOF while parsing a string"));
            char e = text_[p + 1];
            if (e == 'u') {
                auto read_hex = [&](std::size_t at, std::uint32_t& cp) -> Status {
                    if (at + 4 > text_.size())
                        return std::unexpected(error_at(text_.size(), "EOF while parsing a string"));
                    cp = 0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        int h = hex_value(text_[at + k]);
                        if (h < 0) return std::unexpected(error_at(at + k, "invalid escape"));
                        cp = cp * 16 + static_cast<std::uint32_t>(h);
                    }
                    return {};
                };
                std::uint32_t cp = 0;
                if (auto ok = read_hex(p + 2, cp); !ok) return ok;
                p += 6;
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return std::unexpected(error_at(p, "lone leading surrogate in hex escape"));
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate needs a second hex escape right behind it. The pair D83D
                    // DE00 takes 12 bytes of text and decodes to 4.
                    if (p + 1 >= text_.size() || text_[p] != '\\' || text_[p + 1] != 'u') {
                        return std::unexpected(error_at(p, "unexpected end of hex escape"));
                    }
                    std::uint32_t low = 0;
                    if (auto ok = read_hex(p + 2, low); !ok) return ok;
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return std::unexpected(error_at(p, "lone leading surrogate in hex escape"));
                    }
                    p += 6;
                    size += 4;
                } else {
                    size += utf8_size(cp);
                }
                continue;
            }
            // strchr also finds the terminating zero, so a zero byte after the backslash has to be
            // refused separately.
            if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                return std::unexpected(error_at(p + 1, "invalid escape"));
            }
            p += 2;
            size += 1;
            continue;
        }
        if (c < 0x80) {
            ++p;
            ++size;
            continue;
        }
        int n = text::sequence_length(text_, p);
        if (n <= 0) return std::unexpected(error_at(p, "invalid unicode code point"));
        p += static_cast<std::size_t>(n);
        size += static_cast<std::size_t>(n);
    }
    raw_end = p + 1;
    decoded_size = size;
    return {};
}

Result<std::string_view> TextReader::plain_string() {
    // The usual string has no escape: one scan finds its end, and the caller
    // copies it once. A string with an escape is left to read_string.
    const char* const base = text_.data();
    const char* const end = base + text_.size();
    const char* const start = base + pos_ + 1;
    bool wide = false;
    const char* p = detail::find_string_stop(start, end, wide);
    // The error carries no message because the callers drop it and try another way; building a
    // real one would count lines for nothing.
    if (p == end || *p != '"') return std::unexpected(Error{});
    if (wide &&
        !detail::valid_utf8(reinterpret_cast<const unsigned char*>(start), reinterpret_cast<const unsigned char*>(p))) {
        return std::unexpected(Error{});
    }
    pos_ = static_cast<std::size_t>(p - base) + 1;
    return std::string_view(start, static_cast<std::size_t>(p - start));
}

Result<bool> TextReader::read_text(std::string& out) {
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] != '"') return false;
    if (auto plain = plain_string()) {
        out.assign(*plain);
        return true;
    }
    // Each attempt starts at the same quote, since a failed one leaves pos_ alone. A broken string
    // ends up in read_string, whose scan_string gives the message and place; out may then still
    // hold what decode_string wrote.
    if (decode_string(out)) return true;
    if (auto ok = read_string(out); !ok) return std::unexpected(ok.error());
    return true;
}

Result<bool> TextReader::read_text_view(std::string_view& view, std::string& scratch) {
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] != '"') return false;
    if (auto plain = plain_string()) {
        view = *plain;
        return true;
    }
    auto taken = read_text(scratch);
    view = scratch;
    return taken;
}

bool TextReader::decode_string(std::string& out) {
    const char* const base = text_.data();
    const char* const end = base + text_.size();
    auto hex4 = [&](const char* at, std::uint32_t& cp) {
        if (end - at < 4) return false;
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            int h = hex_value(at[k]);
            if (h < 0) return false;
            cp = cp * 16 + static_cast<std::uint32_t>(h);
        }
        return true;
    };
    out.clear();
    const char* p = base + pos_ + 1;
    // Decoding only shortens: the raw text up to the closing quote bounds
    // the result, so one allocation serves the whole string.
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q))));
         ++q) {
        // An even number of backslashes before the quote escape one another and leave it as the
        // closing one; an odd number escape it. In a\"b" the first quote has one and is passed,
        // the second has none, so 4 bytes are reserved.
        const char* b = q;
        while (b > p && b[-1] == '\\') --b;
        if ((q - b) % 2 == 0) {
            out.reserve(static_cast<std::size_t>(q - p));
            break;
        }
    }
    for (;;) {
        bool wide = false;
        const char* stop = detail::find_string_stop(p, end, wide);
        if (stop == end) return false;
        if (wide && !detail::valid_utf8(reinterpret_cast<const unsigned char*>(p),
                                        reinterpret_cast<const unsigned char*>(stop))) {
            return false;
        }
        out.append(p, static_cast<std::size_t>(stop - p));
        if (*stop == '"') {
            pos_ = static_cast<std::size_t>(stop - base) + 1;
            return true;
        }
        if (*stop != '\\' || end - stop < 2) return false;  // a control byte, or the text ends
        p = stop + 2;
        switch (stop[1]) {
        case '"':
        case '\\':
        case '/': out.push_back(stop[1]); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            std::uint32_t cp = 0;
            if (!hex4(p, cp)) return false;
            p += 4;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t low = 0;
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u' || !hex4(p + 2, low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return false;
                p += 6;
                // Each half brings ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(out, cp);
            break;
        }
        default: return false;
        }
    }
}

// A string with escapes is gone over twice: scan_string checks and measures it, then the loop
// decodes. A failure returns before out is touched, with pos_ still on the opening quote.
Status TextReader::read_string(std::string& out) {
    skip_space();
    if (auto plain = plain_string()) {
        out.assign(*plain);
        return {};
    }
    std::size_t raw_end = 0, size = 0;
    if (auto ok = scan_string(raw_end, size); !ok) return ok;
    out.clear();
    std::string_view raw = text_.substr(pos_ + 1, raw_end - pos_ - 2);
    pos_ = raw_end;
    // Every escape is longer than what it decodes to, so equal lengths prove that there is none.
    if (raw.size() == size) {  // no escapes
        out.assign(raw);
        return {};
    }
    out.reserve(size);
    for (std::size_t i = 0; i < raw.size();) {
        // Runs between escapes are copied whole.
        std::size_t escape = raw.find('\\', i);
        if (escape == std::string_view::npos) escape = raw.size();
        out.append(raw.data() + i, escape - i);
        i = escape;
        if (i == raw.size()) break;
        // scan_string has passed this string, so a byte follows each backslash, and the hex digits
        // and surrogate pairs below are complete.
        char e = raw[i + 1];
        i += 2;
        switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            auto hex4 = [&](std::size_t at) {
                std::uint32_t cp = 0;
                for (std::size_t k = 0; k < 4; ++k) cp = cp * 16 + static_cast<std::uint32_t>(hex_value(raw[at + k]));
                return cp;
            };
            std::uint32_t cp = hex4(i);
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t low = hex4(i + 2);
                i += 6;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(out, cp);
            break;
        }
        default: out.push_back(e); break;  // " \ /
        }
    }
    return {};
}

Status TextReader::enter() {
    // Both limits are tested before anything changes. A budget of 128 falls to 1 after 127
    // containers and the next is refused; the test of level_ protects the bit arrays when a caller
    // passes a larger budget.
    if (depth_ <= 1 || level_ >= kMaxLevels) return std::unexpected(error("recursion limit exceeded"));
    --depth_;
    ++pos_;
    ++level_;
    // Marks the new container as having no entry yet; level 65, for instance, is bit 1 of word 1.
    first_[level_ / 64] |= std::uint64_t{1} << (level_ % 64);
    return {};
}

// enter steps over the bracket without looking at it, so the caller must know from peek that an
// object comes next. The same holds for begin_array.
Status TextReader::begin_object() {
    skip_space();
    return enter();
}

Status TextReader::begin_array() {
    skip_space();
    return enter();
}

// key serves as the scratch buffer too: a key with escapes is already decoded into it and view
// points there, so only a view from elsewhere is copied.
Result<bool> TextReader::next_member(std::string& key) {
    std::string_view view;
    auto more = next_key(view, key);
    if (more && *more && view.data() != key.data()) key.assign(view);
    return more;
}

Result<bool> TextReader::next_key_slow(std::string_view& key, std::string& scratch, std::string_view expected) {
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
    std::uint64_t& word = first_[level_ / 64];
    std::uint64_t bit = std::uint64_t{1} << (level_ % 64);
    // The first entry follows the brace with no comma. The bit is cleared whichever way this goes,
    // so the next call asks for a comma or the end.
    if (word & bit) {
        word &= ~bit;
        if (text_[pos_] == '}') {
            ++pos_;
            // Closing gives the level back to the budget, so depth_ limits the containers open at
            // once, not their total number.
            --level_;
            ++depth_;
            return false;
        }
    } else if (text_[pos_] == '}') {
        ++pos_;
        --level_;
        ++depth_;
        return false;
    } else if (text_[pos_] == ',') {
        ++pos_;
        skip_space();
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
        if (text_[pos_] == '}') return std::unexpected(error("trailing comma"));
    } else {
        return std::unexpected(error("expected `,` or `}`"));
    }
    if (text_[pos_] != '"') return std::unexpected(error("key must be a string"));
    // The expected name, when it stands there whole, needs no scan: its
    // bytes are plain, so the key is exactly them.
    if (const std::size_t n = expected.size(); n != 0 && text_.size() - pos_ > n + 1 && text_[pos_ + 1 + n] == '"' &&
                                               detail::same_bytes(text_.data() + pos_ + 1, expected.data(), n)) {
        key = expected;  // the caller knows its own bytes without comparing
        pos_ += n + 2;
    } else if (auto plain = plain_string()) {
        key = *plain;
    } else {
        if (auto ok = read_string(scratch); !ok) return std::unexpected(ok.error());
        key = scratch;
    }
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
    if (text_[pos_] != ':') return std::unexpected(error("expected `:`"));
    ++pos_;
    return true;
}

Result<bool> TextReader::next_element_slow() {
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a list"));
    std::uint64_t& word = first_[level_ / 64];
    std::uint64_t bit = std::uint64_t{1} << (level_ % 64);
    if (word & bit) {
        word &= ~bit;
        if (text_[pos_] == ']') {
            ++pos_;
            --level_;
            ++depth_;
            return false;
        }
        return true;
    }
    if (text_[pos_] == ']') {
        ++pos_;
        --level_;
        ++depth_;
        return false;
    }
    if (text_[pos_] != ',') return std::unexpected(error("expected `,` or `]`"));
    ++pos_;
    skip_space();
    // A text that ends after the comma is not refused here; reading the value that should follow
    // reports it.
    if (pos_ < text_.size() && text_[pos_] == ']') return std::unexpected(error("trailing comma"));
    return true;
}

Status TextReader::skip_value() {
    // The loop ends when level_ is back at base, so the caller's own containers stay open. Inner
    // containers are tracked by bits instead of recursion, and count against the same budget.
    const unsigned base = level_;
    // One bit per level above base: whether that container is an object.
    std::uint64_t objects[4] = {};
    std::string key;
    for (;;) {
        auto kind = peek();
        if (!kind) return std::unexpected(kind.error());
        switch (*kind) {
        case Kind::null: {
            if (auto ok = read_literal("null"); !ok) return ok;
            break;
        }
        case Kind::boolean: {
            if (auto ok = read_bool(); !ok) return std::unexpected(ok.error());
            break;
        }
        case Kind::number: {
            std::size_t end = 0;
            if (auto ok = scan_number(end); !ok) return ok;
            pos_ = end;
            break;
        }
        case Kind::string: {
            std::size_t end = 0, size = 0;
            if (auto ok = scan_string(end, size); !ok) return ok;
            pos_ = end;
            break;
        }
        case Kind::array:
        case Kind::object: {
            if (auto ok = enter(); !ok) return ok;
            std::uint64_t bit = std::uint64_t{1} << (level_ % 64);
            // The bit is written either way, because an earlier container may have left its own at
            // this level: in [{},[]] level 2 is first an object, then an array.
            if (*kind == Kind::object)
                objects[level_ / 64] |= bit;
            else
                objects[level_ / 64] &= ~bit;
            break;
        }
        }
        // Move on to the next value to read, closing finished containers.
        for (;;) {
            // A scalar read at base ends here at once. In {"a":[]} the array closes first, the
            // loop goes round, the object closes, and level_ is at base.
            if (level_ == base) return {};
            bool is_object = (objects[level_ / 64] >> (level_ % 64)) & 1;
            auto more = is_object ? next_member(key) : next_element();
            if (!more) return std::unexpected(more.error());
            if (*more) break;
        }
    }
}

// Without this call, text after the value goes unnoticed: "1 2" reads as 1, and finish refuses it
// at the 2.
Status TextReader::finish() {
    skip_space();
    if (pos_ != text_.size()) return std::unexpected(error("trailing characters"));
    return {};
}

}  // namespace vantor::json
