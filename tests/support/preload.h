#pragma once

// A library loaded (LD_PRELOAD) into the programs a test starts while this
// lives, the daemon among them; the environment is put back after.

#include <cstdlib>
#include <string>

namespace vantor::testing {

class Preloaded {
public:
    explicit Preloaded(const char* library) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        had_asan_ = asan != nullptr;
        old_asan_ = asan ? asan : "";
        ::setenv("LD_PRELOAD", library, 1);
        // Our library comes before the sanitizer's runtime, and may.
        ::setenv("ASAN_OPTIONS", (old_asan_ + ":verify_asan_link_order=0").c_str(), 1);
    }
    Preloaded(const Preloaded&) = delete;
    Preloaded& operator=(const Preloaded&) = delete;
    ~Preloaded() {
        ::unsetenv("LD_PRELOAD");
        if (had_asan_)
            ::setenv("ASAN_OPTIONS", old_asan_.c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }

private:
    bool had_asan_ = false;
    std::string old_asan_;
};

}  // namespace vantor::testing
