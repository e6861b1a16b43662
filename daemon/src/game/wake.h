#pragma once

// A launch's wake: any thread may ring it, and the launch's wait, which
// watches it beside the game's end, returns. Ringing it costs a write; a
// launch with nothing to do sleeps on it without a timer.

#include "platform/unique_fd.h"

namespace vantor::game {

class Wake {
public:
    Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    explicit operator bool() const { return static_cast<bool>(fd_); }
    // Readable from the first ring until the next drain.
    int handle() const { return fd_.get(); }
    void ring() const;
    void drain() const;

private:
    platform::UniqueFd fd_;
};

}  // namespace vantor::game
