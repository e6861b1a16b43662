#include "social/presentation.h"

#include <algorithm>
#include <limits>

#include "json/date_time.h"
#include "social/outbox.h"
#include "text/identifiers.h"

namespace vantor::social {

using json::Kind;
using json::Value;

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `limit` characters of well-formed UTF-8 text.
std::string first_chars(std::string_view utf8, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (is_continuation(utf8[i])) continue;
        if (chars == limit) return std::string(utf8.substr(0, i));
        ++chars;
    }
    return std::string(utf8);
}

const Value* object_member(const Value& object, std::string_view name) {
    const Value* member = object.find(name);
    return member && member->kind() == Kind::object ? member : nullptr;
}

// A member written as a plain unsigned integer that fits 64 bits.
std::optional<std::uint64_t> integer_member(const Value& object, std::string_view name) {
    const Value* member = object.find(name);
    if (!member || member->kind() != Kind::number) return std::nullopt;
    const auto& number = member->as_number();
    if (number.cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return number.u;
}

// A positive integer that also fits the signed 64-bit fields it lands in.
std::optional<std::int64_t> positive_i64(const Value& object, std::string_view name) {
    auto n = integer_member(object, name);
    if (!n || *n == 0 || *n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

// A party size: an integer, raised to the minimum and held to 32.
std::optional<std::uint32_t> count_member(const Value& object, std::string_view name, std::uint32_t minimum) {
    auto n = integer_member(object, name);
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, minimum, 32));
}

std::optional<std::string> handle_member(const Value& object) {
    const Value* member = object.find("handle");
    if (!member || member->kind() != Kind::string) return std::nullopt;
    const std::string& handle = member->as_string();
    if (handle.size() < 3 || handle.size() > 24 || handle[0] < 'a' || handle[0] > 'z') return std::nullopt;
    const bool valid = std::ranges::all_of(
        handle, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
    if (!valid) return std::nullopt;
    return handle;
}

// A member that is there and not null.
const Value* present(const Value* object, std::string_view name) {
    if (!object) return nullptr;
    const Value* member = object->find(name);
    return member && !member->is_null() ? member : nullptr;
}

}  // namespace

std::optional<std::string> wire::json_id_field(const Value& object, std::string_view name) {
    const Value* member = object.find(name);
    if (!member || member->kind() != Kind::string || !is_social_id(member->as_string())) return std::nullopt;
    return member->as_string();
}

std::optional<std::string> wire::display_text(const Value* value) {
    if (!value || value->kind() != Kind::string) return std::nullopt;
    const std::string_view trimmed = text::trim_white_space(value->as_string());
    if (trimmed.empty() || text::contains_control_character(trimmed)) return std::nullopt;
    return first_chars(trimmed, 64);
}

std::optional<std::string> wire::json_timestamp_field(const Value& object, std::string_view name) {
    const Value* member = object.find(name);
    if (!member || member->kind() != Kind::string || !json::DateTime::parse_rfc3339(member->as_string()))
        return std::nullopt;
    return member->as_string();
}

std::optional<Player> presentation::read_person(const Value& object, std::string_view id_name,
                                                std::optional<std::string_view> fallback) {
    auto id = wire::json_id_field(object, id_name);
    if (!id) return std::nullopt;
    auto handle = handle_member(object);
    auto name = wire::display_text(object.find("displayName"));
    if (!name && handle) name = *handle;
    if (!name && fallback) name = std::string(*fallback);
    if (!name) return std::nullopt;
    return Player{.id = std::move(*id), .display_name = std::move(*name), .handle = std::move(handle)};
}

std::optional<Friend> presentation::read_friend(const Value& element) {
    auto player = read_person(element, "playerId", std::nullopt);
    if (!player) return std::nullopt;
    Friend out{.player = std::move(*player), .presence = std::nullopt, .since = {}};
    if (const Value* presence = object_member(element, "presence")) {
        const Value* state = presence->find("state");
        if (state && state->kind() == Kind::string) {
            const std::string& name = state->as_string();
            if (name == "playing") {
                out.presence = Presence{.state = PresenceState::playing,
                                        .game_id = wire::json_id_field(*presence, "gameId"),
                                        .game_title = wire::display_text(presence->find("gameTitle"))};
            } else if (name == "online") {
                out.presence = Presence{.state = PresenceState::online, .game_id = {}, .game_title = {}};
            } else if (name == "offline") {
                out.presence = Presence{.state = PresenceState::offline, .game_id = {}, .game_title = {}};
            }
        }
    }
    out.since = wire::json_timestamp_field(element, "updatedAt");
    return out;
}

std::optional<InvitedGame> presentation::read_game_ref(const Value& object) {
    auto id = wire::json_id_field(object, "id");
    if (!id) id = wire::json_id_field(object, "gameId");
    if (!id) return std::nullopt;
    auto title = wire::display_text(object.find("title"));
    if (!title) title = wire::display_text(object.find("gameTitle"));
    return InvitedGame{.id = std::move(*id), .title = std::move(title)};
}

std::optional<Invitation> presentation::read_party_invitation(const Value& element) {
    const Value* direction_member = element.find("direction");
    if (!direction_member || direction_member->kind() != Kind::string) return std::nullopt;
    Direction direction;
    if (direction_member->as_string() == "incoming")
        direction = Direction::incoming;
    else if (direction_member->as_string() == "outgoing")
        direction = Direction::outgoing;
    else
        return std::nullopt;
    const Value* invitation = object_member(element, "invitation");
    const Value* party = object_member(element, "party");
    const Value* other = object_member(element, direction == Direction::incoming ? "inviter" : "invitee");
    if (!invitation || !party || !other) return std::nullopt;

    auto id = wire::json_id_field(*invitation, "id");
    auto version = integer_member(*invitation, "version");
    auto player = read_person(*other, "playerId", "Vantor player");
    auto party_id = wire::json_id_field(*party, "id");
    auto leader_id = wire::json_id_field(*party, "leaderUserId");
    auto member_count = count_member(*party, "memberCount", 0);
    auto member_limit = count_member(*party, "memberLimit", 1);
    if (!id || !version || *version == 0 || !player || !party_id || !leader_id || !member_count || !member_limit)
        return std::nullopt;

    // The first game that is given at all, read or not.
    std::optional<InvitedGame> game;
    const Value* game_member = present(&element, "game");
    if (!game_member) game_member = present(party, "game");
    if (!game_member) game_member = present(party, "activity");
    if (game_member) game = read_game_ref(*game_member);

    return Invitation{.id = std::move(*id),
                      .version = *version,
                      .direction = direction,
                      .player = std::move(*player),
                      .party_id = std::move(*party_id),
                      .leader_id = std::move(*leader_id),
                      .member_count = *member_count,
                      .member_limit = *member_limit,
                      .expires_at = wire::json_timestamp_field(*invitation, "expiresAt"),
                      .created_at = wire::json_timestamp_field(*invitation, "createdAt"),
                      .game = std::move(game)};
}

namespace {

// The member's joining order as the platform counts it, -1 when it gives
// none; the snapshot holds the same 32 bits unsigned.
std::int32_t joined_order(const Value& element) {
    auto order = integer_member(element, "joinedOrder");
    if (!order || *order > std::numeric_limits<std::uint32_t>::max()) return -1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*order));
}

}  // namespace

