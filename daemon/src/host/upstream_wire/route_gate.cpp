/*
 * Decides whether a hosted game's platform call may go out, and rewrites the accepted ones onto
 * that game's platform path. game_request_path is the main route through the code: it refuses
 * multiplayer routes when the binding lacks the flag, hands messaging and world-channel calls to
 * their own checks, puts the rest through is_allowed_request, then picks the rewrite by host path.
 * is_allowed_request in turn tries the router's check, the economy table and table_b, and the
 * first that claims the path gives the final answer. The small text, JSON and query helpers above
 * them keep no state and answer malformed input with false, null or none. Apart from constants
 * nothing is shared between calls, so a request's outcome depends on the request and the identity
 * passed in.
 */
#include "host/upstream_wire/route_gate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <set>

#include "channels/records.h"
#include "economy/checkout.h"
#include "economy/sparks_purchase.h"
#include "economy/sparks_purchase_checks.h"
#include "host/contract/table.h"
#include "host/messaging/operations.h"
#include "host/qos/catalog.h"
#include "host/router/router.h"
#include "json/codec.h"
#include "text/identifiers.h"

namespace vantor::upstream_wire {

namespace {

using model::UpstreamRequest;

// 2^53 - 1 = 9007199254740991, the top of the range in which a double holds every integer exactly.
// Counters held to it survive JSON readers that store numbers as doubles.
constexpr std::uint64_t kSafeMax = (std::uint64_t{1} << 53) - 1;

// Written as plain ASCII ranges, so the answer does not depend on the locale and a byte above 0x7F
// is not alphanumeric.
bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Takes either letter case. The -1 for any other character is what callers test before combining
// two digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Length is in bytes and both ends are inclusive. The range leaves out space and control
// characters, and a byte of 0x80 or more fails whether char is signed (negative, below 0x21) or
// unsigned (above 0x7E).
bool visible(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) return false;
    return std::ranges::all_of(text, [](char c) { return c >= 0x21 && c <= 0x7E; });
}

// Decodes each sequence to its code point so the value can be judged as well as the byte pattern.
// E2 82 AC starts at 2, becomes 0x82 after the second byte and 0x20AC after the third, which is
// accepted. Empty text is valid.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, and must come before the loop below,
        // which reads up to text[i + extra].
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Smallest code point that needs each number of continuation bytes, indexed by extra. C0
        // AF decodes to 0x2F, below the 0x80 that two bytes require, so this overlong slash is
        // refused along with surrogates and values above 0x10FFFF.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Digits exactly as the integer prints, within [lo, hi].
bool canonical_integer(std::string_view text, std::uint64_t lo, std::uint64_t hi) {
    // The digit test rules out signs and spaces before parsing. With the leading-zero test below,
    // each value has one accepted spelling: "7" passes and "07" does not, while "0" passes if lo
    // is 0.
    if (text.empty() || !std::ranges::all_of(text, is_digit)) return false;
    if (text.size() > 1 && text.front() == '0') return false;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number too large for 64 bits through ec, so an overflowing value is
    // refused and does not wrap into the range.
    if (ec != std::errc{} || end != text.data() + text.size()) return false;
    return value >= lo && value <= hi;
}

// A quoted decimal such as "7" with its quotes, three characters at least. The limit of 22 leaves
// room for 20 digits, as many as the largest 64-bit unsigned number has; the length is bounded
// here, not the value. The size test must come first, since it guarantees that digits is not empty
// when front() is read.
bool is_if_match_value(std::string_view text) {
    if (text.size() < 3 || text.size() > 22 || text.front() != '"' || text.back() != '"') return false;
    const std::string_view digits = text.substr(1, text.size() - 2);
    return digits.front() != '0' && std::ranges::all_of(digits, is_digit);
}

// Takes the result of find directly, a missing member (null) being refused. Numbers the parser did
// not class as unsigned integers fail whatever their value.
bool body_integer(const json::Value* value, std::uint64_t lo, std::uint64_t hi) {
    if (value == nullptr || value->kind() != json::Kind::number) return false;
    const auto& number = value->as_number();
    return number.cls == json::NumberClass::unsigned_integer && number.u >= lo && number.u <= hi;
}

// Equal counts plus every listed key present means there is no extra member. This holds as long as
// the keys in the list differ from one another. Callers rely on a true result to dereference
// find() for those keys without a null test.
bool exactly_keys(const json::Value& body, std::initializer_list<std::string_view> keys) {
    if (body.kind() != json::Kind::object || body.as_object().size() != keys.size()) return false;
    return std::ranges::all_of(keys, [&](std::string_view key) { return body.find(key) != nullptr; });
}

// Null covers three cases alike: body is not an object, the key is missing, or its value is not a
// string. The pointer refers into body.
const json::Value* text_member(const json::Value& body, std::string_view key) {
    const json::Value* value = body.kind() == json::Kind::object ? body.find(key) : nullptr;
    return value != nullptr && value->kind() == json::Kind::string ? value : nullptr;
}

// Refuses unknown keys but does not require the listed ones, so an empty query passes. Callers
// test for the keys they need.
bool query_keys_among(const UpstreamRequest& request, std::initializer_list<std::string_view> keys) {
    return std::ranges::all_of(request.query, [&](const auto& pair) {
        return std::ranges::find(keys, std::string_view(pair.first)) != keys.end();
    });
}

// Points into the request's own query, so the value must be copied out before that query is
// cleared.
const std::string* query_value(const UpstreamRequest& request, std::string_view key) {
    const auto found = request.query.find(std::string(key));
    return found == request.query.end() ? nullptr : &found->second;
}

// One query key only, whose value passes `check`.
template <typename Check>
bool single_query(const UpstreamRequest& request, std::string_view key, Check check) {
    const auto* value = query_value(request, key);
    return request.query.size() == 1 && value != nullptr && check(*value);
}

// "limit" 1..100, "cursor" optional, plus the keys in `more` as checked.
bool list_query(const UpstreamRequest& request, std::initializer_list<std::string_view> keys) {
    // The limit is mandatory. Keys other than "limit" and "cursor" are accepted here by name
    // alone, so a caller that lists one has to check its value, as the callers do for "state" and
    // "floorEventSequence".
    if (!query_keys_among(request, keys)) return false;
    const auto* limit = query_value(request, "limit");
    if (limit == nullptr || !canonical_integer(*limit, 1, 100)) return false;
    if (const auto* cursor = query_value(request, "cursor"); cursor != nullptr && !visible(*cursor, 1, 2048))
        return false;
    return true;
}

// 1 to 32 characters. A slash is not in the set, so the key cannot run on into a further path
// segment.
bool party_key(std::string_view key) {
    if (key.empty() || key.size() > 32) return false;
    return std::ranges::all_of(
        key, [](char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '.' || c == '_' || c == '-'; });
}

// "/v1/party/data/{key}" or "/v1/party/members/me/data/{key}".
bool is_party_data_host_path(std::string_view path) {
    for (const std::string_view prefix :
         {std::string_view("/v1/party/data/"), std::string_view("/v1/party/members/me/data/")})
        if (path.starts_with(prefix) && party_key(path.substr(prefix.size()))) return true;
    return false;
}

// "/v1/sessions/{id}:leave" with an identifier id; the id.
std::optional<std::string_view> leave_session_id(std::string_view path) {
    // The size test keeps the subtraction below from wrapping. "/v1/sessions/s1:leave" has 21
    // characters; less 13 for the prefix and 6 for the suffix leaves 2, the id "s1". The returned
    // view points into path.
    constexpr std::string_view kPrefix = "/v1/sessions/", kSuffix = ":leave";
    if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) || path.size() < kPrefix.size() + kSuffix.size())
        return std::nullopt;
    const std::string_view id = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    if (!model::is_identifier(id)) return std::nullopt;
    return id;
}

