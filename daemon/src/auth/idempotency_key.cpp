/*
 * Turns a fixed-size seed into a text key, keeping the random draw apart from the encoding.
 */
#include "auth/idempotency_key.h"

#include <sodium.h>

#include "platform/random.h"

namespace vantor {

std::string idempotency_key_from(std::span<const std::uint8_t, kIdempotencySeedBytes> seed) {
    std::string key(sodium_base64_ENCODED_LEN(kIdempotencySeedBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(key.data(), key.size(), seed.data(), seed.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length counts a closing zero: 44 bytes are reserved and 43 kept.
    key.resize(key.find('\0'));
    return key;
}

std::string new_idempotency_key() {
    std::array<std::uint8_t, kIdempotencySeedBytes> seed;
    platform::fill_random(seed);
    return idempotency_key_from(seed);
}

}  // namespace vantor
