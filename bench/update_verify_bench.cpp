// Verifying a 256 MiB update package: reading it (mapped) and checking its
// minisign signature (prehashed) against `minisign -V` on the same files.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/update/minisign.h"
#include "ratio_reporter.h"

namespace fs = std::filesystem;

namespace {

fs::path work;

// The size is taken first and the file is read in one go, which suits the small key and signature
// files; the package itself is streamed in `ours`.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string out(fs::file_size(path), '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

void make_fixtures() {
    std::ofstream out(work / "package.tar.gz", std::ios::binary);
    std::vector<char> block(1 << 20);
    // The generator's state runs on across blocks, so the 256 blocks are not copies of one
    // another. Unsigned arithmetic wraps at 32 bits, and the top byte is used because the low bits
    // of such a generator repeat after short periods.
    std::uint32_t state = 1;
    for (int i = 0; i < 256; ++i) {
        for (auto& b : block) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<char>(state >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Closed before signing; otherwise the end of the package could still sit in the stream's
    // buffer when minisign reads it.
    out.close();
    auto w = "'" + work.string() + "'";
    // -W makes a key without a password, so nothing prompts. The trusted comment given with -t
    // carries the version that `ours` passes to finish, so the two must change together. The
    // signature lands beside the package with ".minisig" added to its name.
    if (std::system(("minisign -G -W -p " + w + "/key.pub -s " + w + "/key.key >/dev/null && minisign -S -s " + w +
                     "/key.key -t version:1.1.0 -m " + w + "/package.tar.gz >/dev/null")
                        .c_str()) != 0)
        std::abort();
}

void ours(benchmark::State& state) {
    using namespace vantor::ui::update;
    // Key and signature are parsed once, outside the timing.
    auto key = parse_public_key_file(read_all(work / "key.pub"));
    auto signature = parse_signature_file(read_all(work / "package.tar.gz.minisig"));
    if (!key || !signature) std::abort();
    // Read in 1 MiB pieces, as minisign reads it, each hashed as it comes.
    std::vector<std::uint8_t> block(1 << 20);
    for (auto _ : state) {
        int fd = ::open((work / "package.tar.gz").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        // Each pass starts a new verification, since the hash builds up over the whole package.
        Verification verification(*key, *signature);
        // Declared outside the loop so that the check after it can tell the end of the file (0)
        // from a read error (negative).
        ssize_t n = 0;
        while ((n = ::read(fd, block.data(), block.size())) > 0)
            verification.update({block.data(), static_cast<std::size_t>(n)});
        ::close(fd);
        // A pass that does not verify ends the program, so no time is reported for it.
        if (n < 0 || !verification.finish("1.1.0")) std::abort();
    }
}

// Each pass starts a shell and a minisign process, so their startup counts in the anchor's time.
// No signature is named: minisign looks for the package's name with ".minisig" added.
void anchor(benchmark::State& state) {
    auto w = "'" + work.string() + "'";
    const std::string command = "minisign -V -q -p " + w + "/key.pub -m " + w + "/package.tar.gz";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    work = fs::temp_directory_path() / ("update-verify-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    make_fixtures();
    benchmark::RegisterBenchmark("ours_verify_256MiB", ours)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("anchor_minisign_V_256MiB", anchor)->Unit(benchmark::kMillisecond)->Iterations(3);
    const int code = bench::run_registered_with_ratios({{"ours_verify_256MiB", "anchor_minisign_V_256MiB"}});
    fs::remove_all(work);
    return code;
}
