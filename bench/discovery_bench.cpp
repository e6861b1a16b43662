// The executable search over a game that unpacked into one wrapper folder
// holding 100,000 entries (a few executables among them), beside
// `ls -f <folder> | LC_ALL=C sort`, which lists the same folder without
// looking at any entry and sorts the names by bytes, run as a process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/discovery.h"
#include "ratio_reporter.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path root;
fs::path wrapper;

void make_tree(int entries) {
    wrapper = root / "Game";
    fs::create_directories(wrapper);
    fs::create_directories(root / "__MACOSX");
    for (auto name : {"Game.exe", "CrashHandler64.exe", "unins000.exe", "vc_redist.x64.exe"}) {
        ::close(::open((wrapper / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    for (int i = 0; i < entries - 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "asset_%06d.pak", i);
        ::close(::open((wrapper / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
}

void search(benchmark::State& state) {
    for (auto _ : state) {
        auto found = vantor::game::find_game_executable(root, std::nullopt, "Game");
        if (!found || !std::holds_alternative<vantor::game::FoundExecutable>(*found)) state.SkipWithError("no game");
        benchmark::DoNotOptimize(found);
    }
}

void anchor_ls_sort(benchmark::State& state) {
    const std::string command = "ls -f '" + wrapper.string() + "' | LC_ALL=C sort > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::TempDir dir;
    root = dir.path() / "game";
    make_tree(100'000);
    std::printf("discovery_bench: one wrapper folder of 100,000 entries\n");
    return bench::run_with_ratios({{"search_100000_entries", search}, {"anchor_ls_f_sort", anchor_ls_sort}},
                                  {{"search_100000_entries", "anchor_ls_f_sort"}});
}