std::optional<PartyMember> presentation::read_party_member(const Value& element) {
    auto player = read_person(element, "userId", "Vantor player");
    if (!player) return std::nullopt;
    std::optional<bool> in_game;
    if (const Value* member = element.find("inActivityGame"); member && member->kind() == Kind::boolean)
        in_game = member->as_bool();
    return PartyMember{.player = std::move(*player),
                       .joined_order = static_cast<std::uint32_t>(joined_order(element)),
                       .in_activity_game = in_game};
}

std::optional<Activity> presentation::read_party_activity(const Value& object) {
    auto game_id = wire::json_id_field(object, "gameId");
    if (!game_id) return std::nullopt;
    return Activity{.game_id = std::move(*game_id),
                    .game_title = wire::display_text(object.find("gameTitle")),
                    .set_by = wire::json_id_field(object, "setByUserId")};
}

std::optional<Party> presentation::read_party(const Value& object) {
    if (object.kind() != Kind::object) return std::nullopt;
    if (const Value* state = object.find("state");
        state && state->kind() == Kind::string && state->as_string() != "active")
        return std::nullopt;
    if (const Value* id = object.find("id"); id && id->kind() == Kind::string && id->as_string() == "current")
        return std::nullopt;
    auto version = integer_member(object, "version");
    const Value* members = object.find("members");
    auto id = wire::json_id_field(object, "id");
    auto leader_id = wire::json_id_field(object, "leaderUserId");
    if (!version || *version == 0 || !members || members->kind() != Kind::array || !id || !leader_id)
        return std::nullopt;

    std::vector<std::pair<std::int32_t, PartyMember>> read;
    for (const Value& element : members->as_array()) {
        if (element.kind() != Kind::object) continue;
        if (auto member = read_party_member(element)) read.emplace_back(joined_order(element), std::move(*member));
    }
    std::ranges::stable_sort(read, {}, [](const auto& entry) { return entry.first; });

    Party party{.id = std::move(*id),
                .leader_id = std::move(*leader_id),
                .member_limit = 8,
                .version = *version,
                .locked = false,
                .members = {},
                .activity = {}};
    if (auto limit = integer_member(object, "memberLimit"))
        party.member_limit = std::clamp<std::uint64_t>(*limit, 1, 32);
    party.locked = [&] {
        const Value* attempt = object.find("activeAttemptId");
        return attempt && attempt->kind() == Kind::string && !attempt->as_string().empty();
    }();
    for (auto& entry : read) party.members.push_back(std::move(entry.second));
    if (const Value* activity = object_member(object, "activity")) party.activity = read_party_activity(*activity);
    return party;
}

