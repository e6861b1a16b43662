#pragma once

// The friend actions of the `social` command: requests, answers, removal,
// blocks, handle and friend-code look-ups, the player's own friend code and
// the sharing of activity.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

#include "social/records.h"

namespace vantor::social {
struct SocialHandle;
}

namespace vantor::social::friends {

template <typename T>
using Outcome = std::expected<T, Problem>;

boost::asio::awaitable<Outcome<void>> request_friend(const SocialHandle& handle, std::string player_id);
boost::asio::awaitable<Outcome<void>> answer_friend_request(const SocialHandle& handle, std::string player_id,
                                                            Answer answer);
boost::asio::awaitable<Outcome<void>> remove_friend(const SocialHandle& handle, std::string player_id);
boost::asio::awaitable<Outcome<void>> set_blocked(const SocialHandle& handle, std::string player_id, bool blocked);
boost::asio::awaitable<Outcome<reply::Player>> lookup_handle(const SocialHandle& handle, std::string typed);
boost::asio::awaitable<Outcome<reply::Player>> resolve_friend_code(const SocialHandle& handle, std::string typed);
// No friend code at all (404) is a code of none, not a failure.
boost::asio::awaitable<Outcome<std::optional<FriendCode>>> fetch_friend_code(const SocialHandle& handle);
boost::asio::awaitable<Outcome<FriendCode>> rotate_friend_code(const SocialHandle& handle,
                                                               std::int64_t expected_revision);
boost::asio::awaitable<Outcome<FriendCode>> revoke_friend_code(const SocialHandle& handle, std::int64_t revision);
boost::asio::awaitable<Outcome<PresenceSettings>> set_share_activity(const SocialHandle& handle, bool share,
                                                                     std::int64_t expected_revision);

// The friend actions as the command answers them, with the refresh after a
// change where one is due; none for another action.
boost::asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                              const Action& action);

}  // namespace vantor::social::friends
