#pragma once

// The home refresh's parts: the home answer's rules, the seven lists it
// starts, and how a result changes the snapshot.

#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "social/home.h"
#include "social/records.h"
#include "social/wire.h"

namespace vantor::social {

namespace wire {
struct Page {
    json::Array items{};
    // Only a printable text: anything else ends the list.
    std::optional<std::string> next_cursor{};
};
// One page: `base_query`, then "limit", then "cursor" when there is one; a
// cursor that is not printable text is refused before anything is sent.
boost::asio::awaitable<std::expected<Page, Problem>> fetch_page(const Caller& caller, std::string_view path,
                                                                const QueryPairs& base_query, std::uint32_t limit,
                                                                std::optional<std::string> cursor);
// Pages after the start cursor, each with `base_query`, "limit" and
// "cursor", until a page names no usable cursor, one seen before, or
// `max_pages` were fetched; `take` gets each page's items.
boost::asio::awaitable<Sent<json::Array>> fetch_pages(const Caller& caller, std::string_view path,
                                                      const QueryPairs& base_query, std::uint32_t limit,
                                                      std::string start_cursor, std::size_t max_pages,
                                                      const std::function<void(const json::Array&)>& take);
}  // namespace wire

struct RelationshipLists {
    std::vector<Friend> friends{};
    std::vector<FriendRequest> incoming_requests{};
    std::vector<FriendRequest> outgoing_requests{};
    std::vector<BlockedPlayer> blocked{};
};
// Blocked players leave the other three lists, which are then ordered; the
// blocked list keeps the platform's order.
RelationshipLists build_relationship_lists(std::vector<Friend> friends, std::vector<FriendRequest> incoming,
                                           std::vector<FriendRequest> outgoing, std::vector<BlockedPlayer> blocked);

struct PartySection {
    std::vector<Invitation> incoming{};
    std::vector<Invitation> outgoing{};  // only the party's own
    std::optional<Party> party{};
};
PartySection assemble_party_section(std::optional<Party> party, std::vector<Invitation> incoming,
                                    std::vector<Invitation> outgoing);

// Party id → its party-chat conversation, known while the party lasts.
using PartyChats = std::map<std::string, std::string, std::less<>>;
// Stores the new party; another party, or one appearing or leaving, forgets
// the party chats.
void replace_party(std::optional<Party>& slot, std::optional<Party> next, PartyChats& chats);

// The first person of that id with a display name, in list order.
std::optional<Player> find_person(const Snapshot& snapshot, std::string_view id);

namespace home {

struct HomeResult {
    RevisionCursor messaging{};
    PresenceSettings presence_settings{};
    std::optional<Party> party{};
    std::uint32_t messages_unread = 0;
    std::uint32_t inbox_unread = 0;
    std::vector<Friend> friends{};
    std::vector<FriendRequest> incoming_requests{};
    std::vector<FriendRequest> outgoing_requests{};
    std::vector<BlockedPlayer> blocked{};
    std::vector<Invitation> incoming_invitations{};
    std::vector<Invitation> outgoing_invitations{};
    std::vector<Conversation> conversations{};
};

// Newest last message first, then the peer's id.
void sort_conversations(std::vector<Conversation>& conversations);
// A result applied to the snapshot (revision untouched): nothing while
// signed out or restricted.
void apply_home(Snapshot& snapshot, HomeResult result, std::uint64_t& messaging_revision, PartyChats& party_chats);

// One home request and its seven lists.
boost::asio::awaitable<wire::Sent<HomeResult>> fetch_home_once(const wire::Caller& caller);

}  // namespace home
}  // namespace vantor::social
