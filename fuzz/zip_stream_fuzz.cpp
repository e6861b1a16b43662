// A ZIP read from its local headers as it downloads, on any bytes: the
// reader must end in a value, and whenever the central directory of the
// same bytes agrees with what it unpacked, the ordinary unpack from the
// central directory must succeed with the same tree. Folders are made in
// /dev/shm where there is one.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "download/unpack/copy.h"
#include "download/unpack/stream_zip.h"
#include "download/unpack/zip_unpack.h"
#include "download/written_extent.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor::unpack;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "zip_stream_fuzz: %s\n", what);
    std::abort();
}

// Made on the first call and shared by all later inputs of the process. mkdtemp overwrites the six
// X's inside the name itself, so the path is built from it only after that call.
const fs::path& scratch() {
    static const fs::path path = [] {
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string name = base + "/zip-stream-fuzz-XXXXXX";
        check(::mkdtemp(name.data()) != nullptr, "no scratch folder");
        std::atexit([] { fs::remove_all(scratch()); });
        return fs::path(name);
    }();
    return path;
}

// Maps each relative path to its file's bytes, or to a marker for a folder, so empty folders count
// too. A folder a holding a file b with the text hi gives a = <dir> and a/b = hi. The map sorts by
// path, so the order in which the file system lists entries does not matter.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string content = "<dir>";
        if (!it->is_directory()) {
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            content = s.str();
        }
        tree[fs::relative(it->path(), root).string()] = content;
    }
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = ::memfd_create("zip", MFD_CLOEXEC);
    check(fd >= 0, "no memory file");
    std::size_t done = 0;
    // A write may take only part of the bytes, so it resumes at the count reached; an empty input
    // skips the loop. The check comes before the cast, which would turn -1 into a huge count.
    while (done < size) {
        auto n = ::write(fd, data + done, size - done);
        check(n > 0, "memory file write");
        done += static_cast<std::size_t>(n);
    }
    auto extent = std::make_shared<vantor::download::WrittenExtent>();
    // The descriptor's ownership passes to the extent here, so nothing below closes it. All bytes
    // are written and the end is announced before the reader starts, because this one thread could
    // not supply more later.
    extent->opened(vantor::platform::UniqueFd(fd), size);
    extent->ended(true);

    const std::atomic<bool> stop{false};
    auto speculative = create_unpack_dir(scratch(), "s");
    check(speculative.has_value(), "no folder");
    GrowingFileSource source(extent, stop);
    // The same limits are given to both writers, the agreement check and the ordinary unpack, so a
    // difference between the two ways cannot come from unequal limits.
    TreeWriter writer(speculative->fd(), {}, Limits{2000, 1u << 26});
    auto streamed = stream_zip(source, writer);
    if (!streamed) return 0;
    MemoryRandomAccess archive(std::as_bytes(std::span(data, size)));
    // Without agreement nothing is promised about the streamed tree, so the run ends. Past this
    // point a refusal by the ordinary unpack is a failure.
    if (!zip_agrees(archive, *streamed, Limits{2000, 1u << 26})) return 0;

    auto ordinary = create_unpack_dir(scratch(), "o");
    check(ordinary.has_value(), "no folder");
    TreeWriter ordinary_writer(ordinary->fd(), {}, Limits{2000, 1u << 26});
    auto unpacked = unpack_zip(archive, ordinary_writer, Limits{2000, 1u << 26});
    check(unpacked.has_value(), "the directory agreed but the ordinary unpack refused the archive");
    // Both folders are read back from disk by name, so this compares what was really written, not
    // what the writers reported.
    check(tree_of(scratch() / speculative->name()) == tree_of(scratch() / ordinary->name()),
          "the directory agreed but the trees differ");
    return 0;
}