// Owns its strings because they are decoded copies. It therefore stays valid after the request's
// path is replaced.
struct WorldJoin {
    std::string game;
    std::string world;
};

// "/v1/games/{g}/worlds/{w}:join", both decoded.
std::optional<WorldJoin> parse_world_join_path(std::string_view path) {
    constexpr std::string_view kPrefix = "/v1/games/", kSuffix = ":join", kWorlds = "/worlds/";
    if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) || path.size() < kPrefix.size() + kSuffix.size())
        return std::nullopt;
    // The split is made on the encoded text and each half decoded afterwards, so an escaped slash
    // ("%2F") cannot create the "/worlds/" marker.
    const std::string_view middle = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    const auto split = middle.find(kWorlds);
    if (split == std::string_view::npos) return std::nullopt;
    auto game = decode_component(middle.substr(0, split));
    auto world = decode_component(middle.substr(split + kWorlds.size()));
    if (!game || !world || !model::is_identifier(*game) || !model::is_identifier(*world)) return std::nullopt;
    return WorldJoin{std::move(*game), std::move(*world)};
}

// "/v1/matchmaking/tickets/{ticket}" + suffix, the segment encoded and an
// identifier once decoded.
bool is_ticket_action_path(std::string_view path, std::string_view suffix) {
    // The suffix may be empty, which asks for the bare ticket path. A colon is not among the
    // characters accepted below, so "/v1/matchmaking/tickets/t1:cancel" cannot pass as a bare
    // ticket.
    constexpr std::string_view kPrefix = "/v1/matchmaking/tickets/";
    if (!path.starts_with(kPrefix) || !path.ends_with(suffix) || path.size() < kPrefix.size() + suffix.size())
        return false;
    const std::string_view segment = path.substr(kPrefix.size(), path.size() - kPrefix.size() - suffix.size());
    // The length limit applies to the segment as encoded, before any escape is shortened.
    if (segment.empty() || segment.size() > 480) return false;
    // Stricter than decode_component, which copies any byte other than '%' as it stands. Here a
    // raw slash, colon or other reserved character ends the match, so the value is one properly
    // escaped segment.
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') continue;
        if (c == '%' && i + 2 < segment.size() && hex_value(segment[i + 1]) >= 0 && hex_value(segment[i + 2]) >= 0) {
            i += 2;
            continue;
        }
        return false;
    }
    const auto decoded = decode_component(segment);
    return decoded && model::is_identifier(*decoded);
}

