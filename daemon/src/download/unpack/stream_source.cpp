/*
 * Two readers follow the same growing file independently: read() hands out bytes as the download
 * writes them, while a background thread hashes the file from byte 0 at its own offset. Both wait
 * on the shared extent and keep to the first non-zero generation they see, so an emptied file ends
 * both. finish() joins the thread before it reads the digest, which is why the digest needs no
 * lock.
 */
#include "download/unpack/stream_source.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "download/written_extent.h"

namespace vantor::unpack {

using library::Problem;

// The thread starts in the last initialiser, and hasher_ is the last member declared, so all it
// uses is already built. The digest starts as an error and stays one unless the whole file is
// hashed.
GrowingFileSource::GrowingFileSource(std::shared_ptr<download::WrittenExtent> extent, const std::atomic<bool>& stop,
                                     std::chrono::milliseconds poll)
    : extent_(std::move(extent)),
      stop_(stop),
      poll_(poll),
      digest_(std::unexpected(Problem::storage_unavailable)),
      hasher_([this] { hash_file(); }) {}

GrowingFileSource::~GrowingFileSource() {
    abandoned_ = true;
    if (hasher_.joinable()) hasher_.join();
}

void GrowingFileSource::hash_file() {
    download::Sha256 sha;
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t hashed = 0;
    unsigned generation = 0;
    for (;;) {
        if (stop_.load()) {
            digest_ = std::unexpected(Problem::cancelled);
            return;
        }
        if (abandoned_.load()) return;
        const auto view = extent_->wait_beyond(hashed, generation, poll_);
        if (generation == 0 && view.generation != 0) generation = view.generation;
        if (view.generation != generation) return;  // emptied: the digest no longer holds
        // Unhashed bytes are looked for before the end, so those written just before the download
        // ended are still digested.
        if (view.mark > hashed) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), view.mark - hashed));
            ssize_t n;
            do {
                n = ::pread(view.fd, buffer.data(), want, static_cast<off_t>(hashed));
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return;
            sha.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
            hashed += static_cast<std::uint64_t>(n);
            continue;
        }
        if (view.ended) {
            if (view.complete) digest_ = download::FileDigest{sha.finish_hex(), hashed};
            return;
        }
    }
}

std::expected<std::size_t, Problem> GrowingFileSource::read(std::span<std::byte> out) {
    if (failed_) return std::unexpected(Problem::storage_unavailable);
    // This 0 does not mean the end, unlike the one below.
    if (out.empty()) return 0;
    download::WrittenExtent::View view;
    for (;;) {
        if (stop_.load()) return std::unexpected(Problem::cancelled);
        view = extent_->wait_beyond(position_, generation_, poll_);
        if (generation_ == 0 && view.generation != 0) generation_ = view.generation;
        if (view.generation != generation_) break;  // emptied: what was read is gone
        if (view.mark > position_) break;
        if (view.ended) {
            if (view.complete) return 0;
            break;
        }
    }
    if (view.generation != generation_ || view.mark <= position_) {
        failed_ = true;
        return std::unexpected(Problem::storage_unavailable);
    }
    // With position_ at 1000, the mark at 5000 and room for 8192 bytes, 4000 are asked for:
    // nothing past the mark is read.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), view.mark - position_));
    ssize_t n;
    do {
        n = ::pread(view.fd, out.data(), want, static_cast<off_t>(position_));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        failed_ = true;
        return std::unexpected(Problem::storage_unavailable);
    }
    position_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

void GrowingFileSource::rewind_to(std::uint64_t position) {
    // A position ahead is ignored. The hashing thread has its own offset, so bytes read again are
    // not hashed twice.
    if (position < position_) position_ = position;
}

std::expected<download::FileDigest, Problem> GrowingFileSource::finish() {
    // A later call finds nothing to join and gives the same digest.
    if (hasher_.joinable()) hasher_.join();
    if (stop_.load()) return std::unexpected(Problem::cancelled);
    return digest_;
}

}  // namespace vantor::unpack
