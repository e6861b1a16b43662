#pragma once

// Races two or three operations: the first to finish without an exception
// wins and the others are cancelled and awaited. The result is a variant
// with one alternative per operation in order (std::monostate for one that
// returns nothing), as Asio's awaitable `||` gives. The race itself is
// compiled once (either.cpp); each call site instantiates only a small
// wrapper per result type, where `||` instantiated a parallel group.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantor::runtime {

// Which operation finished first without an exception; when all of them
// throw, the first one's exception, as Asio's multiple_exceptions.
boost::asio::awaitable<std::size_t> first_success(boost::asio::awaitable<void> a, boost::asio::awaitable<void> b);
boost::asio::awaitable<std::size_t> first_success(boost::asio::awaitable<void> a, boost::asio::awaitable<void> b,
                                                  boost::asio::awaitable<void> c);

namespace detail {

template <typename T>
using EitherValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Asio's `||` flattens its left operand's std::variant into its result;
// these races never do, so the first operation may not return one.
template <typename T>
inline constexpr bool is_std_variant = false;
template <typename... T>
inline constexpr bool is_std_variant<std::variant<T...>> = true;

// Holds one operation's result until the race is over.
template <typename T>
struct Kept {
    std::optional<T> value;
    static boost::asio::awaitable<void> run(boost::asio::awaitable<T> op, std::optional<T>& out) {
        out.emplace(co_await std::move(op));
    }
    boost::asio::awaitable<void> wrap(boost::asio::awaitable<T> op) { return run(std::move(op), value); }
    T take() { return std::move(*value); }
};
template <>
struct Kept<void> {
    static boost::asio::awaitable<void> wrap(boost::asio::awaitable<void> op) { return op; }
    static std::monostate take() { return {}; }
};

}  // namespace detail

template <typename A, typename B>
boost::asio::awaitable<std::variant<detail::EitherValue<A>, detail::EitherValue<B>>> either(
    boost::asio::awaitable<A> a, boost::asio::awaitable<B> b) {
    static_assert(!detail::is_std_variant<A>);
    using Result = std::variant<detail::EitherValue<A>, detail::EitherValue<B>>;
    detail::Kept<A> ka;
    detail::Kept<B> kb;
    const std::size_t won = co_await first_success(ka.wrap(std::move(a)), kb.wrap(std::move(b)));
    if (won == 0) co_return Result{std::in_place_index<0>, ka.take()};
    co_return Result{std::in_place_index<1>, kb.take()};
}

template <typename A, typename B, typename C>
boost::asio::awaitable<std::variant<detail::EitherValue<A>, detail::EitherValue<B>, detail::EitherValue<C>>> either(
    boost::asio::awaitable<A> a, boost::asio::awaitable<B> b, boost::asio::awaitable<C> c) {
    static_assert(!detail::is_std_variant<A>);
    using Result = std::variant<detail::EitherValue<A>, detail::EitherValue<B>, detail::EitherValue<C>>;
    detail::Kept<A> ka;
    detail::Kept<B> kb;
    detail::Kept<C> kc;
    const std::size_t won = co_await first_success(ka.wrap(std::move(a)), kb.wrap(std::move(b)), kc.wrap(std::move(c)));
    if (won == 0) co_return Result{std::in_place_index<0>, ka.take()};
    if (won == 1) co_return Result{std::in_place_index<1>, kb.take()};
    co_return Result{std::in_place_index<2>, kc.take()};
}

}  // namespace vantor::runtime
