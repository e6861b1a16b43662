// The library journal at its largest number of games: 64 records, each with
// a receipt, an installed build and a store download offered as an update,
// two players and a space figure, and 30 update entries. Written by the
// journal writer and read by the loader's road (parse into a value tree,
// then the records), beside Boost.JSON's serialize of its DOM of the same
// text and its parse of that text. The ratios (ours / Boost) follow the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "boost_anchor.h"
#include "library/journal.h"
#include "ratio_reporter.h"

namespace bench {

using namespace vantor::library;

std::string hex(char digit, std::size_t n) { return std::string(n, digit); }

Receipt receipt(const std::string& game) {
    Receipt r;
    r.environment_id = "env_production";
    r.game_id = game;
    r.release_id = "rel_" + game;
    r.build_id = "build_" + game;
    r.qualification_id = "qual_1";
    r.execution_mode = "standalone";
    r.platform = "windows";
    r.client_sha256 = hex('a', 64);
    r.client_size = 734'003'200;
    r.runtime.template_ = {"tset_1", "4.3.0", hex('1', 40), "sha256:" + hex('2', 64), {}};
    r.runtime.template_.products.push_back({"windows-amd64-client", "sha256:" + hex('3', 64), "sha256:" + hex('4', 64),
                                            104'857'600, "bin/game.exe", "sha256:" + hex('5', 64)});
    r.runtime.export_stamp = {"vantor.export.v1", "4.3.1", hex('6', 40)};
    return r;
}

Journal make_journal() {
    Journal journal;
    journal.location = "/home/player/Vantor Library";
    for (int i = 0; i < 64; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "game-%02d", i);
        Record record;
        record.game_id = id;
        record.title = std::string("Ōkami Drift \"") + id + "\"";
        record.artwork = std::string("/v1/store/games/") + id + "/art.png";
        record.status = Status::complete;
        record.receipt = Installation{receipt(id)};
        record.installed = record.receipt;
        record.available =
            Installation{Download{id, "sv_2", "2.0", "windows-x64", "game.zip", 1'048'576, hex('b', 64)}};
        record.program = "bin/game.exe";
        record.priority = i;
        record.players["player-a"] = {1'700'000'000'000, 3600, true, {"Favourites", "Racing"}};
        record.players["player-b"] = {1'690'000'000'000, 60, false, {}};
        record.space = Space{1'000'000, 500'000'000'000, "/dev/nvme0n1p2"};
        journal.records.emplace(record_key(id), std::move(record));
    }
    for (int i = 0; i < 30; ++i) {
        journal.updates.push_back({"game-" + std::to_string(i), "Title", std::nullopt, 1'700'000'000'000 - i,
                                   UpdateTrigger::automatic, 1'048'576});
    }
    return journal;
}

const BuildLookup kNone = [](std::string_view, std::string_view, const Receipt&) { return false; };

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    static const vantor::library::Journal journal = bench::make_journal();
    static const std::string text = vantor::library::journal_bytes(journal).value();
    // Our reader must give the journal back, or the comparison means nothing.
    auto ours = vantor::library::read_journal_text(text, bench::kNone);
    if (!ours || ours->journal != journal) {
        std::cerr << "library_journal_bench: the journal does not read back\n";
        return 1;
    }
    static const boost::json::value dom = bench::boost_dom(text, "library_journal_bench");
    std::cout << "library_journal_bench: " << journal.records.size() << " records, " << journal.updates.size()
              << " updates, " << text.size() << " bytes of text\n";

    benchmark::RegisterBenchmark("write_journal", [](benchmark::State& state) {
        for (auto _ : state) {
            auto bytes = vantor::library::journal_bytes(journal);
            benchmark::DoNotOptimize(bytes);
        }
        bench::set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_boost_serialize", [](benchmark::State& state) {
        bench::boost_serialize(state, dom, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_journal", [](benchmark::State& state) {
        for (auto _ : state) {
            auto loaded = vantor::library::read_journal_text(text, bench::kNone);
            benchmark::DoNotOptimize(loaded);
        }
        bench::set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_boost_parse", [](benchmark::State& state) {
        bench::boost_parse(state, text);
    })->Unit(benchmark::kMillisecond);
    return bench::run_registered_with_ratios(
        {{"write_journal", "anchor_boost_serialize"}, {"read_journal", "anchor_boost_parse"}});
}
