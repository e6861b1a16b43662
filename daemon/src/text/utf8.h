#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::text {

// The bytes as UTF-8 text: every ill-formed sequence (each maximal invalid
// subpart) becomes U+FFFD; well-formed text comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed sequence starting at `i` (i < s.size()), or of
// the maximal invalid subpart there (negated), following the Unicode table
// of well-formed byte sequences.
int sequence_length(std::string_view s, std::size_t i);

}  // namespace vantor::text
