#pragma once

// A strict pull reader of JSON text (RFC 8259).
//
// Ours rather than Boost.JSON's basic_parser: the record readers pull one
// value at a time and decide per member whether to read, skip or buffer it,
// which a push parser cannot be asked to do without buffering everything;
// they need the exact text of every number, a position for each error, and
// string contents decoded straight into buffers they own (secrets are decoded
// into buffers that are wiped). Nesting is bounded by a budget that is checked
// before a container is entered, so no input can make anything recurse deeper
// than the budget.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/bytes.h"
#include "json/error.h"

namespace vantor::json {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

// How a number was written.
enum class NumberClass : std::uint8_t {
    unsigned_integer,  // no sign, fraction or exponent; fits 64 bits unsigned
    signed_integer,    // a minus sign, no fraction or exponent; fits 64 bits signed; not "-0"
    negative_zero,     // "-0" exactly
    other,             // a fraction, an exponent, or an integer outside both ranges
};

struct Number {
    std::string_view text;
    NumberClass cls = NumberClass::other;
    std::uint64_t u = 0;  // when unsigned_integer
    std::int64_t i = 0;   // when signed_integer
};

// Classifies a number text that is already known to follow the JSON grammar.
Number classify_number(std::string_view text);

inline constexpr unsigned kDefaultDepth = 128;

class TextReader {
public:
    // `depth` is the nesting budget: the container that would use its last
    // level is refused, so the default admits 127 levels.
    explicit TextReader(std::string_view text, unsigned depth = kDefaultDepth) : text_(text), depth_(depth) {}

    // The kind of the next value; white space before it is skipped.
    Result<Kind> peek();
    // The first byte of the next value, white space skipped; 0 at the end.
    char next_byte() {
        skip_space();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    Status read_null();
    Result<bool> read_bool();
    // The number's text stays a view into the input.
    Result<Number> read_number();
    // The next value when it is a plain unsigned integer of up to 19 digits
    // (true, consumed); false, with nothing consumed, otherwise.
    bool read_plain_unsigned(std::uint64_t& out);
    // Decodes the string into `out` (cleared first). The buffer is sized once
    // for the whole string before decoding, so no partial copy is left behind
    // in memory that was given back.
    Status read_string(std::string& out);
    // The string that comes next into `out` (true), or false with nothing
    // read when the next value is not a string. Not for secrets: a string
    // with escapes is decoded in one pass, and `out` may grow on the way.
    Result<bool> read_text(std::string& out);
    // The same with the string as a view: into the text when it has no
    // escape, else decoded into `scratch`; valid until the next call.
    Result<bool> read_text_view(std::string_view& view, std::string& scratch);

    // Enter a container; then call next_member / next_element until it
    // returns false, reading or skipping each value in between.
    Status begin_object();
    // The next member's key (decoded) with its colon consumed, or false at
    // the closing brace.
    Result<bool> next_member(std::string& key);
    // The same, with the key as a view into the text when it has no escape,
    // else decoded into `scratch`; valid until the next call. `expected`, a
    // name of plain bytes that usually comes next, is found where it stands.
    Result<bool> next_key(std::string_view& key, std::string& scratch, std::string_view expected = {}) {
        // The usual member of compact text: its comma (none before the
        // first), the expected name quoted, the colon.
        const std::uint64_t bit = std::uint64_t{1} << (level_ % 64);
        std::uint64_t& first = first_[level_ / 64];
        const std::size_t lead = (first & bit) != 0 ? 0 : 1;
        const std::size_t n = expected.size();
        if (n != 0 && text_.size() - pos_ >= lead + n + 3) {
            const char* p = text_.data() + pos_;
            if ((lead == 0 || p[0] == ',') && p[lead] == '"' && p[lead + 1 + n] == '"' && p[lead + 2 + n] == ':' &&
                detail::same_bytes(p + lead + 1, expected.data(), n)) {
                first &= ~bit;
                pos_ += lead + n + 3;
                key = expected;  // the caller knows its own bytes without comparing
                return true;
            }
        }
        return next_key_slow(key, scratch, expected);
    }
    Status begin_array();
    Result<bool> next_element() {
        // The usual element of compact text: the first (no comma before
        // it) or one after a comma, either way a value's first byte next.
        if (const std::size_t left = text_.size() - pos_; left != 0) {
            const std::uint64_t bit = std::uint64_t{1} << (level_ % 64);
            std::uint64_t& first = first_[level_ / 64];
            const char* p = text_.data() + pos_;
            if ((first & bit) != 0) {
                if (starts_value(p[0])) {
                    first &= ~bit;
                    return true;
                }
            } else if (p[0] == ',' && left >= 2 && starts_value(p[1])) {
                ++pos_;
                return true;
            }
        }
        return next_element_slow();
    }

    // Reads over one whole value.
    Status skip_value();
    // Only white space may follow.
    Status finish();

    // An error at the current place.
    Error error(std::string message) const;
    std::size_t offset() const { return pos_; }
    std::string_view text() const { return text_; }

private:
    void skip_space() {
        // Requests and answers are written compact: most values follow no space.
        if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
        skip_space_slow();
    }
    void skip_space_slow();
    Result<bool> next_key_slow(std::string_view& key, std::string& scratch, std::string_view expected);
    Result<bool> next_element_slow();
    // Whether a byte may begin a value (or is one that the value's reading
    // refuses): neither white space, a separator nor a closing bracket.
    static bool starts_value(char c) { return static_cast<unsigned char>(c) > ' ' && c != ']' && c != ','; }
    // The string at pos_ when it holds no escape (its text), advancing past
    // it; an error (without message) leaves pos_ where it was.
    Result<std::string_view> plain_string();
    // The string at pos_ decoded into `out` in one pass: true, or false with
    // pos_ unmoved when it breaks a rule (read_string then tells which).
    bool decode_string(std::string& out);
    Status enter();
    Status read_literal(std::string_view word);
    Status scan_number(std::size_t& end);
    Status scan_string(std::size_t& raw_end, std::size_t& decoded_size);
    Error error_at(std::size_t pos, std::string message) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    unsigned depth_;
    // One bit per open container: whether its first entry is still to come.
    std::uint64_t first_[4] = {};
    unsigned level_ = 0;
    bool integer_ = true;  // whether the last number scanned had no fraction or exponent
};

}  // namespace vantor::json
