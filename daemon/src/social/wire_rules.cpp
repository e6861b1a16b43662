/*
 * Turns failed answers into problem codes, builds request addresses and screens text, using
 * nothing but the arguments.
 */
#include "social/wire_rules.h"

#include "text/url.h"

namespace vantor::social::wire {

Problem classify_error(std::uint16_t status, std::optional<std::string_view> code) {
    // A missing code becomes empty text, which equals none of the names below, so the status alone
    // decides.
    const std::string_view c = code.value_or(std::string_view{});
    // These two codes win over the status: a 404 carrying "age_restricted" gives age_restricted,
    // not not_found.
    if (code && c == "age_restricted") return Problem::age_restricted;
    if (code && c == "social_restricted") return Problem::social_restricted;
    switch (status) {
    case 400: return Problem::invalid_request;
    case 401: return Problem::sign_in_required;
    case 403: return c == "not_party_leader" ? Problem::not_party_leader : Problem::forbidden;
    case 404: return c == "game_not_found" ? Problem::game_not_found : Problem::not_found;
    case 405:
    case 501: return Problem::not_supported;
    case 409:
        if (c == "party_full") return Problem::party_full;
        if (c == "party_locked") return Problem::party_locked;
        if (c == "already_in_party") return Problem::already_in_party;
        if (c == "idempotency_conflict") return Problem::idempotency_conflict;
        return Problem::conflict;
    case 410: return Problem::gone;
    case 412:
    case 428: return Problem::conflict;
    case 422: return c == "text_not_allowed" ? Problem::text_not_allowed : Problem::rejected;
    case 429: return Problem::rate_limited;
    default: return Problem::unavailable;
    }
}

std::expected<std::string, Problem> endpoint_url(std::string_view base, std::string_view path,
                                                 const QueryPairs& query) {
    if (path.empty() || path.front() != '/') return std::unexpected(Problem::invalid_request);
    std::string_view rest = path.substr(1);
    for (;;) {
        const auto slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        // The search finds nothing in an empty piece as well as in one made only of dots, so "/",
        // "/a/", "/a//b" and "/a/../b" are all refused. This also stops "//name", which a URL
        // parser would take for another host.
        if (piece.find_first_not_of('.') == std::string_view::npos) return std::unexpected(Problem::invalid_request);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    auto url = text::parse_url(base);
    // A bad base is not the fault of the path asked for, hence a different problem than the
    // refusals around it.
    if (!url || url->opaque_path) return std::unexpected(Problem::unavailable);
    // The path starts with a slash, so it replaces the path of the base and is not appended to it.
    auto target = text::parse_url(path, &*url);
    // The parser's encoding or normalising would send another path than asked.
    if (!target || target->path != path || target->query || target->fragment)
        return std::unexpected(Problem::invalid_request);
    // Added only after the check above, which insists that the path brought no query of its own.
    if (!query.empty()) target->query = text::serialize_urlencoded(query);
    return target->href();
}

bool is_printable_text(std::string_view text) {
    if (text.empty() || text.size() > 4096) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        // U+0080..U+009F in UTF-8: C2 80..C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            // For example C2 85 is refused, while C2 A0, the no-break space, passes.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

}  // namespace vantor::social::wire
