/*
 * Checks and converts what passes between the desktop and the assistant service. A failed answer's
 * status and JSON body become one Problem, a status answer becomes a record, and a turn becomes a
 * JSON request body once its fields pass the byte checks at the top. A streamed answer goes
 * through the decoder: feed collects bytes until a line is whole, and take_line gathers the lines
 * of an event until a blank line gives it out. The decoder keeps an unfinished line and event
 * between calls, so chunks must be fed in the order they came.
 */
#include "assistant/requests.h"

#include <algorithm>
#include <cstring>

#include "provider/field_checks.h"
#include "text/checks.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::assistant {

namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Lengths are in bytes. The predicates here accept ASCII alone, so a multi-byte UTF-8 character
// fails them.
template <typename Pred>
bool bytes_within(std::string_view text, std::size_t min, std::size_t max, Pred pred) {
    return text.size() >= min && text.size() <= max && std::all_of(text.begin(), text.end(), pred);
}

bool is_consent_version(std::string_view text) {
    return bytes_within(text, 1, 64, [](char c) { return ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

// The size test comes first, so front() is not reached with an empty text. '?', '#' and '%' are
// outside the set: "/games/1" passes and "/games?id=1" does not.
bool is_context_path(std::string_view text) {
    return bytes_within(text, 1, 200,
                        [](char c) {
                            return ascii_alnum(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_' ||
                                   c == '~';
                        }) &&
           text.front() == '/';
}

// Both prefixes in use are 5 bytes long, so the minimum of 6 asks for at least one byte after
// them: "game_" fails and "game_7" passes. The limit of 65 includes the prefix and leaves 60 bytes
// for the rest.
bool is_context_id(std::string_view text, std::string_view prefix) {
    return text.size() >= 6 && text.size() <= 65 && text.starts_with(prefix) &&
           bytes_within(text.substr(prefix.size()), 0, 65,
                        [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
}

bool is_turn_key(std::string_view text) {
    return bytes_within(text, 16, 128, [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
}

}  // namespace

Problem problem_from_status(std::uint16_t status, std::string_view body) {
    switch (status) {
    case 400: return Problem::invalid_request;
    case 401: return Problem::sign_in_required;
    case 404: return Problem::not_found;
    case 429: return Problem::rate_limited;
    case 403: {
        // A 403 has several meanings that the code in the body tells apart; a code not listed here
        // falls to unavailable.
        const auto code = provider::error_text(body, "code");
        if (code == "age_restricted") return Problem::age_restricted;
        if (code == "consent_required") return Problem::consent_required;
        if (code == "social_restricted") return Problem::social_restricted;
        return Problem::unavailable;
    }
    case 503: {
        // The reason counts only together with this code. A 503 with another code stays plain
        // unavailable, even when its body has a reason.
        if (provider::error_text(body, "code") != "assistant_unavailable") return Problem::unavailable;
        const auto reason = provider::error_text(body, "reason");
        if (reason == "environment_budget") return Problem::environment_budget;
        if (reason == "daily_cap") return Problem::daily_cap;
        return Problem::assistant_unavailable;
    }
    default: return Problem::unavailable;
    }
}

std::expected<reply::Status, Problem> read_status(std::string_view body, std::string_view player_id) {
    auto value = json::parse_tree(body);
    if (!value || value->kind() != json::Kind::object) return std::unexpected(Problem::invalid_response);
    const auto* available = value->find("available");
    const auto* consented = value->find("consented");
    const auto* version = value->find("consentVersion");
    if (!available || available->kind() != json::Kind::boolean || !consented ||
        consented->kind() != json::Kind::boolean || !version || version->kind() != json::Kind::string ||
        !is_consent_version(version->as_string()))
        return std::unexpected(Problem::invalid_response);
    reply::Status status{
        .player_id = std::string(player_id),
        .available = available->as_bool(),
        .unavailable_reason = std::nullopt,
        .consent_version = version->as_string(),
        .consented = consented->as_bool(),
    };
    // Unlike the three members above, the reason is optional: a missing, non-string or unknown one
    // leaves the field empty and the answer still reads.
    if (const auto* reason = value->find("unavailableReason"); reason && reason->kind() == json::Kind::string) {
        const auto& text = reason->as_string();
        if (text == "environment_budget" || text == "daily_cap" || text == "provider") status.unavailable_reason = text;
    }
    return status;
}

std::optional<json::Value> turn_request_body(const TurnRequest& turn) {
    // The limits and the body both use the trimmed message, so blanks around it do not count
    // towards the 500 characters.
    const auto message = text::trim_white_space(turn.message);
    const auto length = text::count_characters(message);
    if (length < 1 || length > 500 || text::contains_nul_character(message)) return std::nullopt;
    if (!is_consent_version(turn.consent_version)) return std::nullopt;
    if (turn.thread_id && !provider::is_prefixed_ulid(*turn.thread_id, "sth_")) return std::nullopt;
    const auto& context = turn.context;
    if (context.path && !is_context_path(*context.path)) return std::nullopt;
    if (context.game_id && !is_context_id(*context.game_id, "game_")) return std::nullopt;
    if (context.idea_id && !is_context_id(*context.idea_id, "idea_")) return std::nullopt;
    if (!is_turn_key(turn.key)) return std::nullopt;

    json::Object context_body;
    if (context.path) context_body.push_back({"path", *context.path});
    if (context.game_id) context_body.push_back({"gameId", *context.game_id});
    if (context.idea_id) context_body.push_back({"ideaId", *context.idea_id});
    context_body.push_back({"experience", json::Array{json::Value("theme")}});
    json::Object body;
    body.push_back({"message", std::string(message)});
    body.push_back({"consentVersion", turn.consent_version});
    body.push_back({"context", std::move(context_body)});
    if (turn.thread_id) body.push_back({"threadId", *turn.thread_id});
    return json::Value(std::move(body));
}

// ---- The event stream ----

std::expected<std::vector<StreamEvent>, Problem> EventStreamDecoder::feed(std::span<const std::uint8_t> chunk) {
    return feed(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
}

// As an example, "data: a\r" ends in a CR, so the line stays pending with scanned_ at 7. When
// "\n\n" follows, the CR and the first LF end that line together, the second LF ends an empty
// line, and the event with data "a" comes out.
std::expected<std::vector<StreamEvent>, Problem> EventStreamDecoder::feed(std::string_view chunk) {
    std::vector<StreamEvent> events;
    pending_.append(chunk);
    std::size_t start = 0;  // the first byte of the line being looked for
    std::size_t from = scanned_;
    while (true) {
        const void* hit =
            from < pending_.size() ? std::memchr(pending_.data() + from, '\n', pending_.size() - from) : nullptr;
        // A CR ends a line too; look for the first of the two.
        const std::size_t lf =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - pending_.data()) : pending_.size();
        // Searched only as far as the LF, so the nearer of the two ends the line.
        const void* cr_hit = std::memchr(pending_.data() + from, '\r', lf - from);
        std::size_t end, next;
        if (cr_hit) {
            end = static_cast<std::size_t>(static_cast<const char*>(cr_hit) - pending_.data());
            if (end + 1 == pending_.size()) {
                // A CR as the last byte waits for what follows it.
                from = end;
                break;
            }
            next = pending_[end + 1] == '\n' ? end + 2 : end + 1;
        } else if (hit) {
            end = lf;
            next = lf + 1;
        } else {
            from = pending_.size();
            break;
        }
        if (!take_line(std::string_view(pending_).substr(start, end - start), events))
            return std::unexpected(Problem::invalid_response);
        start = from = next;
    }
    pending_.erase(0, start);
    // Counted from the new front of pending_, so that the next call does not search the same bytes
    // again.
    scanned_ = from - start;
    if (scanned_ > kLimit) return std::unexpected(Problem::invalid_response);
    return events;
}

bool EventStreamDecoder::take_line(std::string_view line, std::vector<StreamEvent>& out) {
    if (line.size() > kLimit || !text::is_valid_utf8(line)) return false;
    if (line.empty()) {
        // A blank line with no data line before it gives no event but still clears the name, so a
        // lone "event" line does not name the event after it.
        if (data_lines_ > 0) out.push_back(StreamEvent{event_.empty() ? "message" : event_, std::move(data_)});
        data_.clear();
        data_lines_ = 0;
        event_.clear();
        data_size_ = 0;
        return true;
    }
    // A line that begins with a colon is a comment in this format.
    if (line.front() == ':') return true;
    const auto colon = line.find(':');
    // Without a colon find gives npos, and the whole line is the field name with an empty value.
    const auto field = line.substr(0, colon);
    std::string_view value;
    if (colon != std::string_view::npos) {
        value = line.substr(colon + 1);
        // One space after the colon is dropped; a second one belongs to the value.
        if (value.starts_with(' ')) value.remove_prefix(1);
    }
    if (field == "event") {
        event_.assign(value);
    } else if (field == "data") {
        // The extra 1 stands for the joining LF, so a long run of empty data lines reaches the
        // limit too.
        data_size_ += value.size() + 1;
        if (data_size_ > kLimit) return false;
        if (data_lines_++ > 0) data_.push_back('\n');
        data_.append(value);
    }
    return true;
}

}  // namespace vantor::assistant
