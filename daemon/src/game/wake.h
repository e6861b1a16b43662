#pragma once

// A wake for a thread that sleeps on descriptors without a timer: any
// thread may ring it, and the wait that watches it returns. Ringing it
// costs a write; the launch's and the accept thread's waits use one each.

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
