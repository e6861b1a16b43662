#pragma once

// A count of open holds: a service hands a hold to each of its followers
// (a watch stream) and reads how many are open, e.g. to skip work that no
// one would see. Everything runs on the daemon's one run-time thread.

#include <cstddef>
#include <memory>
#include <utility>

namespace vantor::runtime {

// Adds one to its count, and keeps its owner alive, for as long as it lives.
// Move-only; an empty hold counts nothing.
class Hold {
public:
    Hold() = default;
    Hold(Hold&& other) noexcept : count_(std::exchange(other.count_, nullptr)), owner_(std::move(other.owner_)) {}
    Hold& operator=(Hold&& other) noexcept {
        if (this != &other) {
            release();
            count_ = std::exchange(other.count_, nullptr);
            owner_ = std::move(other.owner_);
        }
        return *this;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    explicit operator bool() const noexcept { return count_ != nullptr; }

private:
    friend class OpenCount;
    Hold(std::shared_ptr<std::size_t> count, std::shared_ptr<const void> owner)
        : count_(std::move(count)), owner_(std::move(owner)) {
        ++*count_;
    }
    void release() noexcept {
        if (count_) --*count_;
        count_.reset();
        owner_.reset();
    }

    std::shared_ptr<std::size_t> count_;  // shared, so a hold may outlive its count's keeper
    std::shared_ptr<const void> owner_;
};

class OpenCount {
public:
    // A new hold on this count; `owner` is kept alive while it lives.
    Hold take(std::shared_ptr<const void> owner = nullptr) const { return Hold(count_, std::move(owner)); }
    std::size_t open() const noexcept { return *count_; }

private:
    std::shared_ptr<std::size_t> count_ = std::make_shared<std::size_t>(0);
};

}  // namespace vantor::runtime
