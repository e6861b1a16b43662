#pragma once

// Waits for what a test races against (a request arrived, a file written),
// with a bound of seconds: a busy machine may be slow to get there, and a
// fixed sleep before the check would then fail by chance.

#include <chrono>
#include <thread>

namespace vantor::testing {

// Asks `done` every 10 ms until it holds or `bound` has passed: whether it held.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace vantor::testing
