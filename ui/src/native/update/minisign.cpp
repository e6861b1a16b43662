/*
 * Parses minisign keys and signatures and checks a package against them with libsodium. Parsing
 * fixes the sizes and algorithm letters, so the checks work on plain fixed-size arrays. A check
 * compares the key ids, verifies the signature over the package or its hash, then the one over the
 * trusted comment, and last looks for the wanted version in that comment. verify takes the package
 * whole, while Verification takes it in pieces through update and decides in finish; both end in
 * check_signature.
 */
#include "native/update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace vantor::ui::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // Every four characters give at most three bytes, and the extra three leave room for an
    // incomplete last group: the 56 characters of a key line get 45 bytes for the 42 they hold.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character without failing, so the
    // end has to be compared too: a trailing newline makes the whole text invalid.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Splits off one line; a line ends at "\n" (a "\r" before it is dropped).
std::optional<std::string_view> next_line(std::string_view& text) {
    // Nothing means the text is used up; a blank line still comes back as an empty view. "a\n"
    // gives "a" and then nothing.
    if (text.empty()) return std::nullopt;
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

bool sodium_ready() {
    // Initialised once, even with several threads calling. sodium_init gives 1 when the library
    // was already set up, which counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key_file(std::string_view text) {
    auto line = next_line(text);
    if (line && line->starts_with(kUntrusted)) line = next_line(text);
    if (!line) return std::unexpected("the public key is empty");
    auto bytes = from_base64(*line);
    // 42 bytes: two algorithm letters, the 8-byte key id from offset 2 and the 32-byte key from
    // offset 10.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected("the public key is not a minisign key");
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64) {
    // Two layers of Base64: this one gives the file's text, whose key line is Base64 again.
    auto file = from_base64(base64);
    if (!file) return std::unexpected("the public key is not Base64");
    return parse_public_key_file({reinterpret_cast<const char*>(file->data()), file->size()});
}

std::expected<SignatureFile, std::string> parse_signature_file(std::string_view text) {
    auto untrusted = next_line(text);
    auto signature_line = next_line(text);
    auto trusted = next_line(text);
    auto global_line = next_line(text);
    // A missing line shows up here as an empty optional, since the four reads above go on past the
    // end of the text. Lines after the fourth are not looked at.
    if (!untrusted || !untrusted->starts_with(kUntrusted) || !signature_line || !trusted ||
        !trusted->starts_with(kTrusted) || !global_line)
        return std::unexpected("the signature file is incomplete");
    auto signature = from_base64(*signature_line);
    // 74 bytes: two letters, the 8-byte key id and the 64-byte signature. The second letter
    // decides below whether the package or its hash was signed.
    if (!signature || signature->size() != 74 || (*signature)[0] != 'E' ||
        ((*signature)[1] != 'd' && (*signature)[1] != 'D'))
        return std::unexpected("the signature is not a minisign signature");
    auto global = from_base64(*global_line);
    if (!global || global->size() != 64) return std::unexpected("the trusted comment's signature is malformed");
    SignatureFile out;
    out.prehashed = (*signature)[1] == 'D';
    std::memcpy(out.key_id.data(), signature->data() + 2, 8);
    std::memcpy(out.signature.data(), signature->data() + 10, 64);
    out.trusted_comment = std::string(trusted->substr(kTrusted.size()));
    std::memcpy(out.global_signature.data(), global->data(), 64);
    return out;
}

std::expected<SignatureFile, std::string> parse_signature(std::string_view base64) {
    auto file = from_base64(base64);
    if (!file) return std::unexpected("the signature is not Base64");
    return parse_signature_file({reinterpret_cast<const char*>(file->data()), file->size()});
}

namespace {

// The trusted comment's signature, then the version it names.
std::expected<void, std::string> check_comment(const PublicKey& key, const SignatureFile& signature,
                                               std::optional<std::string_view> signed_version) {
    // The second signature covers the 64 signature bytes followed by the comment, which ties the
    // two together: a comment taken from another package's signature file does not verify here.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
        0)
        return std::unexpected("the trusted comment's signature does not verify");
    if (!signed_version) return {};
    // Compared with whole fields: for 1.2.0, the comment "file:a version:1.2.0" matches at its
    // second field, while "version:1.2.01" does not match.
    const std::string wanted = "version:" + std::string(*signed_version);
    std::string_view comment = signature.trusted_comment;
    while (!comment.empty()) {
        auto end = comment.find_first_of("\t ");
        if (comment.substr(0, end) == wanted) return {};
        comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
    }
    return std::unexpected("the signature was not made for version " + std::string(*signed_version));
}

// The signature over the package's bytes, or over their prehash.
std::expected<void, std::string> check_signature(const PublicKey& key, const SignatureFile& signature,
                                                 std::span<const std::uint8_t> message,
                                                 std::optional<std::string_view> signed_version) {
    // The package goes first; its comment is only read for a version once both signatures hold.
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return std::unexpected("the package's signature does not verify");
    return check_comment(key, signature, signed_version);
}

// The header keeps the state as raw aligned bytes, so it does not need sodium.h; the constructor
// asserts that they are enough.
crypto_generichash_state* hash_state(std::array<std::uint8_t, 384>& bytes) {
    return reinterpret_cast<crypto_generichash_state*>(bytes.data());
}

}  // namespace

// Keeps references, so the key and the signature must outlive this object. A wrong key id or a
// library that did not start is reported by finish, not here.
Verification::Verification(const PublicKey& key, const SignatureFile& signature) : key_(key), signature_(signature) {
    static_assert(sizeof(crypto_generichash_state) <= sizeof(hash_state_));
    if (sodium_ready() && signature.prehashed)
        crypto_generichash_init(hash_state(hash_state_), nullptr, 0, crypto_generichash_BYTES_MAX);
}

Verification::~Verification() = default;

// Pieces must come in the package's order; where they are cut makes no difference.
void Verification::update(std::span<const std::uint8_t> bytes) {
    if (signature_.prehashed) {
        crypto_generichash_update(hash_state(hash_state_), bytes.data(), bytes.size());
    } else {
        legacy_bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

// To be called once, after the last piece, because taking the digest ends the hash state.
std::expected<void, std::string> Verification::finish(std::optional<std::string_view> signed_version) {
    if (!sodium_ready()) return std::unexpected("the signature library did not start");
    // The id is only a label that gives a clearer error; the proof is the signature check that
    // follows.
    if (key_.key_id != signature_.key_id) return std::unexpected("the package was signed with another key");
    if (!signature_.prehashed)
        return check_signature(key_, signature_,
                               {reinterpret_cast<const std::uint8_t*>(legacy_bytes_.data()), legacy_bytes_.size()},
                               signed_version);
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(hash_state(hash_state_), digest.data(), digest.size());
    return check_signature(key_, signature_, digest, signed_version);
}

std::expected<void, std::string> verify(const PublicKey& key, const SignatureFile& signature,
                                        std::span<const std::uint8_t> bytes,
                                        std::optional<std::string_view> signed_version) {
    if (!sodium_ready()) return std::unexpected("the signature library did not start");
    if (key.key_id != signature.key_id) return std::unexpected("the package was signed with another key");
    if (!signature.prehashed) return check_signature(key, signature, bytes, signed_version);  // in place, no copy
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    // No key and the full output length, as in Verification, so both ways give the same digest for
    // the same bytes.
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    return check_signature(key, signature, digest, signed_version);
}

}  // namespace vantor::ui::update
