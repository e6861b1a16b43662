// The player-events stream's live loop over any sequence of binary, ping,
// pong, text and close frames, ends, send results and renewals, with a fake
// feed and game on a virtual clock: the loop always ends with a known stage,
// never has two pings outstanding, never renews without authorising, and
// never lets the silence deadline pass unnoticed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "game/events/fake_ports.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "player_events_live_fuzz: %s\n", what);
    std::abort();
}

const std::set<std::string> kStages = {"upstream_silence", "upstream_closed",
                                       "upstream_read",    "unexpected_frame",
                                       "event_wire",       "event_scope",
                                       "game_write",       "resync_required",
                                       "ping_timeout",     "ping",
                                       "pong_timeout",     "pong",
                                       "reauthorize",      "renewal_timeout",
                                       "renewal"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::game::events;
    using namespace std::chrono_literals;
    using vantor::game::events::testing::FakePorts;
    using vantor::game::events::testing::message;
    using K = Incoming::Kind;
    FakePorts ports;
    std::chrono::nanoseconds at{};
    static constexpr std::string_view kBinaries[] = {"f", "n", "r", "w", "s", "g"};
    static constexpr std::string_view kPongs[] = {"vantor", "vantoR", "", "vantor!"};
    // Two bytes a step: what comes, and after how many tenths of a second.
    for (std::size_t i = 0; i + 1 < size && ports.script.size() < 64; i += 2) {
        const std::uint8_t what = data[i];
        at += std::chrono::milliseconds(100) * (data[i + 1] % 120);
        switch (what % 12) {
        case 0:
        case 1:
        case 2: ports.script.push_back({at, message(K::binary, kBinaries[(what >> 4) % 6])}); break;
        case 3: ports.script.push_back({at, message(K::ping, "p")}); break;
        case 4:
        case 5: ports.script.push_back({at, message(K::pong, kPongs[(what >> 4) % 4])}); break;
        case 6: ports.script.push_back({at, message(K::text, "t")}); break;
        case 7: ports.script.push_back({at, message(K::close)}); break;
        case 8: ports.script.push_back({at, message(what >> 7 ? K::end : K::error)}); break;
        case 9: ports.ping_results.push_back(static_cast<Sent>((what >> 4) % 3)); break;
        case 10:
            ports.grants.push_back((what >> 4) % 4 == 0 ? std::nullopt
                                                        : std::optional(std::chrono::seconds((what >> 4) % 16)));
            break;
        default: ports.choices.push_back(what >> 4); break;
        }
    }
    const std::string stage = vantor::game::events::testing::run(ports, {}, std::chrono::seconds(1 + size % 30));
    check(kStages.contains(stage), "an unknown stage");
    check(ports.pings <= ports.authorizations + 1 + static_cast<int>(ports.elapsed() / 5s), "too many pings");
    check(ports.sent.size() <= static_cast<std::size_t>(ports.authorizations), "a renewal without authorising");
    if (stage == "upstream_silence") check(ports.elapsed() >= 15s, "silence before fifteen seconds");
    if (stage == "resync_required") check(ports.delivered >= 1, "a resync before its frames");
    return 0;
}
