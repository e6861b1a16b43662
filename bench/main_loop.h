#pragma once

// The window benchmarks' wait: the main loop turned without blocking until
// `done`, so that a timed event is seen as soon as it is dispatched.

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace bench {

inline bool pump_until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::yield();
    }
    return done();
}

}  // namespace bench
