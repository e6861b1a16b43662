#pragma once

// Minisign signatures over update packages. The feed and the build carry the
// key file and the signature file each as one Base64 text.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantor::ui::update {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct SignatureFile {
    bool prehashed = false;  // "ED": over the BLAKE2b-512 of the file; "Ed": over the file
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// A key file's text ("untrusted comment: ..." then the key line), or just
// its key line.
std::expected<PublicKey, std::string> parse_public_key_file(std::string_view text);
// The same, given as the Base64 of the key file.
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64);

// A signature file's four lines.
std::expected<SignatureFile, std::string> parse_signature_file(std::string_view text);
// The same, given as the Base64 of the signature file.
std::expected<SignatureFile, std::string> parse_signature(std::string_view base64);

// Checks the key id, the signature over the bytes and the one over the
// trusted comment; given a version, the trusted comment must hold
// "version:" + it as one of its tab- or space-separated fields.
std::expected<void, std::string> verify(const PublicKey& key, const SignatureFile& signature,
                                        std::span<const std::uint8_t> bytes,
                                        std::optional<std::string_view> signed_version = std::nullopt);

// The same, fed piece by piece as the package arrives: a prehashed
// signature needs one pass and no copy; a legacy one keeps the bytes.
class Verification {
public:
    Verification(const PublicKey& key, const SignatureFile& signature);
    ~Verification();
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;
    void update(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> finish(std::optional<std::string_view> signed_version = std::nullopt);

private:
    const PublicKey& key_;
    const SignatureFile& signature_;
    alignas(64) std::array<std::uint8_t, 384> hash_state_{};  // crypto_generichash_state
    std::string legacy_bytes_;
};

}  // namespace vantor::ui::update
