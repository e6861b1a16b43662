// A hosted game's player-events stream through the real daemon, signed in
// on the stand-in: 10,000 realtime messages of 20 events each, sent by the
// stand-in's WebSocket one after another, read by a Python game on its
// AF_UNIX socket as length-prefixed player events. Beside it, in the same
// run, a Python relay writes the same messages length-prefixed to the same
// kind of socket for the same reader. Throughput is messages over the time
// from the first send to the last arrival; latency is each message's last
// frame's arrival minus its send (both time.monotonic). Ratios: ours over
// the relay's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/codec.h"
#include "library/journal.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vantor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both counts go to the peer script when it makes the messages and again to the reader, and
// kMessages is checked against the results. One run is 10,000 * 20 = 200,000 events.
constexpr int kMessages = 10'000;
constexpr int kEvents = 20;
const std::string kPeer = std::string(VANTOR_SOURCE_DIR) + "/bench/player_events_stream_peer.py";

// A JSON number is held as its text here, so strtod turns each one into a double, in list order.
std::vector<double> numbers(const json::Value& list) {
    std::vector<double> out;
    for (const auto& item : list.as_array()) out.push_back(std::strtod(item.as_number().text.c_str(), nullptr));
    return out;
}

// Stays at zero when figures is given lists it cannot pair.
struct Figures {
    double per_second = 0;
    double p50_ms = 0, p99_ms = 0;
};

// `arrivals` of each message's last record, `sends` of each message.
Figures figures(const std::vector<double>& sends, const std::vector<double>& arrivals) {
    // Entry i of both lists must belong to message i, in seconds. With 10,000 sends starting at
    // 100.0 and a last arrival at 102.0 the rate is 5,000 messages a second.
    Figures out;
    // Guards front, back and the indexing below, which need non-empty lists of equal length.
    if (sends.empty() || sends.size() != arrivals.size()) return out;
    out.per_second = static_cast<double>(sends.size()) / (arrivals.back() - sends.front());
    std::vector<double> latency;
    for (std::size_t i = 0; i < sends.size(); ++i) latency.push_back((arrivals[i] - sends[i]) * 1000);
    std::sort(latency.begin(), latency.end());
    // Positions in the sorted list, by integer division: for 10,000 messages the median is index
    // 5,000 and p99 is index 9,900, with 99 slower messages above it. Multiplying by 99 before
    // dividing matters, as 99 / 100 alone is 0.
    out.p50_ms = latency[latency.size() / 2];
    out.p99_ms = latency[latency.size() * 99 / 100];
    return out;
}

// The daemon's stream is measured first, then the relay. Every setup step that fails returns 1
// before the table is printed, so a printed table means the daemon's half was complete.
int run() {
    testing::TempDir home;
    testing::PlatformStandIn standin;
    const fs::path data = home.path() / "data";
    testing::LiveDaemon daemon(standin, data);
    const std::string player = daemon.seed_session().user_id;
    if (!daemon.start_signed_in()) return 1;
    daemon.watch_library();

    const fs::path work = home.path() / "work";
    fs::create_directories(work);
    // The script runs to its end before anything else, since its realtime.json in the work
    // directory is read below. The relay is handed the same directory later.
    if (std::system(("/usr/bin/python3 " + kPeer + " messages " + work.string() + " " + std::to_string(kMessages) +
                     " " + std::to_string(kEvents))
                        .c_str()) != 0)
        return 1;

    const std::string game = "game_bench";
    standin.call("POST", "/player-events",
                 R"({"game": ")" + game + R"(", "snapshot": {"playerId": ")" + player + R"(", "gameId": ")" + game +
                     R"(", "cursor": "c0", "snapshot": {}}, "pages": [{"items": [], "nextCursor": ""}]})");
    standin.call("POST", "/social/realtime", testing::read_file(work / "realtime.json"));
    // The installed program is the peer script with a new head. The interpreter line must come
    // first for the file to be executable, and sys.argv is replaced before the script's own code
    // runs, so it acts as the reader without command-line arguments.
    const std::string reader = "#!/usr/bin/python3\nimport sys\nsys.argv = ['peer', 'reader', '" +
                               std::to_string(kMessages) + "', '" + std::to_string(kEvents) + "']\n" +
                               testing::read_file(kPeer);
    // The script passes through to_text to become a quoted JSON string; its newlines and quotes
    // would break the body if pasted in raw.
    standin.call("POST", "/store/release/script",
                 R"({"game":")" + game + R"(","kind":"program","origin":")" + standin.origin() +
                     R"(","files":{"app/reader.py":)" + json::to_text(json::Value(reader)) +
                     R"(},"executable":"app/reader.py"})");
    daemon.request(R"({"install":{"game_id":")" + game + R"(","title":"Bench","artwork":null}})");
    // Waits for any of the three states, so a failed or paused install ends the run here instead
    // of being waited on as if it could still complete.
    auto installed = daemon.until_status(game, {"complete", "failed", "paused"});
    if (!installed || testing::LiveDaemon::text_of(&*installed, "status") != "complete") return 1;
    daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"play"}})");

    const fs::path log = data / "logs" / (library::record_key(game) + ".log");
    std::string arrivals_line;
    // Polls the game's log, 12,000 tries of 20 ms, so at least 240 seconds before giving up. The
    // file is read anew each time, and substr(9) drops the nine characters of "arrivals=".
    for (int i = 0; i < 12000 && arrivals_line.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        std::istringstream lines(testing::read_file(log));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("arrivals=")) arrivals_line = line.substr(9);
    }
    if (arrivals_line.empty()) {
        std::cerr << "the game read no stream to its end\n";
        return 1;
    }
    const auto arrivals = numbers(json::parse_tree(arrivals_line).value());
    const auto log_json = json::parse_content(standin.call("GET", "/social/realtime/log", "")).value();
    const auto sends = numbers(*log_json.find("sends"));
    // A lost or surplus message would shift the pairing of sends and arrivals and make the
    // latencies meaningless, so both counts must be exact.
    if (arrivals.size() != static_cast<std::size_t>(kMessages) || sends.size() != arrivals.size()) {
        std::cerr << "arrivals " << arrivals.size() << ", sends " << sends.size() << "\n";
        return 1;
    }
    const Figures ours = figures(sends, arrivals);
    // The game is asked to stop before the relay starts, so the anchor does not run beside a game
    // still in play.
    daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"stop"}})");

    const std::string relay_out = testing::shell_output("/usr/bin/python3 " + kPeer + " relay " + work.string());
    const auto relay = json::parse_tree(relay_out).value();
    const Figures anchor = figures(numbers(*relay.find("sends")), numbers(*relay.find("arrivals")));

    std::printf("%-28s %14s %10s %10s\n", "road", "messages/s", "p50 ms", "p99 ms");
    std::printf("%-28s %14.0f %10.3f %10.3f\n", "daemon stream", ours.per_second, ours.p50_ms, ours.p99_ms);
    std::printf("%-28s %14.0f %10.3f %10.3f\n", "python relay (anchor)", anchor.per_second, anchor.p50_ms,
                anchor.p99_ms);
    // The two ratios read in opposite directions: throughput above 1 favours the daemon, while
    // latency favours it below 1.
    std::printf("ratios (daemon / relay): throughput %.3f, p99 latency %.2f\n", ours.per_second / anchor.per_second,
                ours.p99_ms / anchor.p99_ms);
    return 0;
}

}  // namespace

int main() { return run(); }
