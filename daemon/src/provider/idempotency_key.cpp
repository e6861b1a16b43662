#include "provider/idempotency_key.h"

#include <fmt/format.h>
#include <sodium.h>

#include "platform/random.h"

namespace vantor {

std::string idempotency_key_from(std::span<const std::uint8_t, kIdempotencySeedBytes> seed) {
    std::string key(sodium_base64_ENCODED_LEN(kIdempotencySeedBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(key.data(), key.size(), seed.data(), seed.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    key.resize(key.find('\0'));
    return key;
}

std::string new_idempotency_key() {
    std::array<std::uint8_t, kIdempotencySeedBytes> seed;
    platform::fill_random(seed);
    return idempotency_key_from(seed);
}

std::string uuid_key_from(std::span<const std::uint8_t, kIdempotencySeedBytes> seed) {
    const std::string text = idempotency_key_from(seed);
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x40);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    const auto* d = digest.data();
    return fmt::format(
        "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", d[0],
        d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
}

std::string new_uuid_key() {
    std::array<std::uint8_t, kIdempotencySeedBytes> seed;
    platform::fill_random(seed);
    return uuid_key_from(seed);
}

}  // namespace vantor
