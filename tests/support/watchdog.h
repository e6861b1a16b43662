#pragma once

// A bound for a test whose run time may never give its thread back (a wait
// that wakes at once, over and over): unless dismissed within the bound, it
// says why and ends the process, which fails the test.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vantor::testing {

class Watchdog {
public:
    Watchdog(std::chrono::seconds bound, std::string what)
        : thread_([this, bound, what = std::move(what)] {
              std::unique_lock held(lock_);
              if (!dismissed_changed_.wait_for(held, bound, [this] { return dismissed_; })) {
                  std::fprintf(stderr, "%s within %lld s\n", what.c_str(), static_cast<long long>(bound.count()));
                  std::_Exit(1);
              }
          }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() { dismiss(); }

    void dismiss() {
        {
            std::lock_guard held(lock_);
            dismissed_ = true;
        }
        dismissed_changed_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable dismissed_changed_;
    bool dismissed_ = false;
    std::thread thread_;
};

}  // namespace vantor::testing
