/*
 * Holds answers in a deque and lets each end sleep on a timer set to the latest possible time.
 * `push` and `pop` park in `wait` and recheck their condition on resuming; the opposite end
 * changes the state first, then calls `wake`. Each end has a single slot, so one push and one pop
 * may wait at a time.
 */
#include "server/answer_queue.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vantor::server {

namespace asio = boost::asio;

struct AnswerQueue::Waiter {
    explicit Waiter(const asio::any_io_executor& executor) : timer(executor, asio::steady_timer::time_point::max()) {}
    asio::steady_timer timer;
};

asio::awaitable<void> AnswerQueue::wait(std::shared_ptr<Waiter>& slot) {
    auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
    slot = waiter;
    boost::system::error_code ec;
    co_await waiter->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // `wake` has already emptied the slot when it ends the wait, and a newer waiter may be in it;
    // only this wait's own entry is cleared.
    if (slot == waiter) slot.reset();
}

void AnswerQueue::wake(std::shared_ptr<Waiter>& slot) {
    if (slot) slot->timer.cancel();
    slot.reset();
}

asio::awaitable<bool> AnswerQueue::push(protocol::Response& answer) {
    while (!receiver_gone_ && answers_.size() >= capacity_) {
        co_await wait(sender_waiting_);
        // A lost race ends the wait too.
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return false;
    }
    if (receiver_gone_) co_return false;
    // Moved only here, so a false result leaves the caller's answer untouched.
    answers_.push_back(std::move(answer));
    wake(receiver_waiting_);
    co_return true;
}

asio::awaitable<std::optional<protocol::Response>> AnswerQueue::pop() {
    while (answers_.empty() && !closed_) {
        co_await wait(receiver_waiting_);
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return std::nullopt;
    }
    // A closed queue still hands out what it holds: with two answers left, two pops succeed and
    // the third gets nothing.
    if (answers_.empty()) co_return std::nullopt;
    protocol::Response next = std::move(answers_.front());
    answers_.pop_front();
    wake(sender_waiting_);
    co_return next;
}

void AnswerQueue::close() {
    closed_ = true;
    wake(receiver_waiting_);
}

void AnswerQueue::drop_receiver() {
    receiver_gone_ = true;
    answers_.clear();
    wake(sender_waiting_);
}

}  // namespace vantor::server
