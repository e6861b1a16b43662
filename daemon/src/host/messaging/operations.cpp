/*
 * Turns a messaging operation, named by a text such as "send_message", into an upstream request,
 * and checks the platform's answer to that same operation before it goes back.
 * build_upstream_request and map_upstream_response branch on the same names, while
 * is_canonical_request works backwards: it recovers the operation and its arguments from a
 * finished request, builds it again and compares. A new operation therefore needs a branch in all
 * three. Bad input from the game ends as a 400 problem and a bad answer from the platform as a
 * 502. The functions share no mutable state and can be called in any order.
 */
#include "host/messaging/operations.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "host/messaging/records.h"
#include "json/codec.h"
#include "json/date_time.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::messaging {

namespace {

using host::HostProblem;
using model::UpstreamRequest;

// 2^53 - 1 = 9007199254740991, the end of the range in which a double holds every integer exactly.
// Inventory checkpoints above it are refused.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

// Every refused game request gets this same text, so the problem does not tell which rule failed.
std::unexpected<HostProblem> invalid_request() {
    return std::unexpected(HostProblem::make(400, "invalid_request", "messaging request is invalid"));
}
// The counterpart for answers: 502, because the platform and not the game sent the bad value.
std::unexpected<HostProblem> invalid_answer() {
    return std::unexpected(HostProblem::make(502, "upstream_invalid", "messaging response is invalid"));
}

// Reads `value` as a T and drops the codec's error. Callers see only nullopt and choose themselves
// whether that means a bad request or a bad answer.
template <typename T>
std::optional<T> read_copy(const json::Value& value) {
    auto read = json::read_borrowed<T>(value, json::kHostWireReading);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). The two bytes C3 A9 count as
// one: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not. Nothing here tests that the text is
// well-formed UTF-8.
std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// A space between date and time is accepted as well as the "T".
bool is_time(std::string_view text) {
    return json::DateTime::parse_rfc3339(text, {.space_separator = true}).has_value();
}

// There is no lower limit, so an empty name passes.
bool is_display_name(std::string_view text) { return count_characters(text) <= 160; }

// Used for the items of a messages page and for the last message of a conversation, so both keep
// the same rules. Sequences start at 1; 0, the field's default, is refused.
bool is_direct_message(const DirectMessage& message) {
    return model::is_identifier(message.id) && model::is_identifier(message.sender_id) && message.sequence >= 1 &&
           is_message_text(message.text) && is_time(message.created_at);
}

// An object with a single member, the shape of both request bodies built here.
json::Value object_of(std::string key, json::Value value) {
    json::Object members;
    members.push_back({std::move(key), std::move(value)});
    return json::Value(std::move(members));
}

// The conversation's path, "/conversations/{playerId}/{last}".
bool append_conversation(UpstreamRequest& out, std::string_view player_id, std::string_view last) {
    // The id is tested before anything is appended, so a refusal leaves `out.path` as it was.
    if (!model::is_identifier(player_id)) return false;
    out.path += "/conversations/";
    out.path += player_id;
    out.path += last;
    return true;
}

// Takes the result of read_copy directly, a failed read being an empty `page`. Callers name T
// explicitly because it cannot be deduced from a lambda passed as `item`.
template <typename T>
std::expected<void, HostProblem> check_page(const std::optional<Page<T>>& page, std::size_t max,
                                            bool (*item)(const T&)) {
    // The empty optional has to be ruled out first, since the lines below dereference it. A page
    // without items passes: all_of is true for an empty list.
    if (!page || page->items.size() > max) return invalid_answer();
    if (page->next_cursor && !model::is_visible_cursor(*page->next_cursor)) return invalid_answer();
    if (!std::ranges::all_of(page->items, item)) return invalid_answer();
    return {};
}

// Compares `name` with the text of each permission from value 0 up to device_microphone. This
// relies on the values being contiguous and device_microphone being the last; a permission added
// after it would count as unknown and be dropped by filter_permissions.
bool is_known_permission(std::string_view name) {
    for (std::size_t i = 0; i <= static_cast<std::size_t>(host::Permission::device_microphone); ++i) {
        if (host::permission_text(static_cast<host::Permission>(i)) == name) return true;
    }
    return false;
}

// "0", or digits without a leading zero that fit in 64 bits.
bool is_canonical_decimal(std::string_view text) {
    // "0" passes, while "" and "07" do not. std::to_string never writes a leading zero, so the
    // builder cannot have made such a value.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12a" parses without an error but stops before the end, and
    // 18446744073709551616 is read to the end but is out of range.
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

// The limit counts characters and not bytes, so 4000 four-byte characters, 16000 bytes, still
// pass.
bool is_message_text(std::string_view text) {
    return !text::is_blank(text) && text.find('\0') == std::string_view::npos && count_characters(text) <= 4000;
}

bool is_handle(std::string_view text) {
    const std::size_t count = count_characters(text);
    // The lower limit matters for the loop below: an empty text has no characters to test and
    // would leave `ok` true.
    if (count < 1 || count > 64) return false;
    bool ok = true;
    text::for_each_character(text, [&](char32_t c, std::string_view) {
        // `ok` is overwritten and not accumulated, so the walk has to end at the first false
        // returned here; a later good character would otherwise hide a bad one.
        ok = c > 0x20 && !text::is_control_character(c) && !text::is_white_space(c);
        return ok;
    });
    return ok;
}

// On a refused cursor "limit" is already in the query, so the caller has to discard the request
// after a failure.
std::expected<void, HostProblem> apply_page_query(UpstreamRequest& request, const std::optional<std::string>& cursor,
                                                  std::optional<std::uint16_t> limit, std::uint16_t max) {
    // Without a limit, a maximum of 100 gives 20 and a maximum of 2 gives 2. A given limit outside
    // 1 to `max` is refused, not clamped.
    const std::uint16_t size = limit.value_or(std::min<std::uint16_t>(max, 20));
    if (size < 1 || size > max) return invalid_request();
    request.query["limit"] = std::to_string(size);
    if (cursor) {
        if (!model::is_visible_cursor(*cursor)) return invalid_request();
        request.query["cursor"] = *cursor;
    }
    return {};
}

// Each branch reads the request into its record, checks it and fills in path, query, method and
// body. The idempotency key is handled once at the end for all branches.
std::expected<UpstreamRequest, HostProblem> build_upstream_request(const model::GameBinding& binding,
                                                                   std::string_view operation,
                                                                   const json::Value& request, std::string_view key) {
    UpstreamRequest out;
    // The game comes from the binding and never from the request, so a game cannot name another
    // one.
    out.path = "/v1/games/" + binding.game_id;
    if (operation == "friends_page" || operation == "conversations_page") {
        auto page = read_copy<PageRequest>(request);
        if (!page) return invalid_request();
        const bool friends = operation == "friends_page";
        out.path += friends ? "/player-friends" : "/conversations";
        // The maxima, 100 friends or 2 conversations, are repeated in map_upstream_response and
        // have to change together with it.
        if (auto ok = apply_page_query(out, page->cursor, page->limit, friends ? 100 : 2); !ok)
            return std::unexpected(ok.error());
    } else if (operation == "messages_page") {
        auto history = read_copy<HistoryRequest>(request);
        // A cursor and "after" exclude each other. What counts is being present, so an "after" of
        // 0 also conflicts with a cursor.
        if (!history || (history->cursor && history->after) ||
            !append_conversation(out, history->player_id, "/messages"))
            return invalid_request();
        if (auto ok = apply_page_query(out, history->cursor, history->limit, 2); !ok)
            return std::unexpected(ok.error());
        if (history->after) out.query["after"] = std::to_string(*history->after);
    } else if (operation == "send_message") {
        auto send = read_copy<SendRequest>(request);
        if (!send || !is_message_text(send->text) || !append_conversation(out, send->player_id, "/messages"))
            return invalid_request();
        out.method = "POST";
        // The player is already in the path, so the body carries the text alone. It is moved out
        // only now, after is_message_text has looked at it.
        out.body = object_of("text", json::Value(std::move(send->text)));
    } else if (operation == "mark_messages_read") {
        auto read = read_copy<ReadRequest>(request);
        if (!read || !append_conversation(out, read->player_id, "/read")) return invalid_request();
        out.method = "PUT";
        out.body = object_of("sequence", json::Value::from_u64(read->sequence));
    } else if (operation == "get_game_permissions") {
        // This operation takes no arguments and has no record, so the empty object is tested by
        // hand.
        if (request.kind() != json::Kind::object || !request.as_object().empty()) return invalid_request();
        out.path += "/permissions";
    } else {
        return invalid_request();
    }
    // Branches that set no method are the reading calls. A changing call must have a key of 1 to
    // 128 characters; for a reading call a given key is ignored and not copied.
    if (out.method != "GET") {
        if (key.empty() || key.size() > 128 || !model::is_visible_token(key)) return invalid_request();
        out.idempotency_key = std::string(key);
    }
    return out;
}

json::Value filter_permissions(const json::Value& answer) {
    // Entries are erased from a copy because `answer` belongs to the caller.
    json::Value copy = answer;
    if (copy.kind() != json::Kind::object) return copy;
    for (auto& member : copy.as_object()) {
        if (member.key != "permissions" || member.value.kind() != json::Kind::array) continue;
        auto& entries = member.value.as_array();
        // Lists outside 1 to 32 entries stay untouched, so the caller's size check sees the number
        // sent. Otherwise 33 entries with one unknown permission would shrink to 32 and pass.
        if (entries.empty() || entries.size() > 32) continue;
        std::erase_if(entries, [](const json::Value& entry) {
            // Malformed entries are kept, here and when "permission" is absent or no string, so
            // that reading the record judges them and they do not vanish silently.
            if (entry.kind() != json::Kind::object) return false;
            const json::Value* permission = entry.find("permission");
            return permission && permission->kind() == json::Kind::string &&
                   !is_known_permission(permission->as_string());
        });
    }
    return copy;
}

// The records are read only for checking; what goes back is the JSON value itself and not a value
// rebuilt from the record.
std::expected<json::Value, HostProblem> map_upstream_response(const model::GameBinding& binding,
                                                              std::string_view operation, const json::Value& answer) {
    // Starts out as success. The page branches assign it, while the receipt branches return on
    // failure and leave it alone.
    std::expected<void, HostProblem> checked;
    if (operation == "friends_page") {
        checked = check_page<Friend>(read_copy<Page<Friend>>(answer), 100, [](const Friend& f) {
            // A missing handle is fine, but a handle that is present has to be well formed, so an
            // empty one fails.
            return model::is_identifier(f.player_id) && is_display_name(f.display_name) &&
                   (!f.handle || is_handle(*f.handle));
        });
    } else if (operation == "conversations_page") {
        checked = check_page<Conversation>(read_copy<Page<Conversation>>(answer), 2, [](const Conversation& c) {
            return model::is_identifier(c.player_id) && is_display_name(c.display_name) &&
                   is_direct_message(c.last_message);
        });
    } else if (operation == "messages_page") {
        checked = check_page<DirectMessage>(read_copy<Page<DirectMessage>>(answer), 2, &is_direct_message);
    } else if (operation == "send_message") {
        auto receipt = read_copy<SendReceipt>(answer);
        if (!receipt || !model::is_identifier(receipt->id) || !model::is_identifier(receipt->sender_id) ||
            receipt->sequence < 1 || !is_time(receipt->created_at))
            return invalid_answer();
    } else if (operation == "mark_messages_read") {
        auto receipt = read_copy<ReadReceipt>(answer);
        if (!receipt || !model::is_identifier(receipt->player_id)) return invalid_answer();
    } else if (operation == "get_game_permissions") {
        // Filtering comes before reading and the duplicate check, so entries of unknown
        // permissions affect neither.
        json::Value filtered = filter_permissions(answer);
        auto permissions = read_copy<GamePermissions>(filtered);
        // The answer has to be about the very game and build that are bound, not merely well
        // formed.
        if (!permissions || permissions->game_id != binding.game_id || permissions->build_id != binding.build_id ||
            permissions->permissions.size() > 32)
            return invalid_answer();
        std::set<host::Permission> seen;
        for (const auto& status : permissions->permissions) {
            // insert reports false for a permission already seen, so a permission with two states
            // is refused.
            if (!seen.insert(status.permission).second) return invalid_answer();
        }
        // Returns the filtered copy, which is the value that was checked, and not `answer`.
        return filtered;
    } else {
        return invalid_answer();
    }
    if (!checked) return std::unexpected(checked.error());
    return answer;
}

// Collects query, body and player id into the object a game would have sent, finds the operation
// from method and path, and lets the builder make the request again. A GET on
// "conversations/p1/messages" with limit=2 becomes messages_page with {"limit": 2, "playerId":
// "p1"}. The final comparison catches whatever the steps before it let through.
bool is_canonical_request(const model::UpstreamIdentity& identity, const UpstreamRequest& request) {
    // The closing slash keeps game "g1" from matching a path of game "g12".
    const std::string prefix = "/v1/games/" + identity.binding.game_id + "/";
    if (!request.path.starts_with(prefix)) return false;
    const std::string_view remainder = std::string_view(request.path).substr(prefix.size());
    json::Object members;
    for (const auto& [key, value] : request.query) {
        if (key == "cursor") {
            members.push_back({key, json::Value(value)});
        } else if (key == "limit" || key == "after") {
            // Query values are texts, but the records hold these two as numbers, so the digits are
            // turned into a JSON number.
            if (!is_canonical_decimal(value)) return false;
            members.push_back({key, json::Value::number(value)});
        } else {
            return false;
        }
    }
    std::string_view operation;
    if (request.method == "GET" && remainder == "player-friends") {
        operation = "friends_page";
    } else if (request.method == "GET" && remainder == "conversations") {
        operation = "conversations_page";
    } else if (request.method == "GET" && remainder == "permissions") {
        operation = "get_game_permissions";
    } else {
        // The rest must have exactly three parts. In "conversations/p1/read" the slashes are at 13
        // and 16, which gives the player "p1" and the last part "read".
        const std::size_t first = remainder.find('/');
        const std::size_t second = first == std::string_view::npos ? first : remainder.find('/', first + 1);
        if (second == std::string_view::npos || remainder.find('/', second + 1) != std::string_view::npos) return false;
        if (remainder.substr(0, first) != "conversations") return false;
        const std::string_view player_id = remainder.substr(first + 1, second - first - 1);
        const std::string_view last = remainder.substr(second + 1);
        if (request.body) {
            if (request.body->kind() != json::Kind::object) return false;
            for (const auto& member : request.body->as_object()) {
                // The player id is added from the path below; one in the body would make the
                // member appear twice.
                if (member.key == "playerId") return false;
                members.push_back(member);
            }
        }
        members.push_back({"playerId", json::Value(std::string(player_id))});
        if (request.method == "POST" && last == "messages")
            operation = "send_message";
        else if (request.method == "GET" && last == "messages")
            operation = "messages_page";
        else if (request.method == "PUT" && last == "read")
            operation = "mark_messages_read";
        else
            return false;
    }
    json::Value object(std::move(members));
    json::make_tree(object);
    // A missing key becomes an empty one, which the builder refuses for POST and PUT and ignores
    // for GET.
    auto rebuilt =
        build_upstream_request(identity.binding, operation, object, request.idempotency_key.value_or(std::string()));
    return rebuilt && *rebuilt == request;
}

std::expected<std::vector<host::Permission>, HostProblem> build_consent_request(const json::Value& request) {
    auto consent = read_copy<ConsentRequest>(request);
    if (!consent) return invalid_request();
    auto& list = consent->permissions;
    const bool microphone = std::ranges::find(list, host::Permission::device_microphone) != list.end();
    // With the microphone in the list it must be the only entry, so microphone plus one other
    // (size 2) is refused. Without it, 1 to 32 entries are allowed.
    if (microphone ? list.size() != 1 : (list.empty() || list.size() > 32)) return invalid_request();
    std::set<host::Permission> seen(list.begin(), list.end());
    // A set drops repeats, so a smaller size means a duplicate.
    if (seen.size() != list.size()) return invalid_request();
    // `list` is a reference into `consent`, so without the move the vector would be copied. The
    // order stays as the game gave it.
    return std::move(list);
}

namespace {

// The items stay plain JSON values: their number is checked, their contents are not.
struct InventoryPage {
    std::string schema;
    std::string game_id;
    std::vector<json::Value> items;
    std::optional<std::string> next_cursor;
    std::uint64_t as_of_event_sequence = 0;
};

// Of the five members only nextCursor is marked as defaulted.
const json::RecordSpec& json_record(json::Tag<InventoryPage>) {
    using namespace json;
    static const RecordSpec spec = record<InventoryPage>(
        "InventoryPage", kRefuse,
        {field<&InventoryPage::schema>("schema"), field<&InventoryPage::game_id>("gameId"),
         field<&InventoryPage::items>("items"), field<&InventoryPage::next_cursor>("nextCursor", Presence::defaulted),
         field<&InventoryPage::as_of_event_sequence>("asOfEventSequence")});
    return spec;
}

}  // namespace

// Works on a record read from `page`, so the page itself can be returned as it came in.
std::expected<json::Value, HostProblem> validate_inventory_page(json::Value page, std::string_view game_id,
                                                                std::optional<std::uint64_t> floor) {
    auto invalid = [](std::string_view message) {
        return std::unexpected(HostProblem::make(502, "upstream_invalid", message));
    };
    auto read = read_copy<InventoryPage>(page);
    if (!read || read->schema != "vantor.items.inventory.v1" || read->game_id != game_id || read->items.size() > 100)
        return invalid("inventory page was invalid");
    if (read->as_of_event_sequence > kMaxSafe) return invalid("inventory checkpoint was invalid");
    // A page may be as old as the floor but not older: with a floor of 10, sequence 10 passes and
    // 9 is refused. Without a floor the test is skipped.
    if (floor && read->as_of_event_sequence < *floor) return invalid("inventory page was invalid");
    if (read->next_cursor && !model::is_visible_cursor(*read->next_cursor))
        return invalid("inventory page was invalid");
    return page;
}

}  // namespace vantor::messaging
