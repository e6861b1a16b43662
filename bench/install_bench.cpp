// Installing a game: a deflate ZIP of 1,000 files (512 MiB unpacked unless
// VANTOR_INSTALL_BENCH_MIB says otherwise; half text, half incompressible,
// which zip stores; a gzip-compressed tar of the same tree with
// VANTOR_INSTALL_BENCH_KIND=tgz) acquired from the platform stand-in on a real library:
// downloaded, verified and unpacked into "<hex>.game", every file on disk.
// - install_speculative: unpacking while the archive downloads;
// - install_ordinary: unpacking after the download and its check;
// beside `curl -o` of the same file and `bsdtar -xf` + `sync -f` of it, and
// the ranged download of the archive alone (what the install cannot beat).
// The goal is install / max(curl, bsdtar + sync) ≤ 1.1: the smaller of the
// two ratios printed for each install. A third anchor writes what the install
// must make durable, the tree and the archive, and syncs both.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "acquisition/acquire.h"
#include "acquisition/contents.h"
#include "acquisition/speculation.h"
#include "download/content_client.h"
#include "download/ranged.h"
#include "game_tree.h"
#include "json/date_time.h"
#include "json/value.h"
#include "library/library.h"
#include "library/progress.h"
#include "library/sessions.h"
#include "ratio_reporter.h"
#include "runtime/watch.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace vantor;

fs::path work;
fs::path archive;
bool tar_gz = false;
std::string digest;
std::uint64_t archive_size = 0;
testing::PlatformStandIn* standin = nullptr;

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "install_bench: failed: %s\n", command.c_str());
}

void make_archive(std::uint64_t total) {
    bench::make_game_tree(work / "src", total);
    archive = work / (tar_gz ? "game.tar.gz" : "game.zip");
    if (tar_gz) {
        shell("tar -czf '" + archive.string() + "' -C '" + (work / "src").string() + "' Game");
    } else {
        shell("cd '" + (work / "src").string() + "' && zip -qr -6 '" + archive.string() + "' Game");
    }
    fs::remove_all(work / "src");
    shell("sync");
}

library::Session session() {
    static runtime::Watch<bool> ended(false);
    return library::Session{"player-a", host::SessionGate("Player"), ended.subscribe(), 1};
}

class Sessions : public library::SessionSource {
public:
    asio::awaitable<std::optional<library::Session>> current_session() override { co_return session(); }
    asio::awaitable<bool> still_current(const library::Session&) override { co_return true; }
    asio::awaitable<std::expected<library::Offer, library::Problem>> authorize(std::string_view,
                                                                               std::optional<std::string_view>,
                                                                               library::Session&) override {
        co_return std::unexpected(library::Problem::release_unavailable);
    }
};

class Volumes : public library::Volumes {
public:
    std::expected<library::VolumeSpace, library::Problem> space_of(const fs::path&) const override {
        return library::VolumeSpace{std::uint64_t{1} << 50, "disk"};
    }
};

