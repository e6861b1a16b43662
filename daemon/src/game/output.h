#pragma once

// A launched game's standard output and error, drained by relay threads for
// the game's whole life so that it never blocks on a full pipe. The first
// mebibyte goes to an optional log file and the last 4096 bytes stay in
// memory: the log file ends with them, and the crash record of a game that
// ended badly quotes them.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "library/records.h"
#include "platform/unique_fd.h"

namespace vantor::game::output {

class Capture;

// Opens the log file (none: no log file; one that cannot be opened: the
// capture works without it) and starts one relay thread, "game-output", per
// valid pipe: standard output first, then standard error.
Capture start(platform::UniqueFd out, platform::UniqueFd err, std::optional<std::filesystem::path> log_path,
              std::chrono::steady_clock::time_point started);

// After the game's exit: waits at most 500 ms in all for the relays to end,
// finalises the log file, and gives the crash record for `wait_status` (as
// waitpid gives it; none for exit code 0), run for `now` - started, with the
// log file's path when one was opened and the output's tail as text.
std::optional<library::Crash> finish(Capture& capture, int wait_status, std::chrono::steady_clock::time_point now);

// The capture of one game's output. Releasing it finalises the log file once,
// if finish has not. A relay still running goes on draining its pipe on its
// own.
class Capture {
public:
    Capture(Capture&&) noexcept;
    Capture& operator=(Capture&&) noexcept;
    ~Capture();

    // What the relays share with the capture, behind one mutex.
    struct Shared;

private:
    friend Capture start(platform::UniqueFd, platform::UniqueFd, std::optional<std::filesystem::path>,
                         std::chrono::steady_clock::time_point);
    friend std::optional<library::Crash> finish(Capture&, int, std::chrono::steady_clock::time_point);

    Capture(std::shared_ptr<Shared> shared, std::optional<std::filesystem::path> log_path,
            std::chrono::steady_clock::time_point started, int relays);
    void finalise() noexcept;

    std::shared_ptr<Shared> shared_;
    std::optional<std::filesystem::path> log_path_;  // when the log file was opened
    std::chrono::steady_clock::time_point started_;
    int relays_ = 0;
};

}  // namespace vantor::game::output
