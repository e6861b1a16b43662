#pragma once

// A short queue of answers between a handler that answers a request with a
// sequence and the connection task that writes them: the handler waits
// while it is full, so a client that reads slowly holds the handler back.
// Both ends run on the daemon's one run-time thread.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include "protocol/response.h"

namespace boost::asio {
class any_io_executor;
}

namespace vantor::server {

class AnswerQueue {
public:
    explicit AnswerQueue(std::size_t capacity) : capacity_(capacity) {}
    AnswerQueue(const AnswerQueue&) = delete;
    AnswerQueue& operator=(const AnswerQueue&) = delete;

    // Waits for room, then moves the answer in; false when the writing end
    // is gone (nothing queued). By reference: g++ 12 destroys a coroutine's
    // argument temporaries twice in some co_await expressions.
    boost::asio::awaitable<bool> push(protocol::Response& answer);
    // The next answer; nothing once the queue is closed and empty.
    boost::asio::awaitable<std::optional<protocol::Response>> pop();
    // The handler's end: nothing more comes.
    void close();
    // The writer's end: nothing more is taken.
    void drop_receiver();

    std::size_t size() const { return answers_.size(); }

private:
    struct Waiter;
    boost::asio::awaitable<void> wait(std::shared_ptr<Waiter>& slot);
    static void wake(std::shared_ptr<Waiter>& slot);

    std::size_t capacity_;
    std::deque<protocol::Response> answers_;
    bool closed_ = false;
    bool receiver_gone_ = false;
    std::shared_ptr<Waiter> sender_waiting_;
    std::shared_ptr<Waiter> receiver_waiting_;
};

}  // namespace vantor::server
