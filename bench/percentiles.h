#pragma once

// The median, 90th percentile and mean of one side's timings.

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

}  // namespace bench
