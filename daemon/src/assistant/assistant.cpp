/*
 * Carries the player's assistant requests to the service over HTTP and turns the answers into
 * replies, streamed events or a Problem. A plain request is checked in handle_assistant_request,
 * gets its token from the player's session, and goes through send_history_or_status to
 * send_assistant_request, which returns a whole body. A turn passes from handle_assistant_turn to
 * send_turn_stream, which reads the answer chunk by chunk and hands each event to the caller's
 * TurnEvents as soon as it is complete. Nothing is kept between calls: services are only read, and
 * the token is used inside the session callback.
 */
#include "assistant/assistant.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "assistant/requests.h"
#include "assistant/stream_records.h"
#include "http/http_client.h"
#include "json/value.h"
#include "provider/field_checks.h"
#include "provider/provider.h"

namespace vantor::assistant {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kStatusPath = "/v1/store/assistant/status";
// Ends in a slash because the thread id is appended directly to it.
constexpr std::string_view kThreadsPath = "/v1/store/assistant/threads/";
constexpr std::string_view kHistoryPath = "/v1/store/assistant/history";
constexpr std::string_view kTurnPath = "/v1/store/assistant/turns:stream";
constexpr std::size_t kErrorBodyLimit = 131072;

// The paths start with a slash, so those at the end of the base go first: "host//" and "/v1/x"
// give "host/v1/x".
std::string api_url(const Services& services, std::string_view path) {
    std::string url = services.store.api_base;
    while (url.ends_with('/')) url.pop_back();
    url.append(path);
    return url;
}

std::string bearer(std::string_view token) {
    std::string out = "Bearer ";
    out.append(token);
    return out;
}

// Overwrites the characters in place and keeps the length; clear() would only reset the length.
void wipe(std::string& text) { std::fill(text.begin(), text.end(), '\0'); }

// A view, not a copy: the bytes must outlive the result.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Folds only A to Z, whatever the locale: 'A' (65) + 32 is 'a' (97). Texts of different length are
// never equal.
bool ascii_iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// "text/event-stream", in any letter case and with any parameters.
bool is_event_stream(const http::HeaderList& headers) {
    auto type = http::first_header(headers, "content-type");
    if (!type) return false;
    // Any byte outside printable ASCII and tab refuses the whole value, even when it stands in a
    // parameter.
    if (!std::ranges::all_of(*type, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); })) return false;
    // "Text/Event-Stream ; charset=utf-8" is cut to "Text/Event-Stream " and then trimmed. Without
    // a ';', find gives npos and substr keeps the whole value.
    std::string_view media = type->substr(0, type->find(';'));
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t')) media.remove_prefix(1);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
    return ascii_iequals(media, "text/event-stream");
}

// Only these two end a turn. A Tool event whose status is error does not.
bool is_terminal(const TurnEvent& event) {
    return std::holds_alternative<event::Done>(event) || std::holds_alternative<event::Error>(event);
}

// An error answer's body, up to the limit: what is read by then is mapped.
asio::awaitable<std::string> error_body(http::Answer& answer) {
    std::string body;
    for (;;) {
        auto chunk = co_await answer.next_chunk();
        // A read error and the end of the body both stop here, and what was gathered before is
        // still used.
        if (!chunk || !*chunk) break;
        // A chunk that would pass the limit is dropped whole, not cut: with 131000 bytes held, a
        // chunk of 100 ends the reading at 131000.
        if (body.size() + (*chunk)->size() > kErrorBodyLimit) break;
        body.append(as_text(**chunk));
    }
    co_return body;
}

}  // namespace

std::string create_link_prefix(std::string_view website_origin) {
    // "site/" and "site" both give "site/create?prompt=".
    std::string prefix(website_origin);
    while (prefix.ends_with('/')) prefix.pop_back();
    prefix.append("/create?prompt=");
    return prefix;
}

