#include "game/process_task.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <system_error>
#include <thread>

namespace vantor::game {

namespace asio = boost::asio;

struct ProcessTask::State {
    std::optional<Outcome> result;
    // Touched on the run time's thread only.
    runtime::Watch<bool> ended{false};
};

namespace {

// Delivers the job's result to the run time, or launch_failed when the job
// is dropped before it gave one (it threw, or the pool never ran it).
class Completion {
public:
    Completion(asio::any_io_executor executor, std::shared_ptr<ProcessTask::State> state)
        : executor_(std::move(executor)), state_(std::move(state)) {}
    Completion(Completion&& other) noexcept = default;
    Completion& operator=(Completion&&) = delete;
    ~Completion() { deliver(Problem::launch_failed); }

    void deliver(Outcome outcome) {
        if (!state_) return;
        asio::post(executor_, [state = std::move(state_), outcome] {
            state->result = outcome;
            state->ended.publish(true);
        });
    }

private:
    asio::any_io_executor executor_;
    std::shared_ptr<ProcessTask::State> state_;
};

}  // namespace

ProcessTask::ProcessTask(Job job) : job_(std::move(job)), state_(std::make_shared<State>()) {}

ProcessTask::~ProcessTask() = default;

const std::optional<Outcome>& ProcessTask::result() const { return state_->result; }

asio::awaitable<std::optional<Outcome>> ProcessTask::wait() {
    auto state = state_;
    if (job_) {
        Completion completion(co_await asio::this_coro::executor, state);
        // A thread of its own for as long as the game runs: the blocking pool
        // stays free for the unpacks and hashes that share it.
        try {
            std::thread([job = std::move(job_), completion = std::move(completion)]() mutable {
                Outcome outcome = Problem::launch_failed;
                try {
                    outcome = job();
                } catch (...) {
                    // Its details go nowhere: the launch failed, the daemon goes on.
                }
                completion.deliver(outcome);
            }).detach();
        } catch (const std::system_error&) {
            // No thread: the dropped completion answers launch_failed.
        }
        job_ = nullptr;
    }
    auto ended = state->ended.subscribe();
    while (!state->result) {
        // A local first: g++ 12 miscompiles `if (!co_await ...)` in a loop.
        const bool changed = co_await ended.changed();
        if (!changed) co_return std::nullopt;
    }
    co_return state->result;
}

ProcessTask run_launch_game(std::shared_ptr<Launcher> launcher, LaunchArguments arguments) {
    return ProcessTask([launcher = std::move(launcher), arguments = std::move(arguments)]() mutable {
        return launcher->launch_game(std::move(arguments));
    });
}

ProcessTask run_spawn_process(std::shared_ptr<Launcher> launcher, ProcessArguments arguments) {
    return ProcessTask([launcher = std::move(launcher), arguments = std::move(arguments)]() mutable {
        return launcher->spawn_process(std::move(arguments));
    });
}

}  // namespace vantor::game
