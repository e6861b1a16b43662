#pragma once

// One desktop record against Boost.JSON: read as a client reads it and
// written as the daemon writes it, beside Boost's parse of the same text into
// its DOM and serialize of that DOM. The ratios (ours / Boost) follow the
// table.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "boost_anchor.h"
#include "json/codec.h"
#include "ratio_reporter.h"

namespace bench {

// Runs the four benchmarks on `record`, which lives as long as the program;
// `what` describes it on the first line. Call after benchmark::Initialize.
template <typename T>
int run_record_against_boost(const char* program, const std::string& name, const T& record, const std::string& what) {
    namespace json = vantor::json;
    static const std::string text = json::to_json(record);
    // Both readers must accept the text, or the comparison means nothing.
    auto ours = json::read_text<T>(text, {.dialect = &json::kContentDialect});
    if (!ours || *ours != record) {
        std::cerr << program << ": our reader refused its own text\n";
        std::exit(1);
    }
    static const boost::json::value dom = boost_dom(text, program);
    std::cout << program << ": " << what << ", " << text.size() << " bytes of text\n";

    const std::string read = "read_" + name, write = "write_" + name;
    benchmark::RegisterBenchmark(read.c_str(), [](benchmark::State& state) {
        for (auto _ : state) {
            auto again = json::read_text<T>(text, {.dialect = &json::kContentDialect});
            benchmark::DoNotOptimize(again);
        }
        set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_boost_parse", [](benchmark::State& state) {
        boost_parse(state, text);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(write.c_str(), [&record](benchmark::State& state) {
        for (auto _ : state) {
            auto written = json::to_json(record);
            benchmark::DoNotOptimize(written);
        }
        set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_boost_serialize", [](benchmark::State& state) {
        boost_serialize(state, dom, text.size());
    })->Unit(benchmark::kMillisecond);
    return run_registered_with_ratios({{read, "anchor_boost_parse"}, {write, "anchor_boost_serialize"}});
}

}  // namespace bench
