#pragma once

// The scan that JSON strings are read and written with: the first byte that
// does not stand for itself inside a string.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json/bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantor::json::detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each byte of `w` that is zero; exact for the lowest such
// byte, which is all that is asked of it.
constexpr std::uint64_t zero_bytes(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// The first byte in [p, end) that is the quote, the backslash, a control
// byte, or the start of a multi-byte sequence; `end` when there is none.
inline const char* find_special(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: signed compares, so bytes from 0x80 up count
    // as below 0x20 too.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmplt_epi8(v, space));
        if (int mask = _mm_movemask_epi8(hit); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::uint64_t found = (w & kHighs) | zero_bytes(w ^ (kOnes * '"')) | zero_bytes(w ^ (kOnes * '\\')) |
                              ((w - kOnes * 0x20) & ~w & kHighs);
        if (found != 0) return p + (std::countr_zero(found) >> 3);
        p += 8;
    }
    while (p < end) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
        ++p;
    }
    return end;
}

// The first quote, backslash or control byte in [p, end); `end` when there
// is none. Bytes from 0x80 up pass, and `wide` is set when one was passed
// over (or may have been: it is a hint to validate, never a verdict).
inline const char* find_string_stop(const char* p, const char* end, bool& wide) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1F);
    __m128i high = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned v <= 0x1F: its minimum with 0x1F is itself.
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmpeq_epi8(_mm_min_epu8(v, control_max), v));
        high = _mm_or_si128(high, v);
        if (int mask = _mm_movemask_epi8(hit); mask != 0) {
            wide = wide || _mm_movemask_epi8(high) != 0;
            return p + std::countr_zero(static_cast<unsigned>(mask));
        }
        p += 16;
    }
    wide = wide || _mm_movemask_epi8(high) != 0;
#endif
    while (p < end) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
        if (c >= 0x80) wide = true;
        ++p;
    }
    return end;
}

// Whether [p, end) is well-formed UTF-8 (no overlongs, surrogates or code
// points past U+10FFFF); ASCII runs go eight bytes at a time.
inline bool valid_utf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & kHighs) == 0) {
                p += 8;
                continue;
            }
        }
        unsigned char b0 = *p;
        if (b0 < 0x80) {
            ++p;
            continue;
        }
        int need;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (end - p <= need) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k <= need; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF) return false;
        }
        p += need + 1;
    }
    return true;
}

}  // namespace vantor::json::detail
