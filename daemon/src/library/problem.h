#pragma once

// The problem codes of library work.

#include <cstdint>
#include <expected>

#include "json/codec.h"
#include "platform/io_error.h"

namespace vantor::library {

enum class Problem : std::uint8_t {
    sign_in_required,
    unsupported_computer,
    intel_mac_unavailable,
    release_unavailable,
    desktop_access_review_pending,
    platform_unavailable,
    account_restricted,
    app_update_required,
    not_owned,
    architecture_unavailable,
    release_changed,
    delivery_unavailable,
    download_deferred,
    invalid_release,
    integrity_failed,
    archive_rejected,
    program_missing,
    choose_program,
    storage_unavailable,
    not_enough_space,
    library_full,
    cancelled,
    busy,
    launch_failed,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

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
