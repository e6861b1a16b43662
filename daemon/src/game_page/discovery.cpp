/*
 * Carries out a player's discovery action against the store: starting a queue of games or
 * reporting feedback on one. handle_discovery checks the feedback ids, obtains the player's token
 * through require_player_session and passes on to send_discovery, which chooses the call. A queue
 * takes two requests in order, a POST that creates it and a GET that reads its games, while
 * feedback is a single POST. Both end in a Discovery for the player, and the first failure ends
 * the action with its problem.
 */
#include "game_page/discovery.h"

#include <algorithm>

#include "game_page/store_json.h"
#include "provider/field_checks.h"
#include "provider/idempotency_key.h"

namespace vantor::game_page {

namespace asio = boost::asio;

namespace {

std::string_view action_name(game_page::FeedbackAction action) {
    switch (action) {
    case game_page::FeedbackAction::impression: return "impression";
    case game_page::FeedbackAction::open: return "open";
    case game_page::FeedbackAction::skip: return "skip";
    case game_page::FeedbackAction::not_interested: return "not_interested";
    }
    // Reached only for a value outside the enumerators, since the switch returns for each of them.
    return "impression";
}

// Copies the viewed texts into the object, so it does not depend on the callers' strings
// afterwards. Members keep the order given.
json::Value member_object(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    json::Object object;
    for (const auto& [key, value] : members) object.push_back(json::Member{std::string(key), std::string(value)});
    return json::Value(std::move(object));
}

asio::awaitable<DiscoveryResult> start_queue(const StoreServices& services, std::string_view token,
                                             std::string_view player_id, std::string_view platform) {
    auto created_url = provider::url_with_segments(services.api_base, {"v1", "me", "discovery-queues"});
    if (!created_url) co_return std::unexpected(Problem::invalid_request);
    json::Object body;
    body.push_back(json::Member{"platform", std::string(platform)});
    // The number is given both as text and as integers, so the forms must change together. The 12
    // also matches the limit in the read below and kQueueGames, to which read_queue_games cuts the
    // list.
    body.push_back(json::Member{
        "size", json::NumberValue{.text = "12", .cls = json::NumberClass::unsigned_integer, .u = 12, .i = 12}});
    const json::Value body_value(std::move(body));
    // Made anew for each call, so starting a second queue is not taken for a repeat of the first.
    const std::string key = new_idempotency_key();
    auto created = co_await send_store_json(*services.client, "POST", created_url->href(), token, key, &body_value);
    if (!created) co_return std::unexpected(created.error());
    auto queue_id = read_created_queue(*created);
    if (!queue_id) co_return std::unexpected(queue_id.error());

    auto read_url = provider::url_with_segments(services.api_base, {"v1", "me", "discovery-queues", *queue_id});
    // A queue id of dots only would be dropped as a segment and name the list.
    if (!read_url || std::ranges::all_of(*queue_id, [](char c) { return c == '.'; }))
        co_return std::unexpected(Problem::invalid_response);
    read_url->query = "limit=12";
    // Reading creates nothing, so it goes without an idempotency key or a body.
    auto queue = co_await send_store_json(*services.client, "GET", read_url->href(), token, std::nullopt, nullptr);
    if (!queue) co_return std::unexpected(queue.error());
    auto games = read_queue_games(*queue);
    if (!games) co_return std::unexpected(games.error());
    co_return game_page::Discovery{
        .player_id = std::string(player_id), .queue_id = std::move(*queue_id), .game_ids = std::move(*games)};
}

asio::awaitable<DiscoveryResult> send_feedback(const StoreServices& services, std::string_view token,
                                               std::string_view player_id, const game_page::Feedback& feedback) {
    auto url = provider::url_with_segments(services.api_base, {"v1", "me", "discovery-events"});
    if (!url) co_return std::unexpected(Problem::invalid_request);
    // The event's identity travels in the body as eventId, and the request itself is sent without
    // an idempotency key.
    const std::string event_id = new_idempotency_key();
    json::Object body;
    // The endpoint takes a list of events; each call sends a list of one.
    body.push_back(json::Member{"events", json::Array{member_object({{"eventId", event_id},
                                                                     {"queueId", feedback.queue_id},
                                                                     {"gameId", feedback.game_id},
                                                                     {"action", action_name(feedback.action)}})}});
    const json::Value body_value(std::move(body));
    auto sent = co_await send_store_json(*services.client, "POST", url->href(), token, std::nullopt, &body_value);
    if (!sent) co_return std::unexpected(sent.error());
    // Only the success of the call matters, so the answer's content is not read. The result has no
    // queue id and no games, unlike that of start_queue.
    co_return game_page::Discovery{.player_id = std::string(player_id), .queue_id = std::nullopt, .game_ids = {}};
}

}  // namespace

asio::awaitable<DiscoveryResult> send_discovery(const StoreServices& services, std::string_view access_token,
                                                std::string_view player_id, std::string_view platform,
                                                const game_page::DiscoveryAction& action) {
    // Tested here for both paths, which dereference the client without looking again.
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    if (const auto* feedback = std::get_if<game_page::Feedback>(&action))
        co_return co_await send_feedback(services, access_token, player_id, *feedback);
    // An action that is not feedback starts a queue.
    co_return co_await start_queue(services, access_token, player_id, platform);
}

asio::awaitable<DiscoveryResult> handle_discovery(const StoreServices& services,
                                                  const protocol::command::Discovery& command) {
    // Malformed ids are refused before the session is asked for, so they cost no token and no
    // request.
    if (const auto* feedback = std::get_if<game_page::Feedback>(&command.action)) {
        if (!provider::is_opaque_key(feedback->queue_id) || !provider::is_bounded_key(feedback->game_id))
            co_return std::unexpected(Problem::invalid_request);
    }
    // The lambda captures by reference, which holds because this coroutine waits for it to finish.
    // services and command are references too, so the caller must keep both alive until the result
    // arrives.
    co_return co_await require_player_session<game_page::Discovery>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<DiscoveryResult> {
            // The platform is fixed to "windows" for commands; send_discovery itself takes it as a
            // parameter and uses it only when starting a queue.
            co_return co_await send_discovery(services, token.view(), command.player_id, "windows", command.action);
        });
}

}  // namespace vantor::game_page
