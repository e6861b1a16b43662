// The social state's conversation update with a long blocked list: 10,000
// conversations against 1,000 blocked players (half of them among the
// conversations, one conversation in twenty dropped), filtered entry by
// entry, beside std::erase_if with a hash set of the blocked ids built in
// the same timed step; then 200 conversations against 20 blocked players.
// The ratios (ours / anchor) follow the table.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ratio_reporter.h"
#include "social/lookups.h"

namespace bench {

using namespace vantor;

struct Size {
    int conversations;
    int blocked;
};

std::string player_id(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "0f8fad5b-d9cb-469f-a165-%012d", n);
    return id;
}

std::vector<social::Conversation> conversations(Size size) {
    std::vector<social::Conversation> out;
    for (int i = 0; i < size.conversations; ++i) {
        out.push_back(social::Conversation{social::Player{player_id(i), "Player", std::nullopt},
                                           social::DirectMessage{"dm", 1, player_id(i), "See you at eight?", "t"}, 0,
                                           1});
    }
    return out;
}

// Every twentieth conversation's player, then players with no conversation.
std::vector<social::BlockedPlayer> blocked(Size size) {
    std::vector<social::BlockedPlayer> out;
    for (int i = 0; i < size.blocked / 2; ++i)
        out.push_back(social::BlockedPlayer{social::Player{player_id(i * 20), "B", std::nullopt}, std::nullopt});
    for (int i = 0; i < size.blocked - size.blocked / 2; ++i)
        out.push_back(social::BlockedPlayer{social::Player{player_id(100'000 + i), "B", std::nullopt}, std::nullopt});
    return out;
}

void ours(benchmark::State& state, Size size) {
    const auto all = conversations(size);
    const auto blocked_list = blocked(size);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = all;
        state.ResumeTiming();
        social::drop_blocked_conversations(list, blocked_list);
        benchmark::DoNotOptimize(list.data());
        if (list.size() != all.size() - all.size() / 20) state.SkipWithError("wrong count");
    }
}

void anchor(benchmark::State& state, Size size) {
    const auto all = conversations(size);
    const auto blocked_list = blocked(size);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = all;
        state.ResumeTiming();
        std::unordered_set<std::string_view> ids;
        ids.reserve(blocked_list.size());
        for (const auto& entry : blocked_list) ids.insert(entry.player.id);
        std::erase_if(list, [&](const social::Conversation& c) { return ids.contains(c.player.id); });
        benchmark::DoNotOptimize(list.data());
        if (list.size() != all.size() - all.size() / 20) state.SkipWithError("wrong count");
    }
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The asked-for size, and one nearer a player's lists.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (bench::Size size : {bench::Size{10'000, 1'000}, bench::Size{200, 20}}) {
        const std::string suffix = "_" + std::to_string(size.conversations) + "x" + std::to_string(size.blocked);
        const std::string ours = "drop_blocked_conversations" + suffix, anchor = "anchor_erase_if_hash_set" + suffix;
        benchmark::RegisterBenchmark(ours.c_str(), bench::ours, size)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(anchor.c_str(), bench::anchor, size)->Unit(benchmark::kMicrosecond);
        pairs.emplace_back(ours, anchor);
    }
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
