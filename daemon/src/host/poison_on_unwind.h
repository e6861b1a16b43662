#pragma once

// Marks a flag when the scope holding it is left by an exception: a lock's
// holder or a registry's step that did not finish leaves its state poisoned.

#include <exception>

namespace vantor::host {

class PoisonOnUnwind {
public:
    explicit PoisonOnUnwind(bool& poisoned) : poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonOnUnwind() {
        if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
    }
    PoisonOnUnwind(const PoisonOnUnwind&) = delete;
    PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;

private:
    bool& poisoned_;
    int exceptions_;
};

}  // namespace vantor::host
