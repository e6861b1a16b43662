#pragma once

// A download stood in for by a thread: it copies bytes into a partial file
// piece by piece and tells a WrittenExtent, as the ranged download does,
// so that a reader on another thread can follow it.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "download/written_extent.h"
#include "platform/unique_fd.h"

namespace vantor::unpack::testing_support {

struct FeedPlan {
    std::size_t stop_after = SIZE_MAX;   // bytes written before the end
    bool complete = true;                // how the download ends
    std::size_t restart_at = SIZE_MAX;   // emptied once this much is written
    std::size_t present = 0;             // already in the file when it opens (a resume)
    std::chrono::microseconds pause{0};  // between pieces
    unsigned seed = 1;                   // piece sizes: 1 byte to 96 KiB
    bool hang = false;                   // after stop_after, waits for join() before it ends
};

class Feeder {
public:
    Feeder(std::string bytes, std::filesystem::path partial, FeedPlan plan = {})
        : bytes_(std::move(bytes)), partial_(std::move(partial)), plan_(plan) {}
    ~Feeder() { join(); }

    const std::shared_ptr<download::WrittenExtent>& extent() const { return extent_; }

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void join() {
        released_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        platform::UniqueFd fd(::open(partial_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        std::size_t at = std::min(plan_.present, bytes_.size());
        if (at > 0) (void)!::pwrite(fd.get(), bytes_.data(), at, 0);
        extent_->opened(platform::UniqueFd(::dup(fd.get())), at);
        std::mt19937 random(plan_.seed);
        bool restarted = false;
        const std::size_t end = std::min(bytes_.size(), plan_.stop_after);
        while (at < end) {
            if (!restarted && at >= plan_.restart_at) {
                restarted = true;
                // Time for the reader to take what is there.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                (void)!::ftruncate(fd.get(), 0);
                at = 0;
                extent_->restarted();
                continue;
            }
            // Mostly small pieces, now and then a large one.
            std::size_t piece = random() % 8 == 0 ? 1 + random() % 98'304 : 1 + random() % 4096;
            piece = std::min(piece, end - at);
            (void)!::pwrite(fd.get(), bytes_.data() + at, piece, static_cast<off_t>(at));
            at += piece;
            extent_->advanced(at);
            if (plan_.pause.count() > 0) std::this_thread::sleep_for(plan_.pause);
        }
        while (plan_.hang && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        extent_->ended(plan_.complete && at == bytes_.size());
    }

    std::string bytes_;
    std::filesystem::path partial_;
    FeedPlan plan_;
    std::shared_ptr<download::WrittenExtent> extent_ = std::make_shared<download::WrittenExtent>();
    std::atomic<bool> released_{false};
    std::thread thread_;
};

}  // namespace vantor::unpack::testing_support
