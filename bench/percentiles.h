#pragma once

// The median, 90th percentile and mean of one side's timings, and the 99th
// percentile alone.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

struct Percentiles {
    double p50 = 0, p90 = 0, mean = 0;
};

inline Percentiles percentiles(std::vector<double> values) {
    Percentiles p;
    if (values.empty()) return p;
    std::sort(values.begin(), values.end());
    p.p50 = values[values.size() / 2];
    p.p90 = values[std::min(values.size() - 1, values.size() * 9 / 10)];
    for (double v : values) p.mean += v;
    p.mean /= static_cast<double>(values.size());
    return p;
}

// The 99th percentile of `values` (not empty), which it partly reorders.
inline double p99(std::vector<double>& values) {
    const auto at = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) * 99 / 100);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

}  // namespace bench
