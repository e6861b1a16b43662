// A 5 MiB image on the idea board through the real daemon, signed in at the
// stand-in. First the request alone: read, its base64 decoded and its
// signature checked, answered before any session work (another player is
// named), against `base64 -d` of the same text; each side's memory is a
// counter: the daemon's peak (VmHWM) growth over its start, base64's
// maximum resident size.
// Then the whole upload (slot request and PUT to the slot's origin) against
// `curl -T` of the same bytes to the same address. Development builds only.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "json/value.h"
#include "ratio_reporter.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace bench {

using namespace vantor;

// These point at objects that live in main, because the benchmark functions take only a State and
// have no other way to reach them. Main sets them, and fills the strings below, before any
// benchmark runs.
testing::PlatformStandIn* standin = nullptr;
testing::LiveDaemon* daemon = nullptr;
testing::TempDir* files = nullptr;
std::string player;
std::string text;  // the image's base64
std::string upload_url;
long daemon_peak_at_start = 0;  // KiB, before any image came

constexpr std::size_t kImageBytes = 5 * 1024 * 1024;

// Standard padded base64, four characters for every three bytes begun. The 5 MiB image is 5242880
// bytes: 1747626 full groups and two bytes over, so 6990508 characters ending in one '='.
std::string base64_of(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, which would wrap round for inputs shorter
    // than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char matter: a plain char of 0x80 or above may be negative, and
        // its sign bits would spill over the other bytes of the group.
        const auto v = static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) << 16 |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                             static_cast<unsigned char>(bytes[i + 2]));
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    // One or two bytes are left over. A lone 'M' (0x4D) gives indexes 19 and 16, so "TQ=="; with a
    // second byte the third character carries its low four bits and only one '=' follows.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Peak resident memory of a process in KiB, from /proc.