std::optional<Party> presentation::read_party_answer(const Value& answer) {
    if (answer.kind() != Kind::object) return std::nullopt;
    if (const Value* party = answer.find("party")) {
        if (auto read = read_party(*party)) return read;
    }
    return read_party(answer);
}

std::optional<DirectMessage> messages::read_direct_message(const Value& object) {
    const Value* text = object.find("text");
    if (!text || text->kind() != Kind::string || text->as_string().empty()) return std::nullopt;
    auto id = wire::json_id_field(object, "id");
    auto sequence = positive_i64(object, "sequence");
    auto sender_id = wire::json_id_field(object, "senderId");
    auto created_at = wire::json_timestamp_field(object, "createdAt");
    if (!id || !sequence || !sender_id || !created_at) return std::nullopt;
    return DirectMessage{.id = std::move(*id),
                         .sequence = *sequence,
                         .sender_id = std::move(*sender_id),
                         .text = first_chars(text->as_string(), 4000),
                         .created_at = std::move(*created_at)};
}

std::optional<Conversation> messages::read_conversation(const Value& element) {
    auto id = wire::json_id_field(element, "playerId");
    if (!id) return std::nullopt;
    auto handle = handle_member(element);
    const Value* last = object_member(element, "lastMessage");
    if (!last) return std::nullopt;
    auto message = read_direct_message(*last);
    if (!message) return std::nullopt;
    message->text = first_chars(message->text, 280);  // a preview
    auto name = wire::display_text(element.find("displayName"));
    if (!name && handle) name = *handle;

    std::uint32_t unread = 0;
    if (const Value* member = element.find("unread"); member && member->kind() == Kind::number) {
        const auto& number = member->as_number();
        constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
        const bool digits =
            !number.text.empty() && std::ranges::all_of(number.text, [](char c) { return c >= '0' && c <= '9'; });
        if (number.cls == json::NumberClass::unsigned_integer)
            unread = static_cast<std::uint32_t>(std::min<std::uint64_t>(number.u, kMax));
        else if (digits)  // beyond 64 bits
            unread = kMax;
    }
    return Conversation{
        .player = {.id = std::move(*id), .display_name = name.value_or(""), .handle = std::move(handle)},
        .last_message = std::move(*message),
        .last_read_sequence = positive_i64(element, "lastReadSequence").value_or(0),
        .unread = unread};
}

}  // namespace vantor::social
