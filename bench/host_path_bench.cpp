// A hosted game's real Player Host, through the real daemon signed in on the
// platform stand-in: GET "/v1/status" from the game's own client
// (host_path_game, installed and played as any store download) against its
// socket, beside a minimal HTTP responder on a Unix socket that the game
// starts with the host's own answer bytes. Rounds interleaved, their order
// alternated; 1 client (round trip) and 16 clients (throughput).
//
// Prints each figure's median over the rounds and the median of the
// per-round ratios host / minimal responder.
//
// Built only in a test build, whose daemon may talk to the stand-in:
// build/debug/bench/host_path_bench [--rounds N] [--requests ONE EACH]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/journal.h"
#include "tests/support/base64.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor;
using testing::LiveDaemon;

// Being noreturn, it can serve as a guard: code after a check that calls die may rely on the
// checked condition, as the batch pointers in main do.
[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "host_path_bench: %s\n", why.c_str());
    std::exit(1);
}

// Works on a copy, so sorting leaves the caller's round order alone. An even count yields the
// upper of the two middle values, not their mean: six rounds take index 3, the fourth smallest. An
// empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One "round=" line of the game's log: what one target did in one round with a given number of
// clients.
struct Batch {
    int round = 0;
    std::string target;
    int clients = 0;
    double per_second = 0;
    double round_trip_us = 0;
    int errors = 0;
};

