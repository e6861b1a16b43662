#pragma once

// A one-shot report from a game's blocking launch to the run time: sent at
// most once from any thread, received on the run time's thread. A sender
// dropped without sending closes the report.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <optional>
#include <utility>

#include "runtime/watch.h"

namespace vantor::game {

template <typename T>
class Report {
    struct State {
        std::optional<T> value;
        bool closed = false;
        // Touched on the run time's thread only.
        runtime::Watch<bool> arrived{false};
    };

public:
    class Sender {
    public:
        Sender() = default;
        Sender(Sender&& other) noexcept = default;
        Sender& operator=(Sender&& other) noexcept {
            if (this != &other) {
                finish(std::nullopt);
                executor_ = std::move(other.executor_);
                state_ = std::move(other.state_);
            }
            return *this;
        }
        ~Sender() { finish(std::nullopt); }

        // The first value counts; the sender is spent afterwards.
        void send(T value) { finish(std::move(value)); }
        explicit operator bool() const { return state_ != nullptr; }

    private:
        friend class Report;
        Sender(boost::asio::any_io_executor executor, std::shared_ptr<State> state)
            : executor_(std::move(executor)), state_(std::move(state)) {}

        void finish(std::optional<T> value) {
            if (!state_) return;
            // Handed to the run time: its thread alone touches the state.
            boost::asio::post(executor_, [state = std::move(state_), value = std::move(value)]() mutable {
                if (state->value || state->closed) return;
                if (value) {
                    state->value = std::move(value);
                } else {
                    state->closed = true;
                }
                state->arrived.publish(true);
            });
        }

        boost::asio::any_io_executor executor_;
        std::shared_ptr<State> state_;
    };

    Report() : state_(std::make_shared<State>()) {}

    // The one sender, delivering to the run time of `executor`.
    Sender sender(boost::asio::any_io_executor executor) { return Sender(std::move(executor), state_); }

    // The value, once it has arrived.
    const std::optional<T>& value() const { return state_->value; }
    // A value arrived, or the sender is gone.
    bool settled() const { return state_->value.has_value() || state_->closed; }

    // Completes once the report has settled; a cancelled wait ends early.
    boost::asio::awaitable<void> settled_wait() {
        auto state = state_;
        auto arrived = state->arrived.subscribe();
        while (!(state->value || state->closed)) {
            // A local first: g++ 12 miscompiles `if (!co_await ...)` in a loop.
            const bool changed = co_await arrived.changed();
            if (!changed) co_return;
        }
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace vantor::game
