/*
 * Holds the rules a referral progress answer must pass before any of it is shown. read_progress
 * decodes the JSON, then checks each value with the other functions, and the first broken rule
 * ends it with invalid_response. The functions keep no state.
 */
#include "referrals/checks.h"

#include <algorithm>

#include "text/url.h"

namespace vantor::referrals {

namespace {

// Plain byte ranges, so the result doesn't depend on the locale as std::islower's does.
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_player_handle(std::string_view text) {
    // The length test comes first because front() on an empty view is undefined.
    return text.size() >= 3 && text.size() <= 24 && lower(text.front()) &&
           std::ranges::all_of(text, [](char c) { return lower(c) || digit(c) || c == '_'; });
}

bool is_unreserved_id(std::string_view text) {
    // Refuses "." and "..", which a URL path would take as steps rather than names.
    return !text.empty() && text.size() <= 128 && std::ranges::any_of(text, [](char c) { return c != '.'; }) &&
           std::ranges::all_of(text, [](char c) {
               return lower(c) || (c >= 'A' && c <= 'Z') || digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
           });
}

std::expected<Progress, Problem> read_progress(const json::Value& answer, std::string_view site_base) {
    auto read = json::read_borrowed<Progress>(answer);
    if (!read) return std::unexpected(Problem::invalid_response);
    Progress& progress = *read;
    const bool linked = progress.handle.has_value();
    // Both or neither: a handle without its link is refused, and so is a link without its handle.
    if (linked != progress.invite_url.has_value()) return std::unexpected(Problem::invalid_response);
    if (linked && (!is_player_handle(*progress.handle) || !is_allowed_invite_url(site_base, *progress.invite_url)))
        return std::unexpected(Problem::invalid_response);
    // A goal left at the field's default of 0 is refused here too.
    if (progress.goal < 1 || progress.goal > 1000) return std::unexpected(Problem::invalid_response);
    if (progress.referrer_handle && !is_player_handle(*progress.referrer_handle))
        return std::unexpected(Problem::invalid_response);
    if (progress.stamp.item_id && !is_unreserved_id(*progress.stamp.item_id))
        return std::unexpected(Problem::invalid_response);
    return std::move(progress);
}

bool is_allowed_invite_url(std::string_view site_base, std::string_view link, std::string_view public_domain) {
    if (link.size() > 512) return false;
    const auto url = text::parse_url(link);
    if (!url || !url->username.empty() || !url->password.empty() || url->fragment) return false;
    if (url->scheme == "https" && url->host && !public_domain.empty()) {
        const std::string_view host = *url->host;
        if (host == public_domain) return true;
        // The size test guarantees a character before the dot and keeps the index in range.
        // "play.vantor.games" has 17 characters and the domain 12, so index 4 must be the dot; in
        // "myvantor.games" index 1 is 'y', so it fails.
        if (host.size() > public_domain.size() + 1 && host.ends_with(public_domain) &&
            host[host.size() - public_domain.size() - 1] == '.')
            return true;
    }
    // An http link can pass only here, when the site itself has that origin; an unreadable
    // site_base refuses it.
    const auto site = text::parse_url(site_base);
    return site && url->same_origin(*site);
}

}  // namespace vantor::referrals
