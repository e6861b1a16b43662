#pragma once

// The daemon this program started: its process number, the write end of its
// standard input (never written; closing it stops the daemon) and a flag set
// when it has ended. The daemon is never killed from here.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace vantor::ui {

class ExitFlag {
public:
    void set();
    bool is_set() const;
    // True when the flag was set within `limit`.
    bool wait_for(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

class DaemonProcess {
public:
    // Starts `executable` with "--data-dir" and `data_dir`, standard input a
    // pipe, output and error /dev/null.
    static platform::IoResult<std::unique_ptr<DaemonProcess>> start(const std::filesystem::path& executable,
                                                                    const std::filesystem::path& data_dir);
    ~DaemonProcess();

    pid_t pid() const { return pid_; }
    std::shared_ptr<const ExitFlag> exited() const { return exited_; }
    // Lets the daemon go: it stops when its input ends.
    void close_input() { input_.reset(); }

private:
    DaemonProcess(pid_t pid, platform::UniqueFd input, std::shared_ptr<ExitFlag> exited)
        : pid_(pid), input_(std::move(input)), exited_(std::move(exited)) {}
    pid_t pid_;
    platform::UniqueFd input_;
    std::shared_ptr<ExitFlag> exited_;
};

// Closes the daemon's input and waits for it to end, at most `limit`;
// false (and the warning "helper_stop_timed_out") when it did not.
bool stop_daemon_and_wait(std::unique_ptr<DaemonProcess> daemon,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vantor::ui