asio::awaitable<BodyResult> send_assistant_request(const Services& services, std::string_view method,
                                                   std::string_view path, std::string_view access_token,
                                                   std::optional<std::string_view> key, std::size_t limit) {
    if (!services.store.client) co_return std::unexpected(Problem::invalid_request);
    std::string authorization = bearer(access_token);
    http::RequestBuilder builder(method, api_url(services, path));
    builder.header("Authorization", authorization)
        .header("Accept", "application/json")
        .header("Cache-Control", "no-store");
    // Only the history's DELETE brings a key; the two GETs pass none.
    if (key) builder.header("Idempotency-Key", *key);
    auto request = builder.build();
    // Only after build(), because the builder was given this text, and before the first co_await.
    wipe(authorization);
    if (!request) co_return std::unexpected(Problem::invalid_request);

    auto answer = co_await provider::send_request(*request, *services.store.client, limit);
    if (!answer) {
        // A refused answer counts as the service's mistake; every other failure to send counts as
        // the service being out of reach.
        co_return std::unexpected(answer.error() == provider::SenderFailure::refused ? Problem::invalid_response
                                                                                     : Problem::unavailable);
    }
    const std::string_view body = as_text(answer->body);
    // Any 2xx is a success, so an empty 204 gives an empty string. The body of any other status
    // helps choose the problem.
    if (answer->status < 200 || answer->status > 299)
        co_return std::unexpected(problem_from_status(answer->status, body));
    // Copied out, since body is a view into the answer, which ends with this coroutine.
    co_return std::string(body);
}

// Expects an action that handle_assistant_request has already checked, and takes the alternatives
// in turn: status, thread, then clearing the history.
asio::awaitable<ReplyResult> send_history_or_status(const Services& services, const Action& action,
                                                    std::string_view player_id, std::string_view access_token) {
    if (std::holds_alternative<action::Status>(action)) {
        auto body = co_await send_assistant_request(services, "GET", kStatusPath, access_token, std::nullopt,
                                                    provider::kDefaultBodyLimit);
        if (!body) co_return std::unexpected(body.error());
        auto status = read_status(*body, player_id);
        if (!status) co_return std::unexpected(Problem::invalid_response);
        co_return Reply(std::move(*status));
    }
    if (const auto* thread = std::get_if<action::Thread>(&action)) {
        std::string path(kThreadsPath);
        // The id goes into the path as it is, which relies on the caller's check of its "sth_"
        // form.
        path.append(thread->thread_id);
        auto body =
            co_await send_assistant_request(services, "GET", path, access_token, std::nullopt, kThreadBodyLimit);
        if (!body) co_return std::unexpected(body.error());
        auto value = json::parse_tree(*body);
        if (!value) co_return std::unexpected(Problem::invalid_response);
        auto read = read_thread_record(*value, StoreContext{services.catalog, services.create_prefix});
        // A well-formed thread under another id is refused too: the reply must be the thread that
        // was asked for.
        if (!read || read->thread_id != thread->thread_id) co_return std::unexpected(Problem::invalid_response);
        co_return Reply(reply::Thread{.player_id = std::string(player_id), .thread = std::move(*read)});
    }
    // The other two alternatives have returned by now, so std::get cannot throw.
    const auto& clear = std::get<action::ClearHistory>(action);
    auto body = co_await send_assistant_request(services, "DELETE", kHistoryPath, access_token,
                                                std::string_view(clear.key), provider::kDefaultBodyLimit);
    // Only success matters here; the body of the answer is not read.
    if (!body) co_return std::unexpected(body.error());
    co_return Reply(reply::Cleared{.player_id = std::string(player_id)});
}

asio::awaitable<ReplyResult> handle_assistant_request(const Services& services, std::string_view player_id,
                                                      const Action& action) {
    // Both checks come before the session is asked for, so a malformed id or key costs no request.
    if (const auto* thread = std::get_if<action::Thread>(&action);
        thread && !provider::is_prefixed_ulid(thread->thread_id, "sth_"))
        co_return std::unexpected(Problem::invalid_request);
    if (const auto* clear = std::get_if<action::ClearHistory>(&action);
        clear && !provider::validate_client_key(clear->key))
        co_return std::unexpected(Problem::invalid_request);
    // The callback captures by reference. That holds because this coroutine, and with it the
    // arguments, stays alive until the co_await is over.
    co_return co_await game_page::require_player_session<Reply>(
        *services.store.account, player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<ReplyResult> {
            co_return co_await send_history_or_status(services, action, player_id, token.view());
        });
}

