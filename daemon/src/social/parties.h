#pragma once

// The party actions of the `social` command: creating a party, inviting to
// it, answering invitations, joining a friend's party, reading parties, the
// leader's and members' changes, and the party's chat (its messages read
// from the player's channel conversations, and one message sent).

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "social/records.h"

namespace vantor::social {
struct SocialHandle;
}

namespace vantor::social::parties {

template <typename T>
using Outcome = std::expected<T, Problem>;

// A change the platform answers with the party as it now is; an answer that
// is no active party is none, not a failure.
using PartyAnswer = Outcome<std::optional<Party>>;

enum class Verb : std::uint8_t { accept, decline, withdraw };

// A change to a named party at the version the player saw.
struct PartyOperation {
    enum class Kind : std::uint8_t { leave, disband, kick, transfer_leader, activity } kind = Kind::leave;
    std::string member_id{};               // kick, transfer_leader
    std::optional<std::string> game_id{};  // activity
};

boost::asio::awaitable<PartyAnswer> create_party(const SocialHandle& handle);
boost::asio::awaitable<PartyAnswer> invite_to_current_party(const SocialHandle& handle, std::string player_id);
boost::asio::awaitable<PartyAnswer> set_current_party_activity(const SocialHandle& handle,
                                                               std::optional<std::string> game_id);
boost::asio::awaitable<PartyAnswer> answer_party_invitation(const SocialHandle& handle, std::string invitation_id,
                                                            std::uint64_t version, Verb verb);
boost::asio::awaitable<Outcome<Invitation>> fetch_party_invitation(const SocialHandle& handle,
                                                                   std::string invitation_id);
boost::asio::awaitable<PartyAnswer> join_friend_party(const SocialHandle& handle, std::string player_id, bool leave);
// No party at all (404) is none.
boost::asio::awaitable<PartyAnswer> current_party(const SocialHandle& handle);
// A party that is no longer active is not_found.
boost::asio::awaitable<Outcome<Party>> fetch_party(const SocialHandle& handle, std::string party_id);
// The operation under its own key, its answer published, then the refresh
// after a change.
boost::asio::awaitable<Outcome<void>> party_operation(const SocialHandle& handle, const PartyOperation& operation,
                                                      std::string party_id, std::uint64_t version);
// `text` is already trimmed and checked.
boost::asio::awaitable<Outcome<ChannelMessage>> send_party_message(const SocialHandle& handle, std::string party_id,
                                                                   std::string text);
// Up to three pages of the party's general channel, after `after`.
boost::asio::awaitable<Outcome<reply::PartyChat>> party_chat(const SocialHandle& handle, std::string party_id,
                                                             std::optional<std::int64_t> after);

// The party actions as the command answers them; none for another action.
boost::asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                              const Action& action);

}  // namespace vantor::social::parties
