// A game installed through the real daemon, signed in on the platform
// stand-in, as the player's install runs: the "install" command, the queue,
// the release check, the journal, the download, its check and the unpack,
// until the library shows the game complete. Beside it, in the same round
// and on the same file system, its anchors: `curl -o` of the same archive
// from the same stand-in, and `bsdtar -xf` of it into a fresh folder +
// `sync -f`. The daemon unpacks as it downloads, so the slower of the two
// bounds what it can do: the goal is install / max(curl, bsdtar + sync)
// <= 1.1, for a ZIP and a tar.gz of the same tree of 1,000 files (half text,
// half incompressible).
//
// A timing loop of its own: rounds interleave the three so that drift of
// the machine falls on all alike; the figures are medians.
//
// Built only in a test build, whose daemon may talk to the stand-in:
//   build/debug/bench/install_daemon_bench [--mib 200] [--rounds 5] [--compare DAEMON]
// --compare installs with a second daemon binary too, in the same rounds,
// and prints its figures and the ratio of the two installs. An optimised
// test build gives the figures that count: a tree configured with
// CMAKE_BUILD_TYPE=Debug, CMAKE_CXX_FLAGS_DEBUG="-O2 -g" and
// VANTOR_PLATFORM_OVERRIDE=ON.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game_tree.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor;
namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "install_daemon_bench: %s\n", why.c_str());
    std::exit(1);
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) die("failed: " + command);
}

double seconds_of(const std::string& command) {
    const auto start = Clock::now();
    shell(command);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Kind {
    std::string label;  // "zip", "tar.gz"
    std::string game;
    fs::path archive;
    std::string name;  // as the stand-in serves it
    std::vector<double> install, curl, bsdtar, other;
};

// The archive served, and the game's release offering it.
void offer(testing::PlatformStandIn& standin, const Kind& kind) {
    auto served = json::parse_content(
        standin.call("POST", "/files", R"({"name":")" + kind.name + R"(","path":")" + kind.archive.string() + R"("})"));
    if (!served || !served->find("sha256")) die("the stand-in did not take " + kind.archive.string());
    const std::string offer =
        R"({"storeDownload":{"gameId":")" + kind.game +
        R"(","versionId":"sv_1","label":"1.0","platform":"windows-x64","fileName":")" + kind.game + "." + kind.label +
        R"(","sizeBytes":)" + std::to_string(fs::file_size(kind.archive)) + R"(,"sha256":")" +
        served->find("sha256")->as_string() + R"("},"delivery":{"url":")" + standin.origin() + "/files/" + kind.name +
        R"(","expiresAt":"2099-01-01T00:00:00Z"},"runtimeSandbox":"reviewed"})";
    std::string escaped;
    for (char c : offer) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    standin.call("POST", "/store/release", R"({"game":")" + kind.game + R"(","offer":")" + escaped + R"("})");
}