asio::awaitable<std::optional<Problem>> send_turn_stream(const Services& services, std::string_view access_token,
                                                         std::string_view key, const std::string& body,
                                                         TurnEvents& events) {
    if (!services.store.client) co_return Problem::invalid_request;
    std::string authorization = bearer(access_token);
    auto request = http::RequestBuilder("POST", api_url(services, kTurnPath))
                       .header("Authorization", authorization)
                       .header("Accept", "text/event-stream")
                       .header("Cache-Control", "no-store")
                       .header("Content-Type", "application/json")
                       .header("Idempotency-Key", key)
                       .timeout(std::chrono::duration_cast<std::chrono::milliseconds>(kTurnLimit))
                       .body(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()))
                       .build();
    wipe(authorization);
    if (!request) co_return Problem::invalid_request;

    auto answer = co_await services.store.client->send(*request);
    if (!answer) co_return Problem::unavailable;
    const std::uint16_t status = answer->status();
    // A redirect is an answer the stream cannot use, and its body is not read.
    if (status >= 300 && status <= 399) co_return Problem::invalid_response;
    // Stricter than the plain requests: only 200 can carry a stream, so a 204 is mapped to a
    // problem as well.
    if (status != 200) {
        const std::string error = co_await error_body(*answer);
        co_return problem_from_status(status, error);
    }
    if (!is_event_stream(answer->headers())) co_return Problem::invalid_response;

    const StoreContext context{services.catalog, services.create_prefix};
    // Lives outside the loop because an event may be split between chunks: feed hands back the
    // events completed so far, and the decoder keeps the rest.
    EventStreamDecoder decoder;
    std::size_t total = 0;
    for (;;) {
        auto chunk = co_await answer->next_chunk();
        // A read error, the time limit, or the end before a terminal event.
        if (!chunk || !*chunk) co_return Problem::unavailable;
        total += (*chunk)->size();
        // Counts raw bytes over the whole stream: 2097152 still pass, 2097153 do not. The check
        // precedes feed, so no event from the chunk that crosses the limit is sent.
        if (total > kStreamLimit) co_return Problem::invalid_response;
        auto completed = decoder.feed(**chunk);
        if (!completed) co_return Problem::invalid_response;
        for (auto& stream_event : *completed) {
            // Three outcomes: Refused ends the turn, a TurnEvent is sent on, and anything else is
            // skipped without ending the stream.
            auto read = read_stream_event(stream_event, context);
            if (std::holds_alternative<Refused>(read)) co_return Problem::invalid_response;
            auto* event = std::get_if<TurnEvent>(&read);
            if (!event) continue;
            // Asked before send, which moves the event out.
            const bool terminal = is_terminal(*event);
            const bool taken = co_await events.send(*event);
            // Nobody takes events any more, so reading stops; that is no problem to report.
            if (!taken) co_return std::nullopt;
            // Returns without waiting for the connection to end; events after the terminal one in
            // the same chunk are dropped.
            if (terminal) co_return std::nullopt;
        }
    }
}

asio::awaitable<std::optional<Problem>> handle_assistant_turn(const Services& services, std::string_view player_id,
                                                              const TurnRequest& turn, TurnEvents& events) {
    // Built before the session is asked for, so a turn that cannot be written as a request sends
    // nothing.
    auto body = turn_request_body(turn);
    if (!body) co_return Problem::invalid_request;
    // Kept in this coroutine because the callback and send_turn_stream only refer to it.
    const std::string text = json::to_text(*body);
    auto outcome = co_await game_page::with_player_session<std::optional<Problem>>(
        *services.store.account, player_id,
        [&](const json::SecretText& token) -> asio::awaitable<std::optional<Problem>> {
            co_return co_await send_turn_stream(services, token.view(), turn.key, text, events);
        });
    // Two layers: an empty outcome means there was no session to run with, while the value inside
    // is the turn's own result, itself empty when the turn ended well.
    if (!outcome) co_return Problem::sign_in_required;
    co_return *outcome;
}

}  // namespace vantor::assistant
