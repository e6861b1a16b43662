#pragma once

// The idea service as the signed-in player: one request shape and one
// reading of failed answers for every idea call, the `idea` command's
// actions and the idea board's post, lists and image upload.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "game_page/services.h"
#include "idea/records.h"
#include "json/value.h"

namespace vantor::catalog {
class PublicCatalog;
}

namespace vantor::ideas {

using IdeaJson = std::expected<json::Value, idea::Problem>;

struct IdeaServices {
    game_page::StoreServices store;
    const catalog::PublicCatalog* catalog = nullptr;  // lives as long as the daemon
};

// One request with "Bearer <token>", "Accept: application/json" and
// "Cache-Control: no-store". A method other than GET carries the given key,
// or a fresh one; a GET never carries one. The body goes as compact JSON in
// its held member order. 200 and 201 with a JSON body are answers; any other
// status is read by problem_from_status with the body's "/error/code".
boost::asio::awaitable<IdeaJson> send_idea_request(http::Client& client, std::string_view url, std::string_view method,
                                                   std::string_view access_token, std::optional<std::string_view> key,
                                                   const json::Value* body);
// The same at the base with these path segments, each percent-encoded as
// one; invalid_request, unsent, when the base takes none.
std::optional<std::string> segments_url(std::string_view base, std::span<const std::string_view> segments);
boost::asio::awaitable<IdeaJson> send_segments_request(const game_page::StoreServices& services,
                                                       std::span<const std::string_view> segments,
                                                       std::string_view method, std::string_view access_token,
                                                       std::optional<std::string_view> key, const json::Value* body);

// The idea, read as this player sees it.
boost::asio::awaitable<std::expected<idea::Snapshot, idea::Problem>> send_idea_action(
    const game_page::StoreServices& services, std::string_view access_token, const protocol::command::Idea& command);

boost::asio::awaitable<std::expected<idea::Snapshot, idea::Problem>> handle_idea(
    const IdeaServices& services, const protocol::command::Idea& command);

// An image action's bytes are decoded before any session work and dropped
// once the upload is answered.
boost::asio::awaitable<std::expected<idea::BoardReply, idea::Problem>> handle_idea_board(
    const IdeaServices& services, const protocol::command::IdeaBoard& command);

}  // namespace vantor::ideas