// From the command to the library showing the game complete, in seconds.
// Asked for every 10 ms rather than read from the stream, whose reader
// gives up after 30 s without a snapshot (a large anchor's time).
double install(testing::LiveDaemon& daemon, const std::string& game) {
    const auto start = Clock::now();
    auto answer = daemon.request(R"({"install":{"game_id":")" + game + R"(","title":"Bench","artwork":null}})");
    if (answer.kind() != json::Kind::object || answer.find("library") == nullptr)
        die("install refused: " + json::to_text(answer));
    for (;;) {
        auto library = daemon.request(R"("library_watch")");
        const std::string status =
            testing::LiveDaemon::text_of(testing::LiveDaemon::item_of(*library.find("library"), game), "status");
        if (status == "complete") return std::chrono::duration<double>(Clock::now() - start).count();
        if (status == "failed" || status == "paused") die("the install ended " + status);
        if (Clock::now() - start > std::chrono::minutes(10)) die("the install did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::uint64_t mib = 200;
    std::string compare;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc) compare = argv[++i];
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) mib = std::strtoull(argv[++i], nullptr, 10);
    }

    testing::TempDir home;
    const fs::path work = home.path();
    bench::make_game_tree(work / "src", mib << 20);
    std::vector<Kind> kinds = {{"zip", "bench_zip", work / "game.zip", "game-zip", {}, {}, {}, {}},
                               {"tar.gz", "bench_tgz", work / "game.tar.gz", "game-tgz", {}, {}, {}, {}}};
    shell("cd '" + (work / "src").string() + "' && zip -qr -6 '" + kinds[0].archive.string() + "' Game");
    shell("tar -C '" + (work / "src").string() + "' -czf '" + kinds[1].archive.string() + "' Game");
    fs::remove_all(work / "src");
    shell("sync");

    testing::PlatformStandIn standin;
    for (const Kind& kind : kinds) offer(standin, kind);
    std::optional<testing::LiveDaemon> kept;
    const fs::path fetched = work / "curl.out";
    const fs::path tree = work / "bsdtar";
    for (int round = 0; round < rounds; ++round) {
        for (Kind& kind : kinds) {
            kind.curl.push_back(seconds_of("curl -s --cacert '" + standin.ca_bundle() + "' -o '" + fetched.string() +
                                           "' " + standin.origin() + "/files/" + kind.name));
            fs::remove(fetched);
            fs::create_directories(tree);
            shell("sync");
            kind.bsdtar.push_back(seconds_of("bsdtar -xf '" + kind.archive.string() + "' -C '" + tree.string() +
                                             "' && sync -f '" + tree.string() + "'"));
            fs::remove_all(tree);
            shell("sync");
            // Which daemon goes first alternates by round. With two, one
            // at a time: each sets the process's runtime folder for its
            // socket. Alone, one daemon serves every round.
            for (int turn = 0; turn < (compare.empty() ? 1 : 2); ++turn) {
                const bool other = !compare.empty() && (turn + round) % 2 == 1;
                if (!kept || !compare.empty()) {
                    kept.reset();
                    kept.emplace(standin, work / (other ? "data-compared" : "data"));
                    kept->seed_session();
                    if (other) ::setenv("VANTOR_TEST_DAEMON_BINARY", compare.c_str(), 1);
                    const bool started = kept->start_signed_in();
                    ::unsetenv("VANTOR_TEST_DAEMON_BINARY");
                    if (!started) die("the daemon did not sign in");
                }
                (other ? kind.other : kind.install).push_back(install(*kept, kind.game));
                kept->request(R"({"download":{"game_id":")" + kind.game + R"(","action":"uninstall"}})");
                shell("sync");
            }
        }
    }
    kept.reset();

    std::printf("install_daemon_bench: %d rounds, a tree of 1,000 files, %llu MiB\n", rounds,
                static_cast<unsigned long long>(mib));
    for (const Kind& kind : kinds) {
        const double anchor = std::max(median(kind.curl), median(kind.bsdtar));
        std::printf(
            "%-6s archive %6.1f MB: install %.2f s, curl %.2f s, bsdtar+sync %.2f s; "
            "ratio install / max(curl, bsdtar+sync): %.2f\n",
            kind.label.c_str(), static_cast<double>(fs::file_size(kind.archive)) / 1e6, median(kind.install),
            median(kind.curl), median(kind.bsdtar), median(kind.install) / anchor);
        if (!compare.empty()) {
            // Each round's pair too: the machine's drift falls on both.
            std::vector<double> paired;
            for (std::size_t i = 0; i < kind.install.size(); ++i) paired.push_back(kind.install[i] / kind.other[i]);
            std::printf(
                "%-6s compared daemon: install %.2f s, ratio %.2f; ratio install / compared: %.2f (paired rounds: "
                "%.2f)\n",
                kind.label.c_str(), median(kind.other), median(kind.other) / anchor,
                median(kind.install) / median(kind.other), median(paired));
        }
    }
    return 0;
}
