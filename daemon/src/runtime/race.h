#pragma once

// A platform request made for the signed-in player must not outlive the
// session: it is awaited in a race against the session's cancel signal.

#include <boost/asio/awaitable.hpp>

#include <optional>

#include "runtime/either.h"
#include "runtime/watch.h"

namespace vantor::runtime {

using CancelSignal = Watch<bool>;

// The request's result, or nothing when the session ended first. A signal
// raised before the race starts cancels it before the request is started;
// when both happen at once, cancellation wins.
template <typename T>
boost::asio::awaitable<std::optional<T>> race_cancel(CancelSignal::Receiver& cancel,
                                                     boost::asio::awaitable<T> request) {
    if (cancel.has_changed()) co_return std::nullopt;
    auto outcome = co_await runtime::either(cancel.changed(), std::move(request));
    if (outcome.index() == 0 || cancel.has_changed()) co_return std::nullopt;
    co_return std::get<1>(std::move(outcome));
}

}  // namespace vantor::runtime
