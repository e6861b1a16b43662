#pragma once

// Direct messages: the actions that queue, re-queue and discard messages in
// the outbox and wait a short time for their delivery, mark a conversation
// read and read threads; and the outbox sender that delivers the queue in
// order, with back-off for passing failures.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "social/records.h"

namespace vantor::social {
struct SocialHandle;
}

namespace vantor::social::messages {

template <typename T>
using Outcome = std::expected<T, Problem>;

// `sent` when the sender delivered it within the reply wait, else `queued`.
boost::asio::awaitable<Outcome<Reply>> send_message(const SocialHandle& handle, std::string player_id,
                                                    std::string text);
// Only a "retryable" message can go again; the recipient's others go with it.
boost::asio::awaitable<Outcome<Reply>> retry_message(const SocialHandle& handle, std::string id);
// An id that is not there is no error.
boost::asio::awaitable<Outcome<void>> discard_message(const SocialHandle& handle, std::string id);
// The platform's last read sequence.
boost::asio::awaitable<Outcome<std::int64_t>> mark_read(const SocialHandle& handle, std::string player_id,
                                                        std::int64_t sequence);
boost::asio::awaitable<Outcome<reply::Thread>> thread(const SocialHandle& handle, std::string player_id,
                                                      std::optional<std::string> cursor);
// Up to three pages of the messages after `after`.
boost::asio::awaitable<Outcome<reply::Thread>> thread_after(const SocialHandle& handle, std::string player_id,
                                                            std::int64_t after);

// The message actions as the command answers them; none for another action.
boost::asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                              const Action& action);

// ---- The outbox sender.

// Never ends of itself: one delivery pass at once, then one per wake-up.
boost::asio::awaitable<void> run_messages(const SocialHandle& handle);

// The wait after the n-th transient failure in a row (0 for the first):
// first × 2^min(n, 16), at most cap.
std::chrono::milliseconds retry_delay(std::uint32_t n, std::chrono::milliseconds first, std::chrono::milliseconds cap);

using Delivery = std::expected<DirectMessage, Problem>;

// What one delivery's end does to the outbox: the new list, the ids whose
// waiters hear of it, and whether the pass stops.
struct Finished {
    std::vector<Outgoing> outbox{};
    std::vector<std::string> told{};
    bool stop_pass = false;
};
Finished finish_list(const std::vector<Outgoing>& outbox, const std::string& id, const Delivery& result,
                     bool waited_for);

}  // namespace vantor::social::messages
