#pragma once

// Errors as values, passed up in one line:
//
//   auto lock = VANTOR_TRY(lock_data_dir(dir));      // the value, or return its error
//   VANTOR_TRY(write_all(fd, bytes));                 // a std::expected<void, E>
//   auto body = VANTOR_CO_TRY(co_await read(socket)); // the same in a coroutine
//
// The expression is a std::expected; on failure the enclosing function
// returns (or co_returns) std::unexpected of its error, which must convert to
// the function's own error type. (A GNU statement expression: g++ and clang.)

#include <expected>
#include <utility>

#define VANTOR_TRY(...)                                                                       \
    __extension__({                                                                           \
        auto vantor_try_result = (__VA_ARGS__);                                               \
        if (!vantor_try_result) return std::unexpected(std::move(vantor_try_result).error()); \
        std::move(vantor_try_result).value();                                                 \
    })

#define VANTOR_CO_TRY(...)                                                                       \
    __extension__({                                                                              \
        auto vantor_try_result = (__VA_ARGS__);                                                  \
        if (!vantor_try_result) co_return std::unexpected(std::move(vantor_try_result).error()); \
        std::move(vantor_try_result).value();                                                    \
    })
