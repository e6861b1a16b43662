/*
 * Tests whether a text may stand as one piece of a request path. Both request checks go through
 * is_social_id, so the accepted set is changed in one place.
 */
#include "social/ids.h"

#include <algorithm>

namespace vantor::social {

bool is_social_id(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    // Refuses "." and "..", which URL handling resolves as path steps; "a.b" passes.
    if (std::ranges::all_of(id, [](char c) { return c == '.'; })) return false;
    return std::ranges::all_of(id, [](char c) {
        return c >= 0x21 && c <= 0x7E && c != '#' && c != '%' && c != '/' && c != ':' && c != '?' && c != '\\';
    });
}

std::expected<void, Problem> wire::validate_id(std::string_view id) {
    if (!is_social_id(id)) return std::unexpected(Problem::invalid_request);
    return {};
}

std::expected<std::optional<std::string>, Problem> wire::validate_optional_id(std::optional<std::string> id) {
    if (id && !is_social_id(*id)) return std::unexpected(Problem::invalid_request);
    return id;
}

}  // namespace vantor::social
