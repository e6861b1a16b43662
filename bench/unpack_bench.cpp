// Unpacking a game archive of 1,000 files (128 MiB, half text, half
// incompressible) through a fresh "<hex>.unpack-" folder, flushed to disk,
// into "<hex>.game":
// - a deflate64 ZIP made by 7-Zip, beside `7z x` + `sync`;
// - a deflate ZIP made by zip, beside `bsdtar -xf` + `sync`;
// - a gzip-compressed tar made by GNU tar, beside `bsdtar -xf` + `sync`.
// Each run unpacks into an empty folder; removing it is outside the timing.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "download/unpack/copy.h"
#include "download/unpack/unpack_job.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

// Set in main before make_fixtures runs; the fixtures, the archives and the output folder all live
// below it.
fs::path work;
const std::string hex(64, 'b');

// A failing command is reported on stderr and the program goes on.
void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "unpack_bench: failed: %s\n", command.c_str());
}

void make_fixtures() {
    auto src = work / "src" / "Game";
    // The fixed seed gives the same sizes and contents on every run.
    std::mt19937_64 random(5);
    std::string words;
    // Each word takes at least 7 bytes, so the text is at least 28,672 bytes long. The slices
    // below start at 999 at the latest and end by 2,999, so each is a full 2,000 bytes.
    for (int i = 0; i < 4096; ++i) words += "mesh_" + std::to_string(random() % 5000) + " ";
    for (int i = 0; i < 1000; ++i) {
        // Twenty folders of 50 files. As 20 is even, the even folders hold only text files and the
        // odd ones only random files.
        auto folder = src / ("pack" + std::to_string(i % 20));
        fs::create_directories(folder);
        // From 64 KiB to just under 192 KiB, about 128 KiB on average.
        std::size_t size = 64 * 1024 + random() % (128 * 1024);
        std::string bytes;
        bytes.reserve(size);
        if (i % 2 == 0) {
            while (bytes.size() < size) bytes += words.substr(random() % 1000, 2000);
            // The last slice may overshoot by up to 1,999 bytes; this cuts the file to its drawn
            // size.
            bytes.resize(size);
        } else {
            bytes.resize(size);
            for (auto& c : bytes) c = static_cast<char>(random());
        }
        // The temporary stream closes at the end of the statement, so the file is fully written
        // before the archivers read it.
        std::ofstream(folder / ("asset" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
    auto w = "'" + work.string() + "'";
    // Changing into src first makes the stored paths begin with "Game/", and the archives are
    // named by their full path because the working folder has changed. The && chain stops at the
    // first tool that fails.
    shell("cd " + w + "/src && 7z a -bd -tzip -mm=Deflate64 " + w + "/deflate64.zip Game >/dev/null && zip -qr " + w +
          "/deflate.zip Game && tar -czf " + w + "/game.tar.gz Game");
    // The fixtures' own writes are not the first run's to flush.
    shell("sync");
}

fs::path fresh_target() {
    auto target = work / "out";
    // Removing a folder that does not exist is no error, so the first call needs no special case.
    fs::remove_all(target);
    fs::create_directories(target);
    return target;
}

void ours(benchmark::State& state, const char* archive, vantor::library::ArchiveKind kind) {
    // Never set, so no run is cancelled halfway.
    const vantor::unpack::StopFlag stop(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto target = fresh_target();
        state.ResumeTiming();
        // A result that tests true means failure here.
        if (vantor::unpack::unpack_into_place(work / archive, kind, target, hex, stop)) {
            state.SkipWithError("unpack failed");
        }
    }
}

void anchor(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        state.PauseTiming();
        auto target = fresh_target();
        state.ResumeTiming();
        // The sync is timed because our own unpacking also flushes to disk; it runs only if the
        // extraction succeeded.
        shell(command + " && sync");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The process id keeps two runs at the same time out of each other's folders.
    work = fs::temp_directory_path() / ("unpack-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    make_fixtures();
    auto w = "'" + work.string() + "'";
    using vantor::library::ArchiveKind;
    benchmark::RegisterBenchmark("ours_deflate64", ours, "deflate64.zip", ArchiveKind::zip)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // The anchors name their output folder in the command text, so "/out" must stay the folder
    // that fresh_target empties and creates.
    benchmark::RegisterBenchmark("anchor_7z_x_deflate64", anchor,
                                 "7z x -bd -y -o" + w + "/out " + w + "/deflate64.zip >/dev/null")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("ours_deflate", ours, "deflate.zip", ArchiveKind::zip)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("anchor_bsdtar_deflate", anchor, "bsdtar -xf " + w + "/deflate.zip -C " + w + "/out")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("ours_tar_gz", ours, "game.tar.gz", ArchiveKind::tar_gz)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("anchor_bsdtar_tar_gz", anchor, "bsdtar -xf " + w + "/game.tar.gz -C " + w + "/out")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // The pairs refer to benchmarks by the names registered above; rename both together.
    const int code = bench::run_registered_with_ratios({{"ours_deflate64", "anchor_7z_x_deflate64"},
                                                        {"ours_deflate", "anchor_bsdtar_deflate"},
                                                        {"ours_tar_gz", "anchor_bsdtar_tar_gz"}});
    // Only now, since every benchmark reads its archive from this folder.
    fs::remove_all(work);
    return code;
}
