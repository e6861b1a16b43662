/*
 * Keeps an OpenSSL digest context behind a movable object and hashes files through it block by
 * block. update takes the bytes in order, and finish_hex ends one digest and readies the object
 * for the next. hash_file returns a digest only on reaching the end of the file, not a partial
 * one.
 */
#include "download/hash.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vantor::download {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // Only allocation can fail here, and then nothing else would work.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) std::abort();
}
// Defined here because unique_ptr needs the complete Context to delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest, &length);
    EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xAF becomes "af".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::expected<FileDigest, Problem> hash_file(int fd, std::uint64_t limit, const StopFlag& stop) {
    Sha256 sha;
    std::vector<std::uint8_t> buffer(65'536);
    std::uint64_t count = 0;
    while (true) {
        if (stop.load(std::memory_order_relaxed)) return std::unexpected(Problem::cancelled);
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // An interrupted read is retried by way of the stop check.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Problem::storage_unavailable);
        if (n == 0) return FileDigest{sha.finish_hex(), count};
        count += static_cast<std::uint64_t>(n);
        // Exactly `limit` bytes still pass. With a limit of 100,000, a second full block makes
        // 131,072 and fails before being hashed.
        if (count > limit) return std::unexpected(Problem::integrity_failed);
        sha.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
    }
}

}  // namespace vantor::download
