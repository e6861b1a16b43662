#include "json/writer.h"

#include <charconv>
#include <cmath>

namespace vantor::json {

void write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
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
    out.append(text.substr(run));
    out.push_back('"');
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
    // JavaScript uses plain digits for exponents from -7 to 20 and the
    // shortest round-trip digits either way.
    char buffer[64];
    double magnitude = std::fabs(value);
    auto format = magnitude >= 1e-7 && magnitude < 1e21 ? std::chars_format::fixed : std::chars_format::scientific;
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (format == std::chars_format::scientific) {
        // "1e+21" stays as is; "1e-07" becomes "1e-7".
        auto e = text.find('e');
        std::string mantissa(text.substr(0, e));
        char sign = text[e + 1];
        std::string_view digits = text.substr(e + 2);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        out += mantissa;
        out += 'e';
        out += sign;
        out += digits;
        return;
    }
    out.append(text);
}

}  // namespace vantor::json
