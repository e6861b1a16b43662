#pragma once

#include <string>
#include <string_view>

namespace vantor::text {

// The bytes as UTF-8 text: every ill-formed sequence (each maximal invalid
// subpart) becomes U+FFFD; well-formed text comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace vantor::text
