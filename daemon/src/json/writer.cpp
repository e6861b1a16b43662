#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "json/scan.h"
#include "text/utf8.h"

namespace vantor::json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* run = begin;  // the bytes not yet copied start here
    for (const char* p = begin;;) {
        p = detail::find_special(p, end);
        if (p == end) break;
        auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            // Bytes that are not UTF-8 would make the whole text unreadable
            // to its reader (a web view drops it): each bad run becomes U+FFFD.
            const auto i = static_cast<std::size_t>(p - begin);
            int n = text::sequence_length(text, i);
            if (n > 0) {
                p += n;
                continue;
            }
            out.append(run, static_cast<std::size_t>(p - run));
            out.append(kReplacement);
            p += -n;
            run = p;
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        run = ++p;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out.push_back('"');
}

bool write_exact_string(std::string& out, std::string_view text) {
    if (!text::is_valid_utf8(text)) return false;
    write_string(out, text);
    return true;
}

void write_u64(std::string& out, std::uint64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void write_i64(std::string& out, std::int64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void write_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0) {
        out += '0';  // JavaScript writes -0 as 0
        return;
    }
    // The shortest round-trip digits, laid out as JavaScript's Number
    // toString lays them out: plain for 1e-6 <= |x| < 1e21, with an exponent
    // otherwise. to_chars' fixed form won't do: for large values it prints
    // every digit of the exact value (18446744073709551616 where JavaScript
    // writes 18446744073709552000).
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string digits(text.substr(0, e));
    if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // |value| is 0.<digits> times 10^n
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out += '.';
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
}

}  // namespace vantor::json
