#pragma once

// The store assistant as the signed-in player: its status, a thread, the
// history cleared, and a turn streamed event by event from the service.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/records.h"
#include "catalog/catalog.h"
#include "game_page/services.h"

namespace vantor::assistant {

struct Services {
    game_page::StoreServices store;
    catalog::PublicCatalog catalog;
    // "<web base>/create?prompt=": the links a create block may carry.
    std::string create_prefix;
};

// The web site's origin followed by "/create?prompt=".
std::string create_link_prefix(std::string_view website_origin);

inline constexpr std::size_t kThreadBodyLimit = 4194304;
inline constexpr std::size_t kStreamLimit = 2097152;
inline constexpr std::chrono::seconds kTurnLimit{60};

using ReplyResult = std::expected<Reply, Problem>;
using BodyResult = std::expected<std::string, Problem>;

// One request to the assistant service: the 2xx body, or the problem.
boost::asio::awaitable<BodyResult> send_assistant_request(const Services& services, std::string_view method,
                                                          std::string_view path, std::string_view access_token,
                                                          std::optional<std::string_view> key, std::size_t limit);

boost::asio::awaitable<ReplyResult> send_history_or_status(const Services& services, const Action& action,
                                                           std::string_view player_id, std::string_view access_token);

// The action checked before anything is asked, then the request as the player.
boost::asio::awaitable<ReplyResult> handle_assistant_request(const Services& services, std::string_view player_id,
                                                             const Action& action);

// Where a turn's events go: false once nobody takes them any more.
class TurnEvents {
public:
    virtual ~TurnEvents() = default;
    // Moves the event out (by reference: see server::AnswerQueue::push).
    virtual boost::asio::awaitable<bool> send(TurnEvent& event) = 0;
};

// Nothing when the turn ended with a terminal event or nobody listens any
// more; else its problem. Events already sent stay sent.
boost::asio::awaitable<std::optional<Problem>> send_turn_stream(const Services& services, std::string_view access_token,
                                                                std::string_view key, const std::string& body,
                                                                TurnEvents& events);

boost::asio::awaitable<std::optional<Problem>> handle_assistant_turn(const Services& services,
                                                                     std::string_view player_id,
                                                                     const TurnRequest& turn, TurnEvents& events);

}  // namespace vantor::assistant
