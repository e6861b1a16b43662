#pragma once

// One answer per response state, in the states' declared order, as the
// daemon writes it: the payloads are the record samples of the feature
// families. Shared by the response tests, the fuzz corpus and the benchmark.

#include <string>
#include <string_view>
#include <vector>

namespace vantor::testing::response_samples {

struct Sample {
    std::string_view state;
    std::string text;
    // It holds numbers kept as read (2.50) that JavaScript would write anew.
    bool numbers_as_read = false;
};
std::vector<Sample> samples();

}  // namespace vantor::testing::response_samples
