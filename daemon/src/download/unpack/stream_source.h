#pragma once

// An archive read while it downloads: a byte source over the partial file
// that gives only what the download has written and waits for more, ending
// with the download. It digests every byte it passes, once, so that what
// was unpacked from it can be matched with the archive's digest.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "download/hash.h"
#include "download/unpack/byte_source.h"

namespace vantor::download {
class WrittenExtent;
}

namespace vantor::unpack {

class GrowingFileSource final : public ByteSource {
public:
    // `stop` is read at every wait; it must outlive the source.
    GrowingFileSource(std::shared_ptr<download::WrittenExtent> extent, const std::atomic<bool>& stop,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(100));
    ~GrowingFileSource() override;

    // cancelled once the stop is raised; storage_unavailable when the
    // download failed, emptied its file or ended before the bytes came, or
    // a read failed (the source then stays failed).
    std::expected<std::size_t, library::Problem> read(std::span<std::byte> out) override;

    std::uint64_t position() const { return position_; }
    // Goes back to a position already read (bytes a decoder took beyond
    // its stream's end).
    void rewind_to(std::uint64_t position);

    // Waits for the download's end: the digest of every byte of the file
    // and their count.
    std::expected<download::FileDigest, library::Problem> finish();

private:
    // The digest as the file grows, from byte 0 to the download's end.
    void hash_file();

    std::shared_ptr<download::WrittenExtent> extent_;
    const std::atomic<bool>& stop_;
    std::chrono::milliseconds poll_;
    unsigned generation_ = 0;
    std::uint64_t position_ = 0;
    bool failed_ = false;

    std::atomic<bool> abandoned_{false};
    std::expected<download::FileDigest, library::Problem> digest_;
    std::thread hasher_;
};

}  // namespace vantor::unpack
