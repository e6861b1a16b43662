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
#include <optional>
#include <string>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace vantor::ui {

class ExitFlag {
public:
    // `status` as waitpid gave it, when it gave one.
    void set(std::optional<int> status = std::nullopt);
    bool is_set() const;
    // True when the flag was set within `limit`.
    bool wait_for(std::chrono::milliseconds limit) const;
    // The exit code of a daemon that exited (not one ended by a signal).
    std::optional<int> exit_code() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
    std::optional<int> status_;
};

// The daemon's standard error: its end kept while the daemon starts (it
// says why a daemon could not start), read and dropped after, so that the
// daemon never waits on a full pipe.
class StartOutput {
public:
    static constexpr std::size_t kKept = 8 * 1024;
    void append(std::string_view bytes);
    void end();
    // What was kept, once the daemon's side has closed or `limit` passed.
    std::string text(std::chrono::milliseconds limit) const;
    // The daemon serves: nothing more is kept.
    void served();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string kept_;
    bool ended_ = false;
    bool keeping_ = true;
};

class DaemonProcess {
public:
    // Starts `executable` with "--data-dir" and `data_dir`, standard input a
    // pipe, output /dev/null, error a pipe that this program reads.
    static platform::IoResult<std::unique_ptr<DaemonProcess>> start(const std::filesystem::path& executable,
                                                                    const std::filesystem::path& data_dir);
    ~DaemonProcess();

    pid_t pid() const { return pid_; }
    std::shared_ptr<const ExitFlag> exited() const { return exited_; }
    const StartOutput& start_output() const { return *output_; }
    // It answered: its later output is not kept.
    void served() { output_->served(); }
    // Lets the daemon go: it stops when its input ends.
    void close_input() { input_.reset(); }

private:
    DaemonProcess(pid_t pid, platform::UniqueFd input, std::shared_ptr<ExitFlag> exited,
                  std::shared_ptr<StartOutput> output)
        : pid_(pid), input_(std::move(input)), exited_(std::move(exited)), output_(std::move(output)) {}
    pid_t pid_;
    platform::UniqueFd input_;
    std::shared_ptr<ExitFlag> exited_;
    std::shared_ptr<StartOutput> output_;
};

// Closes the daemon's input and waits for it to end, at most `limit`;
// false (and the warning "helper_stop_timed_out") when it did not.
bool stop_daemon_and_wait(std::unique_ptr<DaemonProcess> daemon,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vantor::ui
