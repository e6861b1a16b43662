#pragma once

// The rival actions of the `social` command: the rivals with the requests
// received and sent, a request, its answer or withdrawal, the end of a
// rivalry and a comparison with one rival. Rivals are not in the snapshot:
// nothing here publishes or refreshes it.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

#include "social/records.h"

namespace vantor::social {
struct SocialHandle;
}

namespace vantor::social::rivals {

template <typename T>
using Outcome = std::expected<T, Problem>;

// The three lists side by side; the first to fail fails the whole.
boost::asio::awaitable<Outcome<reply::Rivals>> list_rivals(const SocialHandle& handle);
boost::asio::awaitable<Outcome<void>> request_rival(const SocialHandle& handle, std::string player_id,
                                                    std::optional<std::string> game_id);
boost::asio::awaitable<Outcome<void>> answer_rival_request(const SocialHandle& handle, std::string player_id,
                                                           Answer answer);
boost::asio::awaitable<Outcome<void>> end_rivalry(const SocialHandle& handle, std::string player_id);
boost::asio::awaitable<Outcome<Comparison>> compare_rival(const SocialHandle& handle, std::string player_id);

// The rival actions as the command answers them; none for another action.
boost::asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                              const Action& action);

}  // namespace vantor::social::rivals