// An empty list passes and order does not matter, but a region named twice is refused through the
// result of the set's insert.
bool check_region_preferences(const json::Value& regions) {
    if (regions.kind() != json::Kind::array || regions.as_array().size() > 8) return false;
    std::set<std::string_view> seen;
    for (const auto& region : regions.as_array()) {
        if (region.kind() != json::Kind::string || !model::is_slug_key(region.as_string())) return false;
        if (!seen.insert(region.as_string()).second) return false;
    }
    return true;
}

// Two shapes are accepted: with "source", whose one member "kind" must be "account_party", and
// without it. Any further member fails both key tests.
bool check_ticket_body(const json::Value& body) {
    const bool party = exactly_keys(body, {"queue", "regionPreferences", "source"});
    if (!party && !exactly_keys(body, {"queue", "regionPreferences"})) return false;
    if (party) {
        const json::Value* source = body.find("source");
        if (!exactly_keys(*source, {"kind"})) return false;
        const json::Value* kind = text_member(*source, "kind");
        if (kind == nullptr || kind->as_string() != "account_party") return false;
    }
    const json::Value* queue = text_member(body, "queue");
    // Both accepted shapes contain "regionPreferences", so this find cannot be null.
    return queue != nullptr && model::is_slug_key(queue->as_string()) &&
           check_region_preferences(*body.find("regionPreferences"));
}