void install(benchmark::State& state, int speculations) {
    acquisition::set_speculations_at_once(speculations);
    asio::io_context io;
    const fs::path data = work / ("data" + std::to_string(speculations));
    const std::string key = library::record_key("game-1");
    library::Journal journal;
    library::Record record;
    record.game_id = "game-1";
    record.title = "One";
    record.status = library::Status::queued;
    record.players["player-a"] = library::Personal{};
    journal.records[key] = record;
    fs::create_directories(data / "library");
    std::ofstream(data / "library" / "journal.json") << library::journal_bytes(journal).value();
    auto volumes = std::make_shared<Volumes>();
    auto lib = library::Library::open_library(data, nullptr, io.get_executor(), volumes).value();
    lib->set_sessions(std::make_shared<Sessions>());
    auto contents = library::open_game_content(lib->current_root(), key, volumes).value();
    contents.client = download::content_client(standin->ca_bundle());
    runtime::Watch<bool> stop(false);
    library::Download download{"game-1",     "sv_1", "1.0", "windows-x64", tar_gz ? "game-1.tar.gz" : "game-1.zip",
                               archive_size, digest};
    library::Offered offer{
        download, library::Delivery{standin->origin() + "/files/game", json::DateTime(4'000'000'000, 0)}, std::nullopt};
    for (auto _ : state) {
        io.restart();
        auto done =
            asio::co_spawn(io, acquisition::acquire_download(offer, lib, key, session(), stop, contents, record, false),
                           asio::use_future);
        io.run();
        if (auto problem = done.get()) state.SkipWithError("install failed");
        state.PauseTiming();
        fs::remove_all(contents.path / (digest + ".game"));
        shell("sync");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_size));
}

void download_only(benchmark::State& state) {
    asio::io_context io;
    library::GameContents store;
    store.path = work / "store";
    fs::create_directories(store.path);
    store.client = download::content_client(standin->ca_bundle());
    runtime::Watch<bool> stop(false);
    library::ProgressTarget progress(nullptr, "");
    library::Delivery delivery{standin->origin() + "/files/game", json::DateTime(4'000'000'000, 0)};
    for (auto _ : state) {
        io.restart();
        auto done = asio::co_spawn(
            io, download::ranged_download(digest, "download", archive_size, store, delivery, stop, progress),
            asio::use_future);
        io.run();
        if (!done.get()) state.SkipWithError("download failed");
        state.PauseTiming();
        fs::remove(store.path / (digest + ".download"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_size));
}

void install_speculative(benchmark::State& state) { install(state, 2); }
void install_ordinary(benchmark::State& state) { install(state, 0); }

void anchor_curl(benchmark::State& state) {
    const fs::path out = work / "curl.zip";
    for (auto _ : state) {
        shell("curl -s --cacert '" + standin->ca_bundle() + "' -o '" + out.string() + "' " + standin->origin() +
              "/files/game");
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_size));
}

// bsdtar -xf into a fresh folder and sync; with `copy`, a copy of the
// archive goes beside the tree first: the same bytes made durable as the
// install makes them (the download keeps its file until the unpack has
// committed). Not a goal, the disk's share of it.
void bsdtar_sync(benchmark::State& state, bool copy) {
    const fs::path out = work / (copy ? "bsdtar-copy" : "bsdtar");
    const std::string copying =
        copy ? " && cp '" + archive.string() + "' '" + (out / "archive.zip").string() + "'" : std::string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::create_directories(out);
        state.ResumeTiming();
        shell("bsdtar -xf '" + archive.string() + "' -C '" + out.string() + "'" + copying + " && sync -f '" +
              out.string() + "'");
        state.PauseTiming();
        fs::remove_all(out);
        shell("sync");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_size));
}

void anchor_bsdtar_sync(benchmark::State& state) { bsdtar_sync(state, false); }
void anchor_bsdtar_copy_sync(benchmark::State& state) { bsdtar_sync(state, true); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* mib = std::getenv("VANTOR_INSTALL_BENCH_MIB");
    const char* kind = std::getenv("VANTOR_INSTALL_BENCH_KIND");
    tar_gz = kind && std::string_view(kind) == "tgz";
    testing::TempDir dir;
    testing::PlatformStandIn served;
    work = dir.path();
    standin = &served;
    make_archive((mib ? std::stoull(mib) : 512) << 20);
    archive_size = fs::file_size(archive);
    auto answer =
        json::parse_tree(served.call("POST", "/files", R"({"name":"game","path":")" + archive.string() + R"("})"));
    digest = answer->find("sha256")->as_string();
    std::printf("install_bench: a %s of 1,000 files, %llu MiB, over loopback TLS\n", tar_gz ? "tar.gz" : "ZIP",
                static_cast<unsigned long long>(archive_size >> 20));

    for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"anchor_curl_o", anchor_curl},
             {"anchor_bsdtar_sync", anchor_bsdtar_sync},
             {"anchor_bsdtar_copy_sync", anchor_bsdtar_copy_sync},
             {"download_only", download_only},
             {"install_speculative", install_speculative},
             {"install_ordinary", install_ordinary}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
    // Against each anchor; against the slower one is the smaller ratio.
    return bench::run_registered_with_ratios({{"install_speculative", "anchor_curl_o"},
                                              {"install_speculative", "anchor_bsdtar_sync"},
                                              {"install_speculative", "anchor_bsdtar_copy_sync"},
                                              {"install_ordinary", "anchor_curl_o"},
                                              {"install_ordinary", "anchor_bsdtar_sync"},
                                              {"download_only", "anchor_curl_o"},
                                              {"install_speculative", "download_only"}});
}
