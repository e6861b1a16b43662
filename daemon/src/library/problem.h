#pragma once

// Storage failures as the library reports them.

#include <cstdint>
#include <expected>

#include "library/records.h"
#include "platform/io_error.h"

namespace vantor::library {

// Storage work either succeeds or is, to the player, one problem; the I/O
// error itself is dropped.
template <typename T>
std::expected<T, Problem> io_result_to_storage_problem(platform::IoResult<T> result) {
    if (!result) return std::unexpected(Problem::storage_unavailable);
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

}  // namespace vantor::library
