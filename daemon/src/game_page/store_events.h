#pragma once

// Store events forwarded in batches, with the player's token when one is
// named and without credentials otherwise; after a 429 every batch is
// refused until the answer's Retry-After has passed.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "clock/session_clock.h"
#include "game_page/records.h"
#include "game_page/services.h"

namespace vantor::store_events {

inline constexpr std::size_t kBatchLimit = 50;
inline constexpr std::size_t kAnswerLimit = 4096;

// The instant before which no batch goes out; on the steady clock.
class StoreEventsState {
public:
    explicit StoreEventsState(std::shared_ptr<auth::Clock> clock) : clock_(std::move(clock)) {}
    bool blocked() const { return not_before_ && clock_->now() < *not_before_; }
    void hold_off(std::chrono::seconds delay) { not_before_ = clock_->now() + delay; }

private:
    std::shared_ptr<auth::Clock> clock_;
    std::optional<auth::Instant> not_before_;
};

// The first of each event: the same action, surface and game (and, for the
// front page's impressions and opens, the same served lineup and row).
std::vector<Event> without_duplicates(std::span<const Event> events);
// {"events": [...], "platform": "windows"}: each event as platform_event
// writes it, its keys in byte order and absent members left out.
std::string batch_body(std::span<const Event> events);

struct Accepted {};
struct HoldOff {
    std::chrono::seconds delay;
};
using BatchOutcome = std::variant<Accepted, game_page::Problem, HoldOff>;

// One POST of the body; a transport failure is tried once more 500 ms on.
boost::asio::awaitable<BatchOutcome> send_batch(http::Client& client, std::string_view url, const std::string& body,
                                                std::optional<std::string_view> access_token);

boost::asio::awaitable<std::expected<void, game_page::Problem>> handle_store_events(
    const game_page::StoreServices& services, StoreEventsState& state, const protocol::command::StoreEvents& command);

}  // namespace vantor::store_events
