#include "download/unpack/tar_unpack.h"

#include <optional>
#include <vector>

#include "download/tar.h"
#include "download/unpack/deflate_source.h"
#include "paths/paths.h"
#include "text/utf8.h"

namespace vantor::unpack {

namespace {

using library::Problem;
namespace tar = download::tar;

std::unexpected<Problem> rejected() { return std::unexpected(Problem::archive_rejected); }

// Content that no entry writes (of folders and links, and the stream after
// the end blocks, where tar pads to its record size) is read only to be
// passed over; this bounds that work by itself.
constexpr std::uint64_t kPassOverLimit = Limits{}.max_bytes;

std::span<std::uint8_t> as_octets(std::span<std::byte> bytes) {
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

// The tar reader's source over a byte source. The source's own problem is
// kept, so that a failed read of the file stays storage_unavailable while
// a damaged stream is archive_rejected.
class TarInput {
public:
    explicit TarInput(ByteSource& source) : source_(source) {}

    tar::Source reader_source() {
        return [this](std::span<std::uint8_t> out) -> std::expected<std::size_t, tar::Error> {
            auto got = source_.read(std::as_writable_bytes(out));
            if (got) return *got;
            failure_ = got.error();
            return std::unexpected(tar::Error{tar::Error::Kind::source});
        };
    }
    Problem problem_of(const tar::Error& error) const {
        return error.kind == tar::Error::Kind::source && failure_ ? *failure_ : Problem::archive_rejected;
    }
    ByteSource& source() { return source_; }

private:
    ByteSource& source_;
    std::optional<Problem> failure_;
};

// The current entry's content.
class EntryContent final : public ByteSource {
public:
    EntryContent(tar::Reader& reader, const TarInput& input) : reader_(reader), input_(input) {}
    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        auto got = reader_.read(as_octets(out));
        if (!got) return std::unexpected(input_.problem_of(got.error()));
        return *got;
    }

private:
    tar::Reader& reader_;
    const TarInput& input_;
};

class TarUnpacker {
public:
    TarUnpacker(ByteSource& source, TreeWriter& writer)
        : input_(source), reader_(input_.reader_source()), writer_(writer) {}

    std::expected<void, Problem> run() {
        for (;;) {
            if (auto r = writer_.check_stop(); !r) return r;
            auto next = reader_.next();
            if (!next) return std::unexpected(input_.problem_of(next.error()));
            if (!*next) break;
            if (auto r = entry(**next); !r) return r;
        }
        // Past the end blocks: the rest of the stream, to its end.
        if (auto r = pass_over(input_.source(), true); !r) return r;
        return writer_.finish();
    }

private:
    std::expected<void, Problem> entry(const tar::Entry& entry) {
        // The name must be text before any rule looks at it, skipped or not.
        if (!text::is_valid_utf8(entry.path)) return rejected();
        auto path = paths::normalize_archive_entry(entry.path);
        if (!path) return std::unexpected(path.error());
        EntryContent content(reader_, input_);
        if (!*path) {
            if (auto r = writer_.skipped(entry.size); !r) return r;
            // Already counted by its declared size.
            return pass_over(content, false);
        }
        const auto components = path_components(**path);
        switch (entry.type) {
        case tar::EntryType::file: return writer_.file(components, content);
        case tar::EntryType::directory:
            if (auto r = writer_.directory(components); !r) return r;
            return pass_over(content, true);
        case tar::EntryType::symlink:
            if (auto r = writer_.link(entry.link); !r) return r;
            return pass_over(content, true);
        case tar::EntryType::hardlink:
        case tar::EntryType::other: break;
        }
        return rejected();
    }

    // Reads `source` to its end in blocks, the stop seen before each;
    // `count`: the bytes go against the bound on passed-over content.
    std::expected<void, Problem> pass_over(ByteSource& source, bool count) {
        if (block_.empty()) block_.resize(copy_block_size);
        for (;;) {
            if (auto r = writer_.check_stop(); !r) return r;
            auto got = source.read(block_);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) return {};
            if (!count) continue;
            if (*got > kPassOverLimit - passed_over_) return rejected();
            passed_over_ += *got;
        }
    }

    TarInput input_;
    tar::Reader reader_;
    TreeWriter& writer_;
    std::uint64_t passed_over_ = 0;
    std::vector<std::byte> block_;
};

}  // namespace

std::expected<void, Problem> unpack_tar(ByteSource& tar, TreeWriter& writer) { return TarUnpacker(tar, writer).run(); }

std::expected<void, Problem> unpack_tar_gz(ByteSource& compressed, TreeWriter& writer) {
    DeflateSource gzip(compressed, DeflateSource::Format::gzip);
    return unpack_tar(gzip, writer);
}

std::expected<void, Problem> unpack_tar_gz_file(const std::filesystem::path& archive_path, int root_fd, StopCheck stop,
                                                const Limits& limits) {
    platform::UniqueFd fd;
    std::uint64_t size = 0;
    if (!open_archive(archive_path, fd, size)) return std::unexpected(Problem::storage_unavailable);
    FileSource file(fd.get());
    TreeWriter writer(root_fd, std::move(stop), limits);
    return unpack_tar_gz(file, writer);
}

}  // namespace vantor::unpack
