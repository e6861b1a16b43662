#pragma once

// The waits of a download: for its stop signal, for its gate to close, and
// the pacing that keeps it within the player's bandwidth limit.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "library/game_contents.h"
#include "library/records.h"

namespace vantor::runtime {
template <typename T>
class Watch;
}

namespace vantor::download {

using library::Problem;

// cancelled when the signal is up; the gate's limit when it is open, else
// download_deferred. Does not wait.
std::expected<std::uint64_t, Problem> poll_unless_cancelled(const runtime::Watch<bool>& stop,
                                                            library::DownloadGateHandle& gate);
// cancelled when the signal is up.
std::optional<Problem> check_cancelled(const runtime::Watch<bool>& stop);

// Completes once the signal reads true (at once when it does) or its
// channel closes.
boost::asio::awaitable<void> wait_for_change(const runtime::Watch<bool>& stop);
// Completes once the store's gate says downloading is not open; never
// without a gate.
boost::asio::awaitable<void> wait_for_slot(const library::GameContents& store);

// When the pieces of one transfer are due. Pieces whose waits overran (a
// late timer, a slow write) let the next ones go earlier, by at most one
// second of the limit, so that lateness does not add up over a long
// transfer; the transfer as a whole never goes faster than the limit.
struct PaceSchedule {
    std::chrono::steady_clock::time_point next{};
};

// The wait before a piece of `length` bytes: length / limit seconds (less
// what the schedule owes), raced against the stop signal, with the gate
// asked before and after.
boost::asio::awaitable<std::optional<Problem>> pace(std::uint64_t length, library::DownloadGateHandle& gate,
                                                    const runtime::Watch<bool>& stop, PaceSchedule* schedule = nullptr);

// length / bytes_per_second, to the nearest nanosecond.
std::chrono::nanoseconds pace_delay(std::uint64_t length, std::uint64_t bytes_per_second);

}  // namespace vantor::download
