#pragma once

// Bytes in padded standard Base64, for what tests hand the stand-in as text
// (compiled test games among a release's files). Links libsodium.

#include <sodium.h>

#include <cstring>
#include <string>
#include <string_view>

namespace vantor::testing {

inline std::string base64(std::string_view bytes) {
    constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      kVariant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace vantor::testing
