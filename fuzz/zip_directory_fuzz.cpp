// The ZIP reader on any bytes: the end records, every central record, each
// entry's local header and its content decoded and checked (stored, deflate,
// deflate64), and the unpacked size. Whatever the bytes, the answers are
// values: a refusal is archive_rejected, never anything else.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "download/unpack/zip_unpack.h"

namespace {

using namespace vantor::unpack;
using vantor::library::Problem;

// Aborting, rather than returning, is what makes the fuzzer keep the input as a failure.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "zip_directory_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryRandomAccess archive(std::as_bytes(std::span(data, size)));
    // Taken before the walk and held until the end, where it is compared with the sum the walk
    // builds up entry by entry.
    auto total = zip_unpacked_size(archive);
    auto end = read_zip_end(archive);
    if (!end) {
        check(end.error() == Problem::archive_rejected, "an end record refused other than archive_rejected");
        check(!total, "an unpacked size without an end record");
        return 0;
    }
    ZipDirectoryCursor cursor(archive, *end);
    ZipEntry entry;
    std::vector<std::byte> buffer(65536);
    std::uint64_t declared = 0;
    bool sizes_known = true;
    for (int n = 0; n < 2000; ++n) {
        auto more = cursor.next(entry);
        if (!more) {
            check(more.error() == Problem::archive_rejected, "a central record refused other than archive_rejected");
            return 0;
        }
        if (!*more) break;
        // Once one entry leaves its sizes to a descriptor this stays false, and from then on a
        // total for the archive counts as a failure.
        sizes_known = sizes_known && !entry.sizes_in_descriptor();
        declared += entry.uncompressed_size;
        auto content = open_zip_entry(archive, *end, entry);
        if (!content) {
            check(content.error() == Problem::archive_rejected, "an entry refused other than archive_rejected");
            // A refused entry does not end the walk: its declared size is already in the sum, and
            // the next central record is still read.
            continue;
        }
        std::uint64_t read = 0;
        for (;;) {
            auto got = (*content)->read(buffer);
            if (!got) {
                check(got.error() == Problem::archive_rejected, "content refused other than archive_rejected");
                break;
            }
            // Zero means the end of the content, so only here must the count match exactly. With 5
            // bytes declared, a read of 3 and then 0 aborts here, while a read of 6 aborts at the
            // check below without waiting for the end.
            if (*got == 0) {
                check(read == entry.uncompressed_size, "content accepted at a size other than declared");
                break;
            }
            read += *got;
            check(read <= entry.uncompressed_size, "content past its declared size");
        }
    }
    // A missing total is accepted even when every entry was read; only a total that was given has
    // to match.
    if (total) check(sizes_known && *total == declared, "an unpacked size other than the entries' sum");
    return 0;
}
