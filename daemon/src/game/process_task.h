#pragma once

// A game's launch as a task of the run time: the blocking launcher call runs
// on a thread of its own, and the run time only waits for it. A job
// that ends without a result (it threw, or never ran) is launch_failed.
// Dropping the task, or giving up a wait, leaves the job running to its end.

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "game/launcher.h"

namespace vantor::game {

class ProcessTask {
public:
    using Job = std::move_only_function<Outcome()>;
    explicit ProcessTask(Job job);
    ProcessTask(ProcessTask&&) noexcept = default;
    ProcessTask& operator=(ProcessTask&&) noexcept = default;
    ~ProcessTask();

    // The first call starts the job on its thread; every call waits
    // for its result. A cancelled wait ends at once with none.
    boost::asio::awaitable<std::optional<Outcome>> wait();
    bool started() const { return !job_; }
    // The job's result once it has ended.
    const std::optional<Outcome>& result() const;

    // What the job shares with the task: its result, once it has one.
    struct State;

private:
    Job job_;
    std::shared_ptr<State> state_;
};

ProcessTask run_launch_game(std::shared_ptr<Launcher> launcher, LaunchArguments arguments);
ProcessTask run_spawn_process(std::shared_ptr<Launcher> launcher, ProcessArguments arguments);

}  // namespace vantor::game
