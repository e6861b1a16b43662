#pragma once

// A bench loop that times each call and reports each client's 99th
// percentile in microseconds, averaged over the clients.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/percentiles.h"

namespace bench {

// `request()` is made before the clock starts; `answered(request)` is the
// timed call, false to end the run with `error`.
template <class Request, class Answered>
void run_with_p99(benchmark::State& state, const char* error, Request request, Answered answered) {
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto made = request();
        const auto started = std::chrono::steady_clock::now();
        if (!answered(made)) {
            state.SkipWithError(error);
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
    state.SetItemsProcessed(state.iterations());
    if (micros.empty()) return;
    state.counters["p99_us"] = benchmark::Counter(p99(micros), benchmark::Counter::kAvgThreads);
}

}  // namespace bench