// Reads from a copy of the body, which leaves the request's own body as it was for sending. A body
// the typed reader rejects gives none.
template <typename T>
std::optional<T> read_record(const json::Value& body) {
    auto read = json::read_value<T>(json::Value(body), json::kHostWireReading);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// ---- Table A: a game's economy requests ----

enum class Economy : std::uint8_t { purchase, sparks };

// Both views point into the path that was parsed. rest is empty for the collection itself,
// otherwise it begins with a slash, so callers may take rest.substr(1).
struct EconomyPath {
    Economy kind;
    std::string_view game;
    std::string_view rest;
};

std::optional<EconomyPath> economy_path(std::string_view path) {
    constexpr std::string_view kPrefix = "/v1/games/";
    constexpr std::string_view kPurchase = "/economy/purchase-requests", kSparks = "/economy/sparks-purchase-requests";
    if (!path.starts_with(kPrefix)) return std::nullopt;
    const std::string_view after = path.substr(kPrefix.size());
    const auto purchase = after.find(kPurchase), sparks = after.find(kSparks);
    if (purchase == std::string_view::npos && sparks == std::string_view::npos) return std::nullopt;
    // npos is the largest size_t, so this comparison also settles the case where one marker is
    // missing. For "g1/economy/sparks-purchase-requests/r1:ack" sparks is 2 and purchase is npos:
    // the kind is sparks, the game "g1" and the rest "/r1:ack".
    const bool is_sparks = sparks < purchase;
    const std::size_t at = is_sparks ? sparks : purchase;
    EconomyPath out{is_sparks ? Economy::sparks : Economy::purchase, after.substr(0, at),
                    after.substr(at + (is_sparks ? kSparks : kPurchase).size())};
    // Requiring a slash after the marker keeps a longer word, such as "purchase-requests-old",
    // from being taken for the collection. The game is compared as written, without decoding.
    if (!model::is_identifier(out.game) || (!out.rest.empty() && out.rest.front() != '/')) return std::nullopt;
    return out;
}

bool version_body(const json::Value& body) { return body_integer(body.find("version"), 1, kSafeMax); }

bool economy_allowed(const UpstreamRequest& request, const EconomyPath& path) {
    // No economy call takes "If-Match", and the identity headers are put on later by
    // game_request_path.
    if (!request.headers.empty()) return false;
    const bool key = request.idempotency_key.has_value();
    // Reads carry neither key nor body. The collection is a paged list, optionally narrowed to
    // "unacknowledged"; anything deeper must be one id token with no query.
    if (request.method == "GET") {
        if (key || request.body) return false;
        if (path.rest.empty()) {
            if (!list_query(request, {"state", "limit", "cursor"})) return false;
            const auto* state = query_value(request, "state");
            return state == nullptr || *state == "unacknowledged";
        }
        return request.query.empty() && text::is_id_token(path.rest.substr(1));
    }
    // Every write needs an idempotency key and a body and takes no query.
    if (request.method != "POST" || !key || !request.body || !request.query.empty()) return false;
    const json::Value& body = *request.body;
    if (path.rest.empty()) {
        if (path.kind == Economy::purchase) {
            auto checkout = read_record<economy::CheckoutRequest>(body);
            return checkout && economy::CheckoutRequest::is_valid(*checkout);
        }
        auto create = read_record<economy::SparksPurchaseCreate>(body);
        return create && text::is_id_token(create->request_id) && create->minimum_sparks <= kSafeMax;
    }
    const std::string_view action_path = path.rest.substr(1);
    // Splits "r1:ack" into the id "r1" and the action "ack" at the first colon. A further colon
    // stays in the action, which then matches none of the names below.
    const auto colon = action_path.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view id = action_path.substr(0, colon), action = action_path.substr(colon + 1);
    // The object test stands before version_body because that helper calls find without looking at
    // the kind. Each action is tied to a version of at least 1.
    if (!text::is_id_token(id) || body.kind() != json::Kind::object || !version_body(body)) return false;
    if (path.kind == Economy::purchase) {
        return (action == "ack" || action == "accept" || action == "decline") && exactly_keys(body, {"version"});
    }
    if (action == "ack" || action == "decline") return exactly_keys(body, {"version"});
    // Approval and the transaction below carry more than the version, so exactly_keys is replaced
    // by a typed read followed by a check of the extra member.
    if (action == "approve") {
        auto approval = read_record<economy::SparksPurchaseApproval>(body);
        return approval && text::is_id_token(approval->pack_id);
    }
    if (action == "apple-transaction") {
        auto transaction = read_record<economy::SparksPurchaseAppleTransaction>(body);
        return transaction && economy::is_compact_signed_token(transaction->signed_transaction);
    }
    return false;
}

// ---- Table B ----

bool table_b(const UpstreamRequest& request) {
    const std::string_view method = request.method, path = request.path;
    const bool key = request.idempotency_key.has_value();
    // Any header counts as "If-Match" here. That rests on is_allowed_request, which has already
    // refused everything but a single well-formed "If-Match".
    const bool if_match = !request.headers.empty();
    const bool get = method == "GET", post = method == "POST", put = method == "PUT", del = method == "DELETE";
    const bool no_query = request.query.empty();
    const json::Value* body = request.body ? &*request.body : nullptr;

    // The only row that takes "If-Match".
    if (post && (is_ticket_action_path(path, ":accept") || is_ticket_action_path(path, ":decline")))
        return key && if_match && no_query && body != nullptr && exactly_keys(*body, {"proposalId"});
    // From here on a request with a header matches no row.
    if (if_match) return false;

    // Sent without an idempotency key, unlike the other POST rows; the body's shape is judged by
    // the qos code.
    if (post && path == "/v1/qos/results")
        return !key && no_query && body != nullptr && qos::results_body_is_valid(*body);
    if (post && path.starts_with("/v1/games/") && path.ends_with("/analytics/events")) {
        // "/v1/games/" has 10 characters, so "/v1/games/g1/analytics/events" gives 29 - 10 - 17 =
        // 2 and the segment "g1". When prefix and suffix share one slash, as in
        // "/v1/games/analytics/events", the count wraps, substr returns "analytics/events", and
        // the slash test turns it away. Keep that test.
        const std::string_view g = path.substr(10, path.size() - 10 - std::string_view("/analytics/events").size());
        if (!g.empty() && g.find('/') == std::string_view::npos)
            return key && no_query && body != nullptr && exactly_keys(*body, {"batchId", "sentAt", "events"});
    }
    if (post && parse_world_join_path(path)) {
        if (!key || !no_query || body == nullptr || body->kind() != json::Kind::object) return false;
        // An empty object is a join without a generation. If one is given it must be the sole
        // member and at least 1.
        return body->as_object().empty() || (exactly_keys(*body, {"connectionGeneration"}) &&
                                             body_integer(body->find("connectionGeneration"), 1, kSafeMax));
    }
    if (post && path == "/v1/matchmaking/tickets")
        return key && no_query && body != nullptr && check_ticket_body(*body);
    // Leaving by POST names the game and generation in the body; the GET row further down takes
    // the same two values from the query. Whether the game is the bound one is decided later, in
    // game_request_path.
    if (post && leave_session_id(path)) {
        if (!key || !no_query || body == nullptr || !exactly_keys(*body, {"gameId", "connectionGeneration"}))
            return false;
        const json::Value* game = text_member(*body, "gameId");
        return game != nullptr && model::is_identifier(game->as_string()) &&
               body_integer(body->find("connectionGeneration"), 1, kSafeMax);
    }
    // These two actions take no body at all, not even an empty object.
    if (post && (is_ticket_action_path(path, ":cancel") || is_ticket_action_path(path, ":reissue")))
        return key && no_query && body == nullptr;
    if (put && is_party_data_host_path(path)) {
        if (!key || !no_query || body == nullptr || !exactly_keys(*body, {"value", "expectedVersion"})) return false;
        const json::Value* value = text_member(*body, "value");
        // The limit of 256 counts bytes, not characters. An empty string passes.
        return value != nullptr && value->as_string().size() <= 256 &&
               !text::contains_control_character(value->as_string()) &&
               body_integer(body->find("expectedVersion"), 1, kSafeMax);
    }
    // DELETE needs the same body as PUT. Both numbers may use the full 64-bit range, not just
    // kSafeMax, but zero is refused.
    if ((put || del) && path == "/v1/presence") {
        return !key && no_query && body != nullptr && exactly_keys(*body, {"leaseGeneration", "revision"}) &&
               body_integer(body->find("leaseGeneration"), 1, UINT64_MAX) &&
               body_integer(body->find("revision"), 1, UINT64_MAX);
    }
    // The rows below are all plain reads, so method, key and body are settled once here and each
    // row looks at the query alone.
    if (!get || key || body != nullptr) return false;
    if (path == "/v1/party" || path == "/v1/player-data") return no_query;
    if (path == "/v1/qos/regions") return single_query(request, "queue", model::is_slug_key);
    if (path == "/v1/store/items") return list_query(request, {"limit", "cursor"});
    if (path == "/v1/rankings/rating" || path == "/v1/rankings/standing" || path == "/v1/rankings/leaderboard")
        return single_query(request, "ranking", model::is_slug_key);
    if (path == "/v1/matchmaking/rating" || path == "/v1/matchmaking/standing" || path == "/v1/matchmaking/leaderboard")
        return single_query(request, "queue", model::is_slug_key);
    if (path == "/v1/economy/inventory") {
        if (!list_query(request, {"limit", "cursor", "floorEventSequence"})) return false;
        const auto* floor = query_value(request, "floorEventSequence");
        // Zero is accepted as a floor, unlike the generations and versions elsewhere, which start
        // at 1.
        return floor == nullptr || canonical_integer(*floor, 0, kSafeMax);
    }
    if (leave_session_id(path)) {
        const auto* game = query_value(request, "gameId");
        const auto* generation = query_value(request, "connectionGeneration");
        // Two entries in all, with both names found, leaves no room for an unknown key.
        return request.query.size() == 2 && game != nullptr && generation != nullptr && model::is_identifier(*game) &&
               canonical_integer(*generation, 1, kSafeMax);
    }
    if (is_ticket_action_path(path, "")) return no_query;
    return false;
}

// 1 to 64 characters beginning with a letter or digit, so names such as "." and ".." are refused.
bool is_channel_name(std::string_view text) {
    if (text.empty() || text.size() > 64 || !is_alnum(text.front())) return false;
    return std::ranges::all_of(text, [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

// Lets a request through that already bears this identity's headers, but refuses one with another
// identity's values or with any additional header.
bool headers_empty_or_identity(const model::UpstreamIdentity& identity, const UpstreamRequest& request) {
    return request.headers.empty() || request.headers == identity_headers(identity);
}

bool check_channel_post_body(const channels::Body& body) {
    // Trimming serves only to refuse text made of white space; the NUL search and the count below
    // use the full text.
    const std::string_view text = text::trim_white_space(body.text);
    if (text.empty() || body.text.find('\0') != std::string::npos) return false;
    std::size_t characters = 0;
    // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). The bytes C3 A9 count as
    // one, so the limit of 4000 is not a byte limit.
    for (const char c : body.text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters <= 4000 && model::is_identifier(body.session.session_id) && body.session.generation > 0;
}

}  // namespace

std::string encode_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
            continue;
        }
        // The unsigned cast keeps the table index between 0 and 15 for bytes above 0x7F. A space
        // becomes "%20", and the two bytes C3 A9 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

std::optional<std::string> decode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" passes at i = 0 and "%4" does not. A '+' is
        // copied unchanged, not read as a space.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked on the whole result because one character may span several escapes. "%C3%A9" is
    // valid, "%C3" alone is not.
    if (!valid_utf8(out)) return std::nullopt;
    return out;
}

std::map<std::string, std::string> identity_headers(const model::UpstreamIdentity& identity) {
    return {{"X-Vantor-Platform", identity.platform},
            {"X-Vantor-Release-ID", identity.release_id},
            {"X-Vantor-Build-ID", identity.binding.build_id}};
}

// Replaces the whole header map, so an "If-Match" would be lost. Ticket accept and decline need
// theirs and are returned by game_request_path without coming through here.
void apply_identity_headers(const model::UpstreamIdentity& identity, UpstreamRequest& request) {
    request.headers = identity_headers(identity);
}

bool is_allowed_request(const UpstreamRequest& request) {
    // Checks the form of a key if there is one. Whether a route requires or forbids a key is left
    // to the tables.
    if (request.idempotency_key && !visible(*request.idempotency_key, 1, 256)) return false;
    if (!request.headers.empty()) {
        if (request.headers.size() != 1) return false;
        const auto& [name, value] = *request.headers.begin();
        // The header name is compared exactly, letter case included.
        if (name != "If-Match" || !is_if_match_value(value)) return false;
    }
    if (request.path.size() >= 11 && request.path.starts_with("/v1/router/"))
        return router::is_allowed_upstream_request(request);
    // A path recognised as economy is decided there for good; a refusal does not fall back to
    // table_b.
    if (const auto economy = economy_path(request.path)) return economy_allowed(request, *economy);
    return table_b(request);
}

std::optional<UpstreamRequest> check_world_channel_request(const model::UpstreamIdentity& identity,
                                                           UpstreamRequest request) {
    // This route does not pass through is_allowed_request, so headers, key, query and body all
    // have to be checked here.
    if (!headers_empty_or_identity(identity, request)) return std::nullopt;
    const std::string prefix = "/v1/games/" + identity.binding.game_id + "/worlds/";
    if (!std::string_view(request.path).starts_with(prefix)) return std::nullopt;
    std::vector<std::string_view> segments;
    std::string_view rest = std::string_view(request.path).substr(prefix.size());
    // Cuts at every slash, and the remainder is added after the loop.
    // "w1/channels/general/messages" gives four segments, while a trailing slash adds an empty
    // fifth and the request is refused.
    for (std::size_t at; (at = rest.find('/')) != std::string_view::npos; rest.remove_prefix(at + 1))
        segments.push_back(rest.substr(0, at));
    segments.push_back(rest);
    if (segments.size() != 4 || !model::is_identifier(segments[0]) || segments[1] != "channels" ||
        !is_channel_name(segments[2]))
        return std::nullopt;
    const std::string_view last = segments[3];
    if (request.method == "POST" && last == "messages") {
        if (!request.query.empty() || !request.idempotency_key || !visible(*request.idempotency_key, 1, 256) ||
            !request.body)
            return std::nullopt;
        auto body = read_record<channels::Body>(*request.body);
        if (!body || !check_channel_post_body(*body)) return std::nullopt;
    } else if (request.method == "GET" && (last == "messages" || last == "state")) {
        if (request.idempotency_key || request.body) return std::nullopt;
        const auto* session = query_value(request, "sessionId");
        const auto* generation = query_value(request, "generation");
        // The generation may go up to INT64_MAX here, beyond the kSafeMax limit of the table_b
        // rows.
        if (session == nullptr || generation == nullptr || !model::is_identifier(*session) ||
            !canonical_integer(*generation, 1, static_cast<std::uint64_t>(INT64_MAX)))
            return std::nullopt;
        if (last == "state") {
            // Both required keys were found above, so a size of 2 proves there is no other.
            if (request.query.size() != 2) return std::nullopt;
        } else {
            const auto* limit = query_value(request, "limit");
            const auto* cursor = query_value(request, "cursor");
            const auto* after = query_value(request, "after");
            // Compared as text, so no other spelling of the two numbers passes. The limit is
            // mandatory for messages.
            if (limit == nullptr || (*limit != "1" && *limit != "2")) return std::nullopt;
            if (!query_keys_among(request, {"limit", "after", "cursor", "sessionId", "generation"}))
                return std::nullopt;
            // "cursor" and "after" are two ways to say where reading starts, and a request may
            // give one of them or neither. An "after" of 0 is accepted.
            if (cursor != nullptr && after != nullptr) return std::nullopt;
            if (cursor != nullptr && !visible(*cursor, 1, 2048)) return std::nullopt;
            if (after != nullptr && !canonical_integer(*after, 0, kSafeMax)) return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    apply_identity_headers(identity, request);
    return request;
}

std::optional<UpstreamRequest> route_messaging_request(const model::UpstreamIdentity& identity,
                                                       UpstreamRequest request) {
    if (!headers_empty_or_identity(identity, request)) return std::nullopt;
    // The canonical check sees the same header-free request whether or not the identity headers
    // were already on it. They are put back once it passes.
    request.headers.clear();
    if (!messaging::is_canonical_request(identity, request)) return std::nullopt;
    apply_identity_headers(identity, request);
    return request;
}

std::optional<UpstreamRequest> game_request_path(const model::UpstreamIdentity& identity, UpstreamRequest request) {
    const std::string& game_id = identity.binding.game_id;
    // A view into request.path. Each branch below must finish reading it, and anything cut from
    // it, before assigning request.path.
    const std::string_view path = request.path;
    const auto world_join = parse_world_join_path(path);

    // 1. Multiplayer routes need the binding's flag.
    if (!identity.binding.multiplayer) {
        // The prefixes cover ticket, rating and qos routes alike. Party data, world joins and
        // session leaves are recognised by the same parsers the tables use, so both places agree
        // on what counts as such a path.
        if (path.starts_with("/v1/matchmaking/") || path.starts_with("/v1/qos/") || path == "/v1/party" ||
            path == "/v1/presence" || path == "/v1/player-data" || is_party_data_host_path(path) || world_join ||
            leave_session_id(path))
            return std::nullopt;
    }
    // 2. Messaging of the bound game, its id as written.
    const std::string games_prefix = "/v1/games/" + game_id + "/";
    // These routes return from their own checks and do not reach the closed list. A world join
    // also lies under "worlds/" but is a table_b row, so it has to be let past.
    if (path.starts_with(games_prefix)) {
        const std::string_view rest = path.substr(games_prefix.size());
        if (rest == "player-friends" || rest == "conversations" || rest == "permissions" ||
            rest.starts_with("conversations/"))
            return route_messaging_request(identity, std::move(request));
        // 3. World channels; a world join goes on.
        if (rest.starts_with("worlds/") && !world_join)
            return check_world_channel_request(identity, std::move(request));
    }
    // 4. The closed list.
    if (!is_allowed_request(request)) return std::nullopt;

    // 5. The platform's path for this game.
    const std::string encoded_game = encode_component(game_id);
    const std::string games = "/v1/games/" + encoded_game;
    // Prepares a query value for use as a path segment. It returns an encoded copy, so the result
    // outlives the clearing of the query.
    const auto moved_value = [&](std::string_view key) -> std::optional<std::string> {
        const auto* value = query_value(request, key);
        if (value == nullptr || !model::is_slug_key(*value)) return std::nullopt;
        return encode_component(*value);
    };
    const auto last_segment = [&] { return std::string(path.substr(path.rfind('/') + 1)); };

    // Each branch also decides whether the route carries the identity headers. A new table_b row
    // needs a branch here as well, otherwise its host path falls through to the end and is sent
    // unchanged.
    if (path == "/v1/qos/regions") {
        request.path = games + "/regions";
        apply_identity_headers(identity, request);
        return request;
    }
    if (path == "/v1/qos/results") {
        request.path = games + "/qos-results";
        request.query.clear();
        return request;
    }
    if (path == "/v1/matchmaking/tickets") {
        // Step 1 and table_b have already established these conditions; they are tested again at
        // the rewrite.
        if (!identity.binding.multiplayer || !request.body || !check_ticket_body(*request.body)) return std::nullopt;
        request.path = games + "/tickets:matchmake";
        apply_identity_headers(identity, request);
        return request;
    }
    if (world_join) {
        // Compares the decoded game, so an escaped spelling of the bound id is accepted. The path
        // itself goes on as written.
        if (world_join->game != game_id) return std::nullopt;
        apply_identity_headers(identity, request);
        return request;
    }
    if (path.starts_with("/v1/games/") && path.ends_with("/analytics/events")) {
        // table_b accepted any single segment as the game. This comparison ties it to the bound
        // game, in exactly the spelling encode_component gives.
        if (path != games + "/analytics/events") return std::nullopt;
        return request;
    }
    if (const auto economy = economy_path(path)) {
        // The parser checked only that the game is an identifier; here it must be the bound one.
        if (economy->game != game_id) return std::nullopt;
        apply_identity_headers(identity, request);
        return request;
    }
    if (path == "/v1/party") {
        request.path = games + "/party";
        apply_identity_headers(identity, request);
        return request;
    }
    if (path == "/v1/store/items") {
        request.path = games + "/store/items";
        return request;
    }
    if (path == "/v1/player-data") {
        request.path = games + "/player-data";
        apply_identity_headers(identity, request);
        return request;
    }
    // The query value becomes a segment: for game "g1", "/v1/rankings/leaderboard" with
    // ranking=weekly turns into "/v1/games/g1/rankings/weekly/leaderboard". The query is cleared
    // so the value is not sent twice.
    if (path == "/v1/rankings/rating" || path == "/v1/rankings/standing" || path == "/v1/rankings/leaderboard") {
        const auto ranking = moved_value("ranking");
        if (!ranking) return std::nullopt;
        request.path = games + "/rankings/" + *ranking + "/" + last_segment();
        request.query.clear();
        apply_identity_headers(identity, request);
        return request;
    }
    if (path == "/v1/matchmaking/rating" || path == "/v1/matchmaking/standing" ||
        path == "/v1/matchmaking/leaderboard") {
        const auto queue = moved_value("queue");
        if (!queue) return std::nullopt;
        // Same move as for rankings, with the queue as the segment, but without identity headers.
        request.path = games + "/queues/" + *queue + "/" + last_segment();
        request.query.clear();
        return request;
    }
    if (is_party_data_host_path(path)) {
        // Keeps everything after "/v1/party/", so both forms work: for game "g1",
        // "/v1/party/members/me/data/color" becomes "/v1/games/g1/party/members/me/data/color".
        request.path = games + "/party/" + std::string(path.substr(std::string_view("/v1/party/").size()));
        apply_identity_headers(identity, request);
        return request;
    }
    if (path == "/v1/presence") {
        request.path = games + "/presence";
        return request;
    }
    if (path == "/v1/economy/inventory") {
        request.path = games + "/inventory";
        return request;
    }
    if (path.starts_with("/v1/router/")) {
        // The scoped path is built in full before it replaces request.path, which the view path
        // still refers to. If the router gives no path, the request is refused.
        auto scoped = router::game_scoped_path(path, game_id);
        if (!scoped) return std::nullopt;
        request.path = std::move(*scoped);
        apply_identity_headers(identity, request);
        return request;
    }
    // The path names a session but no game, so the bound game is enforced through the "gameId" in
    // the query or the body, matching where table_b requires it for each method.
    if (leave_session_id(path)) {
        if (request.method == "GET") {
            const auto* game = query_value(request, "gameId");
            if (game == nullptr || *game != game_id) return std::nullopt;
        } else if (request.method == "POST") {
            const json::Value* game = request.body ? text_member(*request.body, "gameId") : nullptr;
            if (game == nullptr || game->as_string() != game_id) return std::nullopt;
        } else {
            return std::nullopt;
        }
        return request;
    }
    // The ticket paths go as they are.
    return request;
}

std::uint64_t response_limit_for(const UpstreamRequest& request) {
    // A path that names a router operation without a contract row also falls through to the
    // default below.
    if (const auto operation = router::operation_for_path(request.path))
        if (const auto* row = host::contract::find(*operation)) return row->max_response_bytes;
    return 131072;
}

}  // namespace vantor::upstream_wire
