/*
 * Reads the social home answer and the lists that go with it into records. Two policies meet here:
 * a list drops the entries it cannot read, while the home answer is refused as a whole if a
 * required part is missing or of the wrong kind. The list readers share one template and differ in
 * the reader they pass. The home reader finds its parts by slash-separated paths and fills a local
 * record, returned only when every check has passed.
 */
#include "social/home.h"

#include "social/presentation.h"

namespace vantor::social::home {

using json::Array;
using json::Value;

namespace {

// Entries that do not read are left out without a word; the rest keep
// their order.
template <typename T, typename Read>
std::vector<T> collect(const Array& items, Read read) {
    std::vector<T> out;
    out.reserve(items.size());
    for (const Value& item : items) {
        if (auto record = read(item)) out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace

std::vector<Friend> collect_friends(const Array& items) { return collect<Friend>(items, presentation::read_friend); }

// The direction is the caller's, not the item's: it has to match the one given to direction_query
// when the list was requested.
std::vector<FriendRequest> collect_friend_requests(const Array& items, Direction direction) {
    return collect<FriendRequest>(items, [direction](const Value& item) -> std::optional<FriendRequest> {
        auto player = presentation::read_person(item, "playerId", std::nullopt);
        if (!player) return std::nullopt;
        return FriendRequest{.player = std::move(*player),
                             .direction = direction,
                             .updated_at = wire::json_timestamp_field(item, "updatedAt")};
    });
}

std::vector<BlockedPlayer> collect_blocked(const Array& items) {
    return collect<BlockedPlayer>(items, [](const Value& item) -> std::optional<BlockedPlayer> {
        auto player = presentation::read_person(item, "playerId", "Player");
        if (!player) return std::nullopt;
        return BlockedPlayer{.player = std::move(*player), .blocked_at = wire::json_timestamp_field(item, "createdAt")};
    });
}

std::vector<Invitation> collect_party_invitations(const Array& items) {
    return collect<Invitation>(items, presentation::read_party_invitation);
}

std::vector<Conversation> collect_conversations(const Array& items) {
    return collect<Conversation>(items, messages::read_conversation);
}

QueryList direction_query(Direction direction) {
    return {{"direction", direction == Direction::incoming ? "incoming" : "outgoing"}};
}

// An empty pointer gives the root; any other has to start with '/', as the first character is
// dropped unseen. Keys are compared as written, and only objects are entered, so an array on the
// way gives null. The result points into root and must not outlive it.
const json::Value* at_pointer(const json::Value& root, std::string_view pointer) {
    const json::Value* at = &root;
    while (!pointer.empty()) {
        pointer.remove_prefix(1);  // '/'
        const auto end = pointer.find('/');
        const auto key = pointer.substr(0, end);
        if (at->kind() != json::Kind::object) return nullptr;
        at = at->find(key);
        if (!at) return nullptr;
        // For "/conversations/unread" the first pass leaves "/unread"; the second finds no further
        // '/', leaves nothing and ends the loop.
        pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
    }
    return at;
}

namespace {

// Accepts null, so the result of a find can be passed in unchecked.
std::optional<std::uint64_t> unsigned_integer(const json::Value* value) {
    if (!value || value->kind() != json::Kind::number) return std::nullopt;
    const auto& number = value->as_number();
    if (number.cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return number.u;
}

// Unsigned, saturated at 2^32 - 1 (digits beyond 64 bits included).
std::optional<std::uint32_t> unread_count(const json::Value* value) {
    if (!value || value->kind() != json::Kind::number) return std::nullopt;
    const auto& number = value->as_number();
    // 5000000000 becomes 4294967295 here instead of wrapping to 705032704.
    if (number.cls == json::NumberClass::unsigned_integer)
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(number.u, 0xFFFF'FFFF));
    // A number too long for 64 bits is known by its text being digits only. "-1" and "1.5" contain
    // other characters and give none.
    if (number.cls == json::NumberClass::other && !number.text.empty() &&
        number.text.find_first_not_of("0123456789") == std::string::npos)
        return 0xFFFF'FFFF;
    return std::nullopt;
}

}  // namespace

std::optional<RevisionCursor> read_revision_cursor(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    auto revision = unsigned_integer(value.find("revision"));
    const auto* cursor = value.find("cursor");
    if (!revision || !cursor || cursor->kind() != json::Kind::string) return std::nullopt;
    // An empty cursor is refused, and 4096 bytes is the longest accepted.
    if (cursor->as_string().empty() || cursor->as_string().size() > 4096) return std::nullopt;
    return RevisionCursor{*revision, cursor->as_string()};
}

// The first part that fails ends the reading with invalid_response, so the caller never sees a
// half-filled record.
std::expected<HomeAnswer, Problem> read_home_answer(const json::Value& answer) {
    const auto invalid = std::unexpected(Problem::invalid_response);
    if (answer.kind() != json::Kind::object) return invalid;
    HomeAnswer home;
    const auto* messaging = at_pointer(answer, "/messagingState");
    auto cursor = messaging ? read_revision_cursor(*messaging) : std::nullopt;
    if (!cursor) return invalid;
    home.messaging = std::move(*cursor);
    const auto* settings = at_pointer(answer, "/presenceSettings");
    if (!settings || settings->kind() != json::Kind::object) return invalid;
    const auto* share = settings->find("shareActivity");
    const auto* revision = settings->find("revision");
    if (!share || share->kind() != json::Kind::boolean || !revision || revision->kind() != json::Kind::number)
        return invalid;
    const auto& number = revision->as_number();
    // Tested before the cast below, which would otherwise turn a revision above INT64_MAX
    // negative.
    if (number.cls != json::NumberClass::unsigned_integer || number.u > std::uint64_t(INT64_MAX)) return invalid;
    home.presence_settings =
        PresenceSettings{.share_activity = share->as_bool(), .revision = static_cast<std::int64_t>(number.u)};
    // Present, but a null or unread party is none.
    const auto* party = at_pointer(answer, "/party");
    if (!party) return invalid;
    home.party = presentation::read_party(*party);
    // A huge count is capped and accepted; only a missing, negative, fractional or non-numeric one
    // refuses the answer.
    auto messages = unread_count(at_pointer(answer, "/conversations/unread"));
    if (!messages) return invalid;
    auto inbox = unread_count(at_pointer(answer, "/notifications/unread"));
    if (!inbox) return invalid;
    home.messages_unread = *messages;
    home.inbox_unread = *inbox;
    // Only the presence of the lists is checked. A null or a value that is not an array passes
    // here, so whoever reads the lists has to test the kind.
    for (const auto* pointer : kListPointers) {
        if (!at_pointer(answer, pointer)) return invalid;
    }
    return home;
}

}  // namespace vantor::social::home