// "name=value" fields of one line.
std::map<std::string, std::string> fields_of(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream in(line);
    for (std::string field; in >> field;) {
        // Splits at the first '=', so "a=b=c" gives a the value "b=c". Words without one are
        // dropped, and a repeated name keeps its last value.
        const auto eq = field.find('=');
        if (eq != std::string::npos) out[field.substr(0, eq)] = field.substr(eq + 1);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 6;
    int single = 500;
    int each = 250;
    // A flag without all its values falls through to the usage message. atoi gives 0 for text that
    // is not a number, and max then raises it to 1, so no count can be zero or negative.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--requests") == 0 && i + 2 < argc) {
            single = std::max(1, std::atoi(argv[++i]));
            each = std::max(1, std::atoi(argv[++i]));
        } else {
            die("usage: host_path_bench [--rounds N] [--requests ONE EACH]");
        }
    }

    testing::TempDir home;
    testing::PlatformStandIn standin;
    const auto data = home.path() / "data";
    LiveDaemon daemon(standin, data);
    daemon.seed_session();
    if (!daemon.start_signed_in()) die("daemon did not start signed in");
    daemon.watch_library();
    const std::string game = "game_host_path";
    // The settings reach the game as a file in its install, app/bench.txt, in the order rounds,
    // single, each. The defaults give "6 500 250".
    const std::string config = std::to_string(rounds) + " " + std::to_string(single) + " " + std::to_string(each);
    // A program release: the daemon starts it hosted, with its socket.
    const std::string program = testing::base64(testing::read_file(VANTOR_HOST_PATH_GAME));
    standin.call("POST", "/store/release/script",
                 R"({"game":")" + game + R"(","kind":"program","origin":")" + standin.origin() +
                     R"(","program_base64":")" + program + R"(","files_base64":{"app/game.exe":")" + program +
                     R"(","app/bench.txt":")" + testing::base64(config) + "\"}}");
    daemon.request(R"({"install":{"game_id":")" + game + R"(","title":"Host path","artwork":null}})");
    if (!daemon.until_status(game, {"complete"})) die("install did not complete");
    daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"play"}})");

    // The game's results come back through its log, whose file name is derived from the game id by
    // record_key.
    const auto log = data / "logs" / (library::record_key(game) + ".log");
    std::string text;
    const auto began = Clock::now();
    for (;;) {
        text = testing::read_file(log);
        // The newline is part of the match, so a half-written last line does not count as the end.
        // Checking this first lets a finished run win over the error and time checks below.
        if (text.find("done\n") != std::string::npos) break;
        // This does not match the "errors=" field of the batch lines, because there an s stands
        // before the equals sign.
        if (text.find("error=") != std::string::npos) die("the game failed: " + text);
        if (Clock::now() - began > std::chrono::minutes(10)) die("the game did not finish: " + text);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"stop"}})");

    std::vector<Batch> batches;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("round=")) {
            if (line.starts_with("answer_bytes=")) std::printf("%s\n", line.c_str());
            continue;
        }
        // The map is not const because operator[] adds an empty string for a missing field, which
        // atoi and atof turn into 0.
        auto f = fields_of(line);
        batches.push_back(Batch{std::atoi(f["round"].c_str()), f["target"], std::atoi(f["clients"].c_str()),
                                std::atof(f["per_second"].c_str()), std::atof(f["round_trip_us"].c_str()),
                                std::atoi(f["errors"].c_str())});
    }
    int errors = 0;
    for (const auto& b : batches) errors += b.errors;
    // Returns the first batch that matches, or null. The pointer refers into batches, so nothing
    // may be added to that vector while the pointers are in use.
    auto find = [&](int round, const std::string& target, int clients) -> const Batch* {
        for (const auto& b : batches)
            if (b.round == round && b.target == target && b.clients == clients) return &b;
        return nullptr;
    };
    std::vector<double> host_rt, minimal_rt, host_1, minimal_1, host_16, minimal_16;
    std::vector<double> rt_ratio, tp1_ratio, tp16_ratio;
    for (int round = 0; round < rounds; ++round) {
        const Batch* h1 = find(round, "host", 1);
        const Batch* m1 = find(round, "minimal", 1);
        const Batch* h16 = find(round, "host", 16);
        const Batch* m16 = find(round, "minimal", 16);
        // Rounds are expected to be numbered from 0, each with all four combinations of target and
        // client count. A gap ends the program rather than shifting the medians.
        if (!h1 || !m1 || !h16 || !m16) die("round " + std::to_string(round) + " is missing a batch");
        host_rt.push_back(h1->round_trip_us);
        minimal_rt.push_back(m1->round_trip_us);
        host_1.push_back(h1->per_second);
        minimal_1.push_back(m1->per_second);
        host_16.push_back(h16->per_second);
        minimal_16.push_back(m16->per_second);
        // Dividing within a round lets slow drift of the machine affect both sides alike. The
        // median of these ratios need not equal the ratio of the medians: host 30, 40, 90 against
        // minimal 20, 40, 45 gives ratios 1.5, 1.0, 2.0 and a median of 1.5, while the medians
        // give 40 / 40 = 1.0.
        rt_ratio.push_back(h1->round_trip_us / m1->round_trip_us);
        tp1_ratio.push_back(h1->per_second / m1->per_second);
        tp16_ratio.push_back(h16->per_second / m16->per_second);
    }
    std::printf("GET /v1/status, %d interleaved rounds (%d requests of 1 client, %d of 16 clients each)\n", rounds,
                single, each);
    // The ratios read in opposite directions: above 1 means a slower host for the round trip, but
    // a faster host for throughput.
    std::printf("%-24s %14s %14s %10s\n", "figure (median)", "Player Host", "minimal", "ratio");
    std::printf("%-24s %12.1f us %12.1f us %9.2fx\n", "round trip, 1 client", median(host_rt), median(minimal_rt),
                median(rt_ratio));
    std::printf("%-24s %12.0f/s %12.0f/s %9.2fx\n", "throughput, 1 client", median(host_1), median(minimal_1),
                median(tp1_ratio));
    std::printf("%-24s %12.0f/s %12.0f/s %9.2fx\n", "throughput, 16 clients", median(host_16), median(minimal_16),
                median(tp16_ratio));
    // The sum covers every parsed batch. The table is printed even when it is not zero, but the
    // exit status is then 1, so a script can reject the run.
    std::printf("answers not the host's first answer: %d\n", errors);
    return errors == 0 ? 0 : 1;
}
