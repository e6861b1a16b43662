#pragma once

// How far a download's partial file holds bytes that stay, for a reader on
// another thread that unpacks while the download goes on: the download
// reports the file opened, each piece written and its end; the reader
// waits for more. Pure: no run time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/unique_fd.h"

namespace vantor::download {

class WrittenExtent {
public:
    struct View {
        int fd = -1;              // the partial file, for reading at offsets
        std::uint64_t mark = 0;   // bytes from the start that are written
        unsigned generation = 0;  // 0 until opened; changes when the file is emptied
        bool ended = false;
        bool complete = false;  // ended with the whole file verified in place
    };

    // The partial file opened, `present` bytes already in it; `fd` is a
    // descriptor of its own. A second opening only counts as a change: the
    // first descriptor may be in use.
    void opened(platform::UniqueFd fd, std::uint64_t present) {
        std::lock_guard lock(mutex_);
        if (!fd_) fd_ = std::move(fd);
        mark_ = generation_ == 0 ? present : 0;
        ++generation_;
        changed_.notify_all();
    }
    // Emptied to start again: what was read of it no longer holds.
    void restarted() {
        std::lock_guard lock(mutex_);
        mark_ = 0;
        ++generation_;
        changed_.notify_all();
    }
    void advanced(std::uint64_t to) {
        std::lock_guard lock(mutex_);
        if (to > mark_) mark_ = to;
        changed_.notify_all();
    }
    // The first call counts.
    void ended(bool complete) {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        complete_ = complete;
        changed_.notify_all();
    }

    // Waits until more than `position` bytes are written, the file is
    // emptied or the download ends, or `timeout` passes.
    View wait_beyond(std::uint64_t position, unsigned generation, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] {
            return ended_ || (generation_ != 0 && (generation_ != generation || mark_ > position));
        });
        return View{fd_.get(), mark_, generation_, ended_, complete_};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    platform::UniqueFd fd_;
    std::uint64_t mark_ = 0;
    unsigned generation_ = 0;
    bool ended_ = false;
    bool complete_ = false;
};

}  // namespace vantor::download
