/*
 * Finds the boundaries of UTF-8 sequences and builds validation and lossy repair on that one
 * scanner. sequence_length answers with a signed count, positive for a well-formed sequence and
 * negative for bytes to replace. It is never zero, so both loops advance at each step.
 */
#include "text/utf8.h"

#include <cstdint>

namespace vantor::text {

int sequence_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80) return 1;
    int need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // A second byte below 0xA0 would spell a value under U+0800 in three bytes, an overlong
        // form.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    // The count stops before the offending byte: E2 82 41 fails at k = 2 and gives -2, so 0x41 is
    // read again as a character of its own.
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return -k;
        std::uint8_t b = byte(i + k);
        std::uint8_t min = k == 1 ? lo : 0x80;
        std::uint8_t max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return -k;
    }
    return need + 1;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        int n = sequence_length(bytes, i);
        if (n <= 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        int n = sequence_length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append("\xEF\xBF\xBD");
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

}  // namespace vantor::text
