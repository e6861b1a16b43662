#pragma once

// SHA-256 through OpenSSL's EVP (the CPU's SHA instructions where there
// are any), fed as bytes are written or read, and the digest of a whole
// file. Blocking; for the blocking pool.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "library/records.h"

namespace vantor::download {

using library::Problem;

// Raised (true) to stop blocking work between blocks.
using StopFlag = std::atomic<bool>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    // 64 lower-case hexadecimal digits; the computation starts afresh.
    std::string finish_hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

struct FileDigest {
    std::string hex;
    std::uint64_t bytes = 0;
};

// Reads the file from its current position to its end in 64 KiB blocks:
// the digest and the count; integrity_failed past `limit` bytes,
// storage_unavailable for a failed read, cancelled once `stop` is raised.
// Borrows the descriptor.
std::expected<FileDigest, Problem> hash_file(int fd, std::uint64_t limit, const StopFlag& stop);

}  // namespace vantor::download
