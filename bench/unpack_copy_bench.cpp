// A game folder copied into place (every file and folder synced, then
// swapped in) beside anchors in the same run, on the same tree:
// - Python copying file by file with an fsync of each file and folder and a
//   final os.replace, the same durability;
// - `cp -r` alone, which syncs nothing: the floor of the copy itself.
// The tree: 32 files of 2 MiB and 2,000 files of 4 KiB in 40 folders.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "download/unpack/copy.h"
#include "ratio_reporter.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// mkdtemp replaces the six X's in the buffer it is given, so the pattern must be a writable
// string; afterwards it holds the name of the folder that was created.
fs::path make_temp(const char* name) {
    std::string pattern = (fs::temp_directory_path() / name).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// Members are initialised in the order they are declared, so `base` must stay ahead of `source`,
// which is built from it. The constructor body then fills the tree.
struct Tree {
    fs::path base = make_temp("unpack-copy-bench");
    fs::path source = base / "source";

    Tree() {
        const std::string big(2 << 20, 'b'), small(4096, 's');
        for (int i = 0; i < 32; ++i) {
            fs::create_directories(source / "data");
            std::ofstream(source / "data" / ("pack" + std::to_string(i)), std::ios::binary) << big;
        }
        for (int i = 0; i < 2000; ++i) {
            // Fifty files go into each of the 40 folders.
            const fs::path folder = source / "assets" / ("f" + std::to_string(i % 40));
            fs::create_directories(folder);
            std::ofstream(folder / ("a" + std::to_string(i)), std::ios::binary) << small;
        }
    }
    // Also removes what a benchmark left behind, as the copies are made below `base` too.
    ~Tree() { fs::remove_all(base); }
};

// Built on the first call and removed at program exit. Each benchmark calls this before its timed
// loop, so creating the files is never part of a measurement.
Tree& tree() {
    static Tree t;
    return t;
}

void run_shell(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("the anchor failed");
}

void BM_CopyIntoPlace(benchmark::State& state) {
    const fs::path target = tree().base / "ours.game";
    vantor::unpack::StopFlag stop{false};
    for (auto _ : state) {
        // A result that tests true means failure. The target is removed only after the loop, so
        // the first copy of a repetition finds no target and the other four replace an existing
        // one.
        if (vantor::unpack::copy_into_place(tree().source, target, stop)) state.SkipWithError("copy failed");
    }
    fs::remove_all(target);
}

void BM_PythonSyncedCopy(benchmark::State& state) {
    // The script reaches python3 through an environment variable, because its own single quotes
    // would clash with shell quoting; "$COPIER" expands without being parsed again. A folder is
    // synced after its contents, so children come before parents. The old target is deleted before
    // os.replace, since a rename cannot take the place of a folder that is not empty.
    static constexpr const char* kScript = R"(
import os, shutil, sys
source, target = sys.argv[1], sys.argv[2]
temp = target + '.tmp'
def copy(s, t):
    os.mkdir(t, 0o700)
    for name in os.listdir(s):
        sp, tp = os.path.join(s, name), os.path.join(t, name)
        if os.path.isdir(sp):
            copy(sp, tp)
        else:
            with open(sp, 'rb') as i, open(tp, 'wb') as o:
                shutil.copyfileobj(i, o, 262144)
                o.flush()
                os.fsync(o.fileno())
    fd = os.open(t, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
copy(source, temp)
if os.path.exists(target):
    shutil.rmtree(target)
os.replace(temp, target)
)";
    ::setenv("COPIER", kScript, 1);
    const fs::path target = tree().base / "python.game";
    const std::string command =
        "/usr/bin/python3 -c \"$COPIER\" '" + tree().source.string() + "' '" + target.string() + "'";
    for (auto _ : state) run_shell(state, command);
    fs::remove_all(target);
}

void BM_CpUnsynced(benchmark::State& state) {
    const fs::path target = tree().base / "cp.game";
    // Without the rm, `cp -r` would find the target from the second run on and copy the source
    // into it as a subfolder. The removal is therefore part of the timed command.
    const std::string command =
        "rm -rf '" + target.string() + "' && cp -r '" + tree().source.string() + "' '" + target.string() + "'";
    for (auto _ : state) run_shell(state, command);
    fs::remove_all(target);
}

// Five copies in each of three repetitions make 15 per benchmark. The function is entered anew for
// each repetition and clears its target at the end.
BENCHMARK(BM_CopyIntoPlace)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_PythonSyncedCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_CpUnsynced)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Our copy stands in both pairs: once against the same durability, once against a copy that
    // does not wait for the disk.
    return bench::run_registered_with_ratios(
        {{"BM_CopyIntoPlace", "BM_PythonSyncedCopy"}, {"BM_CopyIntoPlace", "BM_CpUnsynced"}});
}
