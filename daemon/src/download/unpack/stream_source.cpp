#include "download/unpack/stream_source.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "download/written_extent.h"

namespace vantor::unpack {

using library::Problem;

GrowingFileSource::GrowingFileSource(std::shared_ptr<download::WrittenExtent> extent, const std::atomic<bool>& stop,
                                     std::chrono::milliseconds poll)
    : extent_(std::move(extent)), stop_(stop), poll_(poll) {}

GrowingFileSource::~GrowingFileSource() = default;

std::expected<std::size_t, Problem> GrowingFileSource::read(std::span<std::byte> out) {
    if (failed_) return std::unexpected(Problem::storage_unavailable);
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
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), view.mark - position_));
    ssize_t n;
    do {
        n = ::pread(view.fd, out.data(), want, static_cast<off_t>(position_));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        failed_ = true;
        return std::unexpected(Problem::storage_unavailable);
    }
    const auto got = static_cast<std::uint64_t>(n);
    // Bytes read again after a rewind were digested the first time.
    if (position_ + got > hashed_) {
        const auto skip = static_cast<std::size_t>(hashed_ - position_);
        sha_.update(
            std::span(reinterpret_cast<const std::uint8_t*>(out.data()) + skip, static_cast<std::size_t>(n) - skip));
        hashed_ = position_ + got;
    }
    position_ += got;
    return static_cast<std::size_t>(n);
}

void GrowingFileSource::rewind_to(std::uint64_t position) {
    if (position < position_) position_ = position;
}

std::expected<download::FileDigest, Problem> GrowingFileSource::finish() {
    position_ = hashed_;
    std::vector<std::byte> buffer(1 << 16);
    for (;;) {
        auto got = read(buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
    }
    return download::FileDigest{sha_.finish_hex(), hashed_};
}

}  // namespace vantor::unpack
