/*
 * Parses event-feed and operation paths strictly, looks up headers and searches a capability
 * document for a scope. parse_events_route splits the query at '&' and passes the cursor text to
 * decode_cursor. An operation name is a view into the path and a header value a view into the
 * request, so neither may outlive its source. Malformed input gives an empty optional without a
 * reason, which leaves the status to the caller.
 */
#include "host/channel/routes.h"

#include <algorithm>

#include "text/utf8.h"

namespace vantor::host::channel {

namespace {

// A fully escaped cursor takes three written bytes per decoded byte, 3 * 128 = 384, so longer text
// cannot fit and is refused before decoding.
constexpr std::size_t kMaxCursorWritten = 384;
constexpr std::size_t kMaxCursor = 128;
constexpr std::size_t kMaxOperationName = 64;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode_cursor(std::string_view written) {
    if (written.size() > kMaxCursorWritten) return std::nullopt;
    std::string decoded;
    for (std::size_t at = 0; at < written.size(); ++at) {
        const char c = written[at];
        // These have to come escaped: a bare '+' is refused and not read as a space, while "%2B"
        // decodes to '+'.
        if (c == '#' || c == '+' || c == '?') return std::nullopt;
        if (c != '%') {
            decoded.push_back(c);
            continue;
        }
        // Keeps the two reads below in range; a closing "%2" leaves 2 bytes and is refused.
        if (written.size() - at < 3) return std::nullopt;
        const int high = hex_digit(written[at + 1]);
        const int low = hex_digit(written[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        // For "%41" the byte is 4 * 16 + 1 = 65, 'A'. Two steps here and the loop's own one land
        // just past the escape.
        at += 2;
    }
    if (decoded.size() > kMaxCursor || !text::is_valid_utf8(decoded)) return std::nullopt;
    // Tested after decoding, so "%20" is refused like a bare space. An empty cursor passes, which
    // makes "after=" equal to giving none.
    const bool visible = std::ranges::all_of(decoded, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x21 && byte <= 0x7E;
    });
    if (!visible) return std::nullopt;
    return decoded;
}

bool has_capability(const json::Value& capabilities, std::string_view scope) {
    // A document of the wrong shape counts as not listing the scope.
    if (capabilities.kind() != json::Kind::object) return false;
    const auto* list = capabilities.find("capabilities");
    if (list == nullptr || list->kind() != json::Kind::array) return false;
    return std::ranges::any_of(list->as_array(), [&](const json::Value& entry) {
        return entry.kind() == json::Kind::string && entry.as_string() == scope;
    });
}

}  // namespace

std::optional<EventsQuery> parse_events_route(std::string_view path) {
    constexpr std::string_view kRoute = "/v1/events";
    if (path == kRoute) return EventsQuery{};
    if (!path.starts_with(kRoute) || path.size() == kRoute.size() || path[kRoute.size()] != '?') return std::nullopt;
    std::string_view query = path.substr(kRoute.size() + 1);
    EventsQuery parsed;
    bool seen_after = false;
    // Splitting at every '&' of an empty query gives one empty piece.
    while (true) {
        // An empty piece matches none of the forms below, so "/v1/events?" and a trailing '&' are
        // refused.
        const auto end = query.find('&');
        const auto piece = query.substr(0, end);
        if (piece == "messaging=1") {
            if (parsed.messaging) return std::nullopt;
            parsed.messaging = true;
        } else if (piece == "channels=1") {
            if (parsed.channels) return std::nullopt;
            parsed.channels = true;
        } else if (piece.starts_with("after=")) {
            // A separate flag is needed because "after=" leaves parsed.after empty, and the string
            // alone would not show a repeat.
            if (seen_after) return std::nullopt;
            seen_after = true;
            auto cursor = decode_cursor(piece.substr(6));
            if (!cursor) return std::nullopt;
            parsed.after = std::move(*cursor);
        } else {
            return std::nullopt;
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return parsed;
}

std::optional<std::string_view> parse_operation_route(std::string_view path) {
    constexpr std::string_view kPrefix = "/v1/op/";
    if (path.size() <= 6 || !path.starts_with(kPrefix)) return std::nullopt;
    const auto name = path.substr(kPrefix.size());
    if (name.empty() || name.size() > kMaxOperationName) return std::nullopt;
    if (name.front() < 'a' || name.front() > 'z') return std::nullopt;
    const bool ok =
        std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
    if (!ok) return std::nullopt;
    return name;
}

std::optional<std::string_view> header_value(const HostRequest& request, std::string_view name) {
    const auto found = request.headers.find(std::string(name));
    if (found == request.headers.end() || found->second.size() != 1) return std::nullopt;
    return found->second.front();
}

bool has_messaging_capability(const json::Value& capabilities) {
    return has_capability(capabilities, "player.messaging");
}

bool has_channels_capability(const json::Value& capabilities) {
    return has_capability(capabilities, "player.channels");
}

}  // namespace vantor::host::channel
