/*
 * Forwards a batch of store events to the platform and remembers when it asked for a pause.
 * handle_store_events checks the batch, drops repeats, builds the body and sends it, with the
 * session's token if the command names a player. send_batch turns the HTTP status into a
 * BatchOutcome, and a HoldOff among these is stored in the StoreEventsState that later calls
 * consult first. That state is not kept per player, so one player's 429 holds back the batches of
 * others too.
 */
#include "game_page/store_events.h"

#include <algorithm>

#include "game_page/event_check.h"
#include "http/http_client.h"
#include "json/value.h"
#include "provider/answer_headers.h"
#include "provider/field_checks.h"
#include "provider/provider.h"

namespace vantor::store_events {

namespace asio = boost::asio;
using game_page::Problem;

namespace {

// list and position are never compared. Two front-page impressions of one game in different rows
// are both kept, but two front-page saves that differ only in their row count as one.
bool same_event(const Event& a, const Event& b) {
    if (a.action != b.action || a.surface != b.surface || a.game_id != b.game_id) return false;
    const bool served =
        a.surface == Surface::front_page && (a.action == EventAction::impression || a.action == EventAction::open);
    return !served || (a.served_id == b.served_id && a.row == b.row);
}

}  // namespace

std::vector<Event> without_duplicates(std::span<const Event> events) {
    std::vector<Event> kept;
    // Compares each event with those already kept, so the order stays and the earliest copy wins
    // with its own list and position. The work grows with the square of the count, at most 1,225
    // comparisons for a batch of 50.
    for (const auto& event : events) {
        if (std::ranges::none_of(kept, [&](const Event& earlier) { return same_event(earlier, event); }))
            kept.push_back(event);
    }
    return kept;
}

std::string batch_body(std::span<const Event> events) {
    std::string out = R"({"events":[)";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i) out.push_back(',');
        json::write_value(out, platform_event(events[i]));
    }
    out += R"(],"platform":"windows"})";
    return out;
}

asio::awaitable<BatchOutcome> send_batch(http::Client& client, std::string_view url, const std::string& body,
                                         std::optional<std::string_view> access_token) {
    std::string bearer;
    http::RequestBuilder builder("POST", std::string(url));
    builder.header("Accept", "application/json")
        .header("Cache-Control", "no-store")
        .header("Content-Type", "application/json");
    if (access_token) {
        bearer = "Bearer ";
        bearer.append(*access_token);
        builder.header("Authorization", bearer);
        // Overwrites the local copy of the token; this has to follow the header call, which reads
        // the string.
        std::fill(bearer.begin(), bearer.end(), '\0');
    }
    // Passed as pointer and length, so the caller's string must live until the answer is in;
    // handle_store_events keeps it in its own frame.
    builder.body({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    auto request = builder.build();
    if (!request) co_return Problem::invalid_request;
    auto answer = co_await provider::send_with_retry_limited(*request, client, kAnswerLimit);
    if (!answer) co_return Problem::unavailable;
    switch (answer->status) {
    case 200: co_return Accepted{};
    case 400: co_return Problem::invalid_request;
    case 401: co_return Problem::sign_in_required;
    // Kept apart from the problems because the caller needs the delay as well.
    case 429: co_return HoldOff{std::chrono::seconds(provider::retry_after_seconds(answer->headers))};
    default: co_return Problem::unavailable;
    }
}

asio::awaitable<std::expected<void, Problem>> handle_store_events(const game_page::StoreServices& services,
                                                                  StoreEventsState& state,
                                                                  const protocol::command::StoreEvents& command) {
    // One invalid event refuses the whole batch. The limit counts events before repeats are
    // dropped, so 51 copies of one event are refused.
    if (command.events.empty() || command.events.size() > kBatchLimit ||
        !std::ranges::all_of(command.events, is_valid_event))
        co_return std::unexpected(Problem::invalid_request);
    if (state.blocked()) co_return std::unexpected(Problem::rate_limited);
    const auto events = without_duplicates(command.events);
    auto url = provider::url_with_segments(services.api_base, {"v1", "store", "events"});
    if (!url || !services.client) co_return std::unexpected(Problem::invalid_request);
    const std::string body = batch_body(events);

    BatchOutcome outcome;
    if (command.player_id) {
        auto signed_in = co_await game_page::with_player_session<BatchOutcome>(
            *services.account, *command.player_id, [&](const json::SecretText& token) -> asio::awaitable<BatchOutcome> {
                co_return co_await send_batch(*services.client, url->href(), body, token.view());
            });
        // A named player without a standing session gets an error; the batch is not sent without
        // credentials instead.
        if (!signed_in) co_return std::unexpected(Problem::sign_in_required);
        outcome = std::move(*signed_in);
    } else {
        outcome = co_await send_batch(*services.client, url->href(), body, std::nullopt);
    }
    if (const auto* problem = std::get_if<Problem>(&outcome)) co_return std::unexpected(*problem);
    if (const auto* hold = std::get_if<HoldOff>(&outcome)) {
        // Counted from now: with a delay of 30 seconds, batches are refused for the next 30, and a
        // later hold-off replaces this one.
        state.hold_off(hold->delay);
        co_return std::unexpected(Problem::rate_limited);
    }
    co_return std::expected<void, Problem>{};
}

}  // namespace vantor::store_events
