/*
 * Races void operations with Asio's `||` and reduces the outcome to the winner's zero-based
 * position in argument order.
 */
#include "runtime/either.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace vantor::runtime {

using namespace boost::asio::experimental::awaitable_operators;

boost::asio::awaitable<std::size_t> first_success(boost::asio::awaitable<void> a, boost::asio::awaitable<void> b) {
    const auto won = co_await (std::move(a) || std::move(b));
    co_return won.index();
}

boost::asio::awaitable<std::size_t> first_success(boost::asio::awaitable<void> a, boost::asio::awaitable<void> b,
                                                  boost::asio::awaitable<void> c) {
    // The second `||` flattens the pair's variant, so a win by c gives index 2, not 1.
    const auto won = co_await (std::move(a) || std::move(b) || std::move(c));
    co_return won.index();
}

}  // namespace vantor::runtime