long peak_kib(pid_t pid) {
    // The kernel's high-water mark doesn't fall when memory is freed. strtol skips the blanks
    // after the label and stops at the unit; -1 means that the file or the line could not be read.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The parts are joined without JSON escaping. Base64 holds no quote or backslash, and `who` must
// hold none either.
std::string image_command(const std::string& who) {
    return R"({"idea_board":{"player_id":")" + who +
           R"(","action":{"kind":"image","contentType":"image/png","data":")" + text + "\"}}}";
}

void daemon_image_request(benchmark::State& state) {
    const std::string command = image_command("someone-else");
    for (auto _ : state) {
        auto answer = daemon->request(command);
        const json::Value* problem = answer.find("problem");
        // This refusal is the expected result; any other answer means that the intended path was
        // not timed. SkipWithError does not leave the loop by itself, hence the break.
        if (!problem || problem->as_string() != "sign_in_required") {
            state.SkipWithError("the image was not decoded and checked");
            break;
        }
    }
    // A high-water mark, so it shows the largest request and not a sum over the iterations. It
    // covers all that the daemon did since the baseline, which is why this benchmark is registered
    // ahead of the upload.
    state.counters["peak_growth_kib"] = static_cast<double>(peak_kib(daemon->pid()) - daemon_peak_at_start);
    // Counted in base64 characters, as in the anchor, so that the two rates compare.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void anchor_base64_decode(benchmark::State& state) {
    // Each iteration also pays for a shell and a process start, since std::system runs the command
    // through sh.
    const std::string command = "base64 -d " + (files->path() / "image.b64").string() + " >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("base64 failed");
            break;
        }
    }
    // One more run, measured alone: its maximum resident size.
    const std::string measured =
        "/usr/bin/time -f %M base64 -d " + (files->path() / "image.b64").string() + " 2>&1 >/dev/null";
    // In the command, 2>&1 comes before >/dev/null: stderr, where time prints its figure, goes to
    // the pipe and only the decoded bytes are dropped. If no number can be read, the counter is
    // left out.
    if (FILE* pipe = ::popen(measured.c_str(), "r")) {
        long kib = 0;
        if (std::fscanf(pipe, "%ld", &kib) == 1) state.counters["peak_kib"] = static_cast<double>(kib);
        ::pclose(pipe);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void daemon_image_upload(benchmark::State& state) {
    // Naming the signed-in player lets the request get past the check that stops
    // daemon_image_request.
    const std::string command = image_command(player);
    for (auto _ : state) {
        auto answer = daemon->request(command);
        if (!answer.find("reply")) {
            state.SkipWithError("the upload failed");
            break;
        }
    }
    // Image bytes, not base64 characters, to match what curl sends.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}

void anchor_curl_put(benchmark::State& state) {
    const std::string command = "curl -s -f --cacert " + standin->ca_bundle() + " -T " +
                                (files->path() / "image.png").string() + " '" + upload_url + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}

}  // namespace bench

int main(int argc, char** argv) {
    // Initialize takes the library's own flags out of argv; whatever remains is reported as
    // unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::PlatformStandIn standin;
    vantor::testing::TempDir home;
    vantor::testing::TempDir files;
    vantor::testing::LiveDaemon daemon(standin, home.path() / "data");
    bench::standin = &standin;
    bench::daemon = &daemon;
    bench::files = &files;
    // The session is seeded before the daemon starts, and its user id is the one the uploads name.
    bench::player = daemon.seed_session().user_id;
    if (!daemon.start_signed_in()) {
        std::fprintf(stderr, "idea_board_bench: the daemon did not sign in at the stand-in\n");
        return 1;
    }
    // Taken after sign-in and before the first image, so start-up memory is not charged to the
    // requests.
    bench::daemon_peak_at_start = bench::peak_kib(daemon.pid());
    std::string image("\x89PNG\r\n\x1a\n", 8);
    image.reserve(bench::kImageBytes);
    // A xorshift generator with a fixed seed gives the same image on every run. The seed must not
    // be 0, which would stay 0; from 1 the first step gives 0x42021, so the first byte added is
    // 0x21.
    for (std::uint32_t x = 1; image.size() < bench::kImageBytes;) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;  // incompressible bytes
        image.push_back(static_cast<char>(x));
    }
    bench::text = bench::base64_of(image);
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before curl and base64 read them.
    std::ofstream(files.path() / "image.png", std::ios::binary) << image;
    std::ofstream(files.path() / "image.b64", std::ios::binary) << bench::text;
    std::ifstream endpoints(standin.endpoints_file());
    const std::string endpoints_text{std::istreambuf_iterator<char>(endpoints), {}};
    bench::upload_url =
        vantor::json::parse_tree(endpoints_text).value().find("creator_media_origin")->as_string() + "/uploads/img_1";
    // The body is JSON inside a JSON string, hence the escaped quotes. It hands the daemon the
    // same URL that curl uses, and the large count keeps the answer available however many
    // iterations the library chooses.
    standin.script(R"({"path": "/v1/ideas/images", "status": 200, "times": 100000000, "body": )"
                   R"("{\"imageId\":\"img_1\",\"uploadUrl\":\")" +
                   bench::upload_url + R"(\",\"method\":\"PUT\"}"})");
    standin.script(R"({"path": "/uploads/img_1", "status": 200, "times": 100000000, "body": ""})");
    benchmark::RegisterBenchmark("daemon_image_request", bench::daemon_image_request)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_base64_decode", bench::anchor_base64_decode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("daemon_image_upload", bench::daemon_image_upload)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_curl_put", bench::anchor_curl_put)->Unit(benchmark::kMillisecond);
    // Each pair sets a daemon benchmark against its anchor, by the names registered above.
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"daemon_image_request", "anchor_base64_decode"}, {"daemon_image_upload", "anchor_curl_put"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Cleared before main's locals are destroyed on return.
    bench::daemon = nullptr;
    bench::standin = nullptr;
    return 0;
}
