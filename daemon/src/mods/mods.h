#pragma once

// The mods manager: the state the `mod` command reports, and the one worker
// thread that carries out an accepted action while holding the folder's
// "operation.lock".

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mods/platform.h"
#include "mods/records.h"
#include "mods/release.h"

namespace vantor::mods {

// Fired when sent or dropped.
class CancelSender {
public:
    CancelSender() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    CancelSender(CancelSender&&) = default;
    CancelSender& operator=(CancelSender&& other) noexcept {
        fire();
        flag_ = std::move(other.flag_);
        return *this;
    }
    ~CancelSender() { fire(); }
    void fire() {
        if (flag_) flag_->store(true);
    }
    std::shared_ptr<const std::atomic<bool>> receiver() const { return flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

struct Worker {
    std::thread thread;
    CancelSender cancel;
};

struct State {
    std::string version;
    std::string message;
    std::vector<Prerequisite> missing;
    std::optional<std::string> folder;
    bool removable = false;
    Phase phase = Phase::ready;
    std::optional<Worker> worker;
};

struct ManagerOptions {
    // "https://" and the host downloads come from.
    std::string download_origin;
    std::shared_ptr<Programs> programs;
    // None when the build holds no release (the feature is unavailable) or
    // when its manifest does not read (`release_unreadable`).
    const Release* release = nullptr;
    // How often the game monitor looks again.
    std::chrono::milliseconds poll_interval{2000};
    bool release_unreadable = false;
};

class Manager {
public:
    Manager(std::filesystem::path root, ManagerOptions options);
    ~Manager();
    const std::filesystem::path& root() const { return root_; }
    Programs& programs() const { return *options_.programs; }
    const Release* release() const { return options_.release; }
    const std::string& download_origin() const { return options_.download_origin; }
    std::chrono::milliseconds poll_interval() const { return options_.poll_interval; }

    Snapshot snapshot() const;
    template <typename F>
    auto with_state(F&& f) {
        std::lock_guard lock(mutex_);
        return f(state_);
    }

private:
    std::filesystem::path root_;
    ManagerOptions options_;
    mutable std::mutex mutex_;
    State state_;
};

bool is_busy(Phase phase);

// Root "mods/quillrock" under the data directory's canonical path.
std::shared_ptr<Manager> new_mods_manager(const std::filesystem::path& data_dir);
// Shutdown: cancels the worker at its wait and waits for its thread.
boost::asio::awaitable<void> stop_worker(Manager& manager);
// Returns at once: the snapshot or a refusal message.
std::expected<Snapshot, std::string> handle_mod_command(std::shared_ptr<Manager> manager, const Action& action);
void set_status(Manager& manager, Phase phase, std::string message);

// One operation, start to end, on the calling thread; none when cancelled.
// The worker thread's body; exposed for tests.
std::optional<std::string> run_worker_operation(std::shared_ptr<Manager> manager, const Action& action,
                                                std::shared_ptr<const std::atomic<bool>> cancel);

}  // namespace vantor::mods
