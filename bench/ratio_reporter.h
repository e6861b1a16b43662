#pragma once

// The console table, then ours / anchor from the medians when there are
// repetitions, else from the single runs; a pair may scale its ratio (e.g.
// to compare time per byte of two sizes).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Each pair names a benchmark of ours and the anchor it is compared with.
    RatioReporter(OutputOptions options, std::vector<std::pair<std::string, std::string>> pairs)
        : ConsoleReporter(options) {
        for (auto& [ours, anchor] : pairs) pairs_.push_back(Pair{std::move(ours), std::move(anchor), 1.0, {}});
    }

    // ours / anchor times `scale`, printed with `label`.
    void add(std::string ours, std::string anchor, double scale, std::string label) {
        pairs_.push_back(Pair{std::move(ours), std::move(anchor), scale, std::move(label)});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedRealTime();
            } else {
                singles_[name].push_back(run.GetAdjustedRealTime());
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        for (const Pair& pair : pairs_) {
            auto a = time_of(pair.ours);
            auto b = time_of(pair.anchor);
            if (!a || !b || *b <= 0) continue;
            char line[200];
            std::snprintf(line, sizeof line, "ratio %s / %s%s%s: %.2f\n", pair.ours.c_str(), pair.anchor.c_str(),
                          pair.label.empty() ? "" : ", ", pair.label.c_str(), *a / *b * pair.scale);
            out << line;
        }
        out.flush();
    }

private:
    std::optional<double> time_of(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto s = singles_.find(name);
        if (s == singles_.end() || s->second.empty()) return std::nullopt;
        double sum = 0;
        for (double t : s->second) sum += t;
        return sum / static_cast<double>(s->second.size());
    }

    struct Pair {
        std::string ours;
        std::string anchor;
        double scale;
        std::string label;
    };
    std::vector<Pair> pairs_;
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> singles_;
};

using BenchmarkFunction = void (*)(benchmark::State&);

// benchmark::Initialize with the two sides' repetitions interleaved, so that
// a change in the machine's load falls on both alike; a flag given later
// wins. False on an argument it does not know.
inline bool initialize_interleaved(int argc, char** argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Runs the benchmarks registered so far, with the ratios of the pairs after
// the table.
inline int run_registered_with_ratios(std::vector<std::pair<std::string, std::string>> pairs) {
    RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Registers the benchmarks, timed in milliseconds, and runs them so.
inline int run_with_ratios(const std::vector<std::pair<const char*, BenchmarkFunction>>& benchmarks,
                           std::vector<std::pair<std::string, std::string>> pairs) {
    for (const auto& [name, fn] : benchmarks) benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    return run_registered_with_ratios(std::move(pairs));
}

}  // namespace bench
