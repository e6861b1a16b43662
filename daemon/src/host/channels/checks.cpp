/*
 * Builds the upstream requests for world channels and checks the states, receipts and pages that
 * come back. The builders share channel_path, and put the session id and generation in the query,
 * or in the body for a send. The send and page builders refuse bad input with invalid_request
 * instead of returning a request. page_is_valid judges a page by how it was asked for, so it must
 * be given the limit, after and cursor choice that build_page_request was given.
 */
#include "host/channels/checks.h"

#include <algorithm>

#include "host/model/values.h"
#include "json/date_time.h"
#include "text/identifiers.h"

namespace vantor::host::channels {

namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_cursor_text(std::string_view text) {
    return !text.empty() && text.size() <= 128 &&
           std::ranges::all_of(text, [](char c) { return is_alnum(c) || c == '-' || c == '_'; });
}

// Gives, for example, "/v1/games/g1/worlds/w1/channels/lobby/state". The parts go in unescaped, so
// they must already be fit for a path.
std::string channel_path(std::string_view game_id, const Admission& admission, std::string_view channel_key,
                         std::string_view last) {
    std::string path = "/v1/games/";
    path.append(game_id).append("/worlds/").append(admission.world_id).append("/channels/");
    path.append(channel_key).append("/").append(last);
    return path;
}

std::map<std::string, std::string> session_query(const Admission& admission) {
    return {{"sessionId", admission.session_id}, {"generation", std::to_string(admission.generation)}};
}

// One template serves Receipt and Message. It does not look at a message's text, which
// page_is_valid checks separately.
template <typename T>
bool stored_message_is_valid(const T& m) {
    if (!model::is_identifier(m.id) || !model::is_identifier(m.conversation_id)) return false;
    // Sequences start at 1. Up to the upper bound, 2^53 - 1, a double holds integers exactly.
    if (m.sequence < 1 || m.sequence > kSafeMax) return false;
    // The author kind and the player id must agree: a system message has no player id, a player's
    // message needs a valid one, and other kinds are refused.
    if (m.author_kind == "creator_system") {
        if (m.player_id) return false;
    } else if (m.author_kind == "player") {
        if (!m.player_id || !model::is_identifier(*m.player_id)) return false;
    } else {
        return false;
    }
    const auto created = json::DateTime::parse_rfc3339(m.created_at);
    const auto expires = json::DateTime::parse_rfc3339(m.expires_at);
    // A time that does not parse fails, and so do two equal times.
    return created && expires && *created < *expires;
}

}  // namespace

HostProblem invalid_request() { return HostProblem::make(400, "invalid_request", "channel request is invalid"); }

HostProblem admission_changed() { return HostProblem::make(409, "admission_changed", "channel admission has changed"); }

HostProblem events_unavailable() {
    HostProblem problem = HostProblem::make(503, "upstream_unavailable", "channel events unavailable");
    problem.retryable = true;
    return problem;
}

HostProblem channel_limit() { return HostProblem::make(429, "channel_limit", "too many open channels"); }

bool is_channel_key(std::string_view text) {
    if (text.empty() || text.size() > 64 || !is_alnum(text.front())) return false;
    return std::ranges::all_of(text, [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

bool is_message_text(std::string_view text) {
    // Trimming serves this test alone; the count below covers the text as given, outer white space
    // included.
    if (text::trim_white_space(text).empty() || text.find('\0') != std::string_view::npos) return false;
    std::size_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a character counts
    // once however long it is: "é" is C3 A9, and C3 counts while A9 does not.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters <= 4000;
}

bool state_is_valid(const State& state) { return state.revision <= kSafeMax && is_cursor_text(state.cursor); }

bool receipt_is_valid(const Receipt& receipt) { return stored_message_is_valid(receipt); }

bool message_is_valid(const Message& message) { return stored_message_is_valid(message); }

bool page_is_valid(const Page& page, std::uint16_t limit, std::optional<std::uint64_t> after, bool cursor_given) {
    if (page.revision > kSafeMax || page.items.size() > limit) return false;
    if (page.next_cursor && !model::is_visible_cursor(*page.next_cursor)) return false;
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const Message& item = page.items[i];
        if (!message_is_valid(item) || !is_message_text(item.text)) return false;
        // The after position is exclusive: with after 5, an item with sequence 5 is refused.
        if (after && item.sequence <= *after) return false;
        if (i == 0) continue;
        const Message& before = page.items[i - 1];
        // Comparing neighbours covers a whole page, since build_page_request lets a page ask for
        // at most two items.
        if (before.conversation_id != item.conversation_id || before.id == item.id) return false;
        // The required order follows from how the page was asked for. With a cursor either
        // direction passes as long as the sequences differ; with after they must rise, as 6 then
        // 7; with neither they must fall, as 7 then 6.
        if (cursor_given) {
            if (before.sequence == item.sequence) return false;
        } else if (after) {
            if (before.sequence >= item.sequence) return false;
        } else if (before.sequence <= item.sequence) {
            return false;
        }
    }
    return true;
}

model::UpstreamRequest build_state_request(std::string_view game_id, const Admission& admission,
                                           std::string_view channel_key) {
    model::UpstreamRequest request;
    request.method = "GET";
    request.path = channel_path(game_id, admission, channel_key, "state");
    request.query = session_query(admission);
    return request;
}

std::expected<model::UpstreamRequest, HostProblem> build_send_request(std::string_view game_id,
                                                                      const Admission& admission,
                                                                      std::string_view channel_key,
                                                                      std::string_view text, std::string_view key) {
    if (!is_message_text(text) || !http::is_bounded_token(key)) return std::unexpected(invalid_request());
    model::UpstreamRequest request;
    request.method = "POST";
    request.path = channel_path(game_id, admission, channel_key, "messages");
    // Here the session travels in the body and its generation is a JSON number, whereas
    // session_query writes it as decimal text.
    request.body = json::Value(json::Object{
        {"text", json::Value(std::string(text))},
        {"session", json::Value(json::Object{{"sessionId", json::Value(admission.session_id)},
                                             {"generation", json::Value::from_u64(admission.generation)}})},
    });
    request.idempotency_key = std::string(key);
    return request;
}

// Applies the default but no range check; build_page_request does that. Using it for the page
// check as well keeps both on the same limit.
std::uint16_t page_limit(const PageRequest& request) { return request.limit.value_or(2); }

std::expected<model::UpstreamRequest, HostProblem> build_page_request(std::string_view game_id,
                                                                      const Admission& admission,
                                                                      std::string_view channel_key,
                                                                      const PageRequest& page) {
    const std::uint16_t limit = page_limit(page);
    // A limit of 0 or 3 is refused, not clamped. A cursor and an after position are two ways to
    // continue, so giving both is refused.
    if (limit < 1 || limit > 2 || (page.cursor && page.after)) return std::unexpected(invalid_request());
    if (page.cursor && !model::is_visible_cursor(*page.cursor)) return std::unexpected(invalid_request());
    if (page.after && *page.after > kSafeMax) return std::unexpected(invalid_request());
    model::UpstreamRequest request;
    request.method = "GET";
    request.path = channel_path(game_id, admission, channel_key, "messages");
    request.query = session_query(admission);
    request.query.emplace("limit", std::to_string(limit));
    if (page.cursor) request.query.emplace("cursor", *page.cursor);
    if (page.after) request.query.emplace("after", std::to_string(*page.after));
    return request;
}

}  // namespace vantor::host::channels
