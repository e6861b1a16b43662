/*
 * Fetches two private records of the player, the saved data document and a page of inventory, and
 * returns each as freshly encoded protobuf. Both operations follow one path: check the request,
 * build a GET, send it through fetch, decode the body, test the decoded message, then encode it
 * again. The session is checked on both sides of the call, so an answer that arrives after it
 * closed is dropped. The protobuf record and its JSON form share the field rules in check_fields;
 * only the protobuf path can also recompute length and digest. Bodies and decoded messages sit in
 * holders that zero them when the scope ends.
 */
#include "host/core/player_data.h"

#include <charconv>
#include <string>

#include "host/model/values.h"
#include "host/upstream_wire/upstream_wire.h"
#include "json/text_reader.h"
#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/wire.h"

namespace vantor::host::core {

namespace {

// Inclusive ceiling for `bytes`: 65536 passes, 65537 does not.
constexpr std::size_t kDataLimit = 65536;

// For an answer that decoded but breaks the record's rules or came with a 2xx other than 200;
// unreadable is for one that could not be decoded or mapped. Both are 502 with the same code, so
// only the message tells them apart.
HostProblem invalid_record() { return HostProblem::make(502, "upstream_invalid", "player data response was invalid"); }
HostProblem unreadable() { return HostProblem::make(502, "upstream_invalid", "upstream response was invalid"); }

// A signed 64-bit decimal written as it prints: no plus, no leading zero, no
// minus zero.
std::optional<std::int64_t> canonical_integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" yields 12 with `end` on the
    // x; comparing `end` refuses it. Empty text and values beyond 64 bits come back as an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Printing the value back catches the spellings from_chars accepts but the rule does not:
    // "007" prints as "7" and "-0" as "0".
    if (std::to_string(value) != text) return std::nullopt;
    return value;
}

// Upper case digits are refused, so a digest has a single accepted spelling and can be compared as
// plain text.
bool lower_hex64(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The record's rules once each field has its type; `data_empty` is whether
// the data, a JSON object, has no member.
bool check_fields(bool exists, std::string_view revision, bool data_empty, std::uint64_t bytes, std::string_view sha256,
                  std::size_t updated_size) {
    const auto number = canonical_integer(revision);
    // The lower bound is 2 because the shortest JSON object, {}, takes two bytes.
    if (!number || bytes < 2 || bytes > kDataLimit || !lower_hex64(sha256)) return false;
    // A stored record starts at revision 1. Only the length of its time is tested, 1 to 64 bytes;
    // the text is not parsed as a time.
    if (exists) return *number >= 1 && updated_size >= 1 && updated_size <= 64;
    // A record that does not exist still has a full form: revision "0", an empty time and an empty
    // object. Revision "0" with exists true fails, as does "3" with exists false.
    return *number == 0 && updated_size == 0 && data_empty;
}

// Whether `text` is one whole JSON object with no member (true) or with some
// (false); nothing when it is not one. Read over, not built: the data may
// hold 64 KiB, and only its shape is checked.
std::optional<bool> object_is_empty(std::string_view text) {
    // The first pass walks the whole text, so a malformed value deep inside, or anything after the
    // closing brace, gives nothing rather than an answer about the first member.
    json::TextReader whole(text);
    auto kind = whole.peek();
    if (!kind || *kind != json::Kind::object || !whole.skip_value() || !whole.finish()) return std::nullopt;
    // The first reader is used up by then, so a second one starts again from the front and goes no
    // further than the first member.
    json::TextReader first(text);
    std::string key;
    if (!first.begin_object()) return std::nullopt;
    auto member = first.next_member(key);
    // Two layers are read here: no result means the member could not be read, while a result of
    // false means the object has none.
    if (!member) return std::nullopt;
    return !*member;
}

bool check_player_data_record(const platform::v1::PlayerDataRecord& record) {
    const std::string& data = record.data_json();
    const auto empty = object_is_empty(data);
    // The order matters: `*empty` may be read only once `!empty` has been ruled out.
    if (!empty || !check_fields(record.exists(), record.revision(), *empty, record.bytes(), record.sha256(),
                                record.updated_at().size()))
        return false;
    // Comes before the digest, and after check_fields has capped `bytes`, so at most 64 KiB are
    // hashed.
    if (data.size() != record.bytes()) return false;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return sha256_hex(bytes) == record.sha256();
}

// Declaring the destructor leaves the type without an implicit move constructor, so handing a
// WipedAnswer on by value would duplicate the body. That is why the code moves the `body` vector
// out instead.
struct WipedAnswer {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
    ~WipedAnswer() { wipe_bytes(body); }
};

// The call with the session checked before and after; a 2xx answer comes
// back, any other status as its platform problem.
std::expected<RawAnswer, HostProblem> fetch(HostState& host, const RawExecutor& read, model::UpstreamRequest call) {
    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    if (!read)
        return std::unexpected(retryable(503, "upstream_unavailable", "authenticated player service is unavailable"));
    auto answer = read(std::move(call), kUpstreamDeadlineMs);
    // Takes the body over before anything can return, so each exit below wipes it. A failed call
    // leaves status 0 and an empty body.
    WipedAnswer held{answer ? answer->status : std::uint16_t{0},
                     answer ? std::move(answer->body) : std::vector<std::uint8_t>{}};
    // The session may have closed while the call ran. Its problem then wins over the call's own
    // result, good or bad.
    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    if (!answer) {
        // An invalid answer is reported as final; the other failures are reported as retryable.
        if (answer.error().kind == UpstreamFailure::Kind::invalid) return std::unexpected(unreadable());
        return std::unexpected(retryable(503, "upstream_unavailable", "authenticated player service is unavailable"));
    }
    // Redirects count as failures too: 302 takes the same way as 404 or 500.
    if (held.status < 200 || held.status > 299) {
        auto problem = upstream_wire::problem_to_json(held.body);
        if (!problem) return std::unexpected(unreadable());
        auto mapped = map_upstream_outcome(UpstreamAnswer{held.status, std::move(*problem)});
        if (!mapped) return std::unexpected(std::move(mapped.error()));
        // Reached only if the mapping yields a value instead of a problem. With a status outside
        // 2xx that value is not an answer to pass on, so it is wiped and the call fails.
        json::wipe_json_value(*mapped);
        return std::unexpected(unreadable());
    }
    // The move empties `held.body`, so its destructor has nothing left to wipe. From here the
    // caller owns the bytes, and both callers put them in a WipedAnswer of their own at once.
    return RawAnswer{held.status, std::move(held.body)};
}

// 400 blames the game's request; refused_page below is the 502 for a page the platform sent.
HostProblem invalid_page(std::string_view message) { return HostProblem::make(400, "invalid_page", message); }
HostProblem refused_page(std::string_view message) { return HostProblem::make(502, "upstream_invalid", message); }

}  // namespace

bool check_player_data_json(const json::Value& record) {
    // Exactly six members, and the six names looked up below must all be there, so no further
    // member can slip in.
    if (record.kind() != json::Kind::object || record.as_object().size() != 6) return false;
    const json::Value* exists = record.find("exists");
    const json::Value* revision = record.find("revision");
    const json::Value* data = record.find("data");
    const json::Value* bytes = record.find("bytes");
    const json::Value* sha256 = record.find("sha256");
    const json::Value* updated = record.find("updatedAt");
    if (exists == nullptr || exists->kind() != json::Kind::boolean) return false;
    if (revision == nullptr || revision->kind() != json::Kind::string) return false;
    if (data == nullptr || data->kind() != json::Kind::object) return false;
    // A missing `bytes` becomes an empty optional, so one test covers both absent and not an
    // unsigned integer.
    const auto size = bytes != nullptr ? read_json_u64(*bytes) : std::nullopt;
    if (!size || sha256 == nullptr || sha256->kind() != json::Kind::string) return false;
    if (updated == nullptr || updated->kind() != json::Kind::string) return false;
    // The data is already parsed here, so `bytes` and `sha256` are held to range and form only,
    // not compared with the data itself.
    return check_fields(exists->as_bool(), revision->as_string(), data->as_object().empty(), *size, sha256->as_string(),
                        updated->as_string().size());
}

Outcome player_data_read(HostState& host, const json::Value& request, const RawExecutor& read) {
    // No member is named as required or optional: this read takes no parameters.
    if (auto shape = check_request_shape(request, {}, {}); !shape) return std::unexpected(shape.error());
    if (!host.player_data_enabled || !host.binding().matchmaking)
        return std::unexpected(
            HostProblem::make(503, "capability_unavailable", "player data is unavailable for this Host"));
    model::UpstreamRequest call;
    call.method = "GET";
    call.path = "/v1/player-data";
    auto fetched = fetch(host, read, std::move(call));
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    WipedAnswer answer{fetched->status, std::move(fetched->body)};
    auto record = proto::decode_player_data_record(answer.body);
    if (!record) return std::unexpected(unreadable());
    // The player's own data, zeroed however the read ends.
    const proto::WipedOnExit wiped_record(*record);
    // Only a 200 carries a record; another 2xx is never taken.
    if (answer.status != 200 || !check_player_data_record(*record)) return std::unexpected(invalid_record());
    // Re-encoded from the fields it has: nothing the platform added passes.
    platform::v1::PlayerDataRecord out;
    const proto::WipedOnExit wiped_out(out);
    out.set_exists(record->exists());
    out.set_revision(record->revision());
    // Moved rather than copied, as the data can reach 64 KiB. `record` has lost its data after
    // this, so the check must come before it.
    out.set_data_json(std::move(*record->mutable_data_json()));
    out.set_bytes(record->bytes());
    out.set_sha256(record->sha256());
    out.set_updated_at(record->updated_at());
    // The encoding runs before the locals are destroyed, so `out` is still whole here and is
    // zeroed afterwards.
    return OperationAnswer(200, "application/protobuf", AnswerBodyKind::private_protobuf,
                           proto::encode_player_data_record(out));
}

Outcome owner_inventory_page(HostState& host, const json::Value& request, const RawExecutor& read) {
    if (auto shape = check_request_shape(request, {"limit"}, {"cursor", "floorEventSequence"}); !shape)
        return std::unexpected(shape.error());
    model::UpstreamRequest call;
    call.method = "GET";
    call.path = "/v1/economy/inventory";
    // The shape check above requires `limit`, which is what makes this dereference valid.
    const auto limit = read_json_u64(*request.find("limit"));
    if (!limit || *limit < 1 || *limit > 100) return std::unexpected(invalid_page("inventory limit is invalid"));
    call.query.emplace("limit", std::to_string(*limit));
    // A null cursor means the same as none: the first page is asked for and no query entry is
    // added.
    if (const json::Value* cursor = request.find("cursor"); cursor != nullptr && !cursor->is_null()) {
        if (cursor->kind() != json::Kind::string || !model::is_visible_cursor(cursor->as_string()))
            return std::unexpected(invalid_page("inventory cursor is invalid"));
        call.query.emplace("cursor", cursor->as_string());
    }
    std::optional<std::uint64_t> floor;
    if (const json::Value* given = request.find("floorEventSequence"); given != nullptr) {
        floor = read_json_u64(*given);
        // Values from 2^53 up are refused, since a double no longer holds every integer there. The
        // same bound applies to the page's own sequence below.
        if (!floor || *floor >= (std::uint64_t{1} << 53))
            return std::unexpected(invalid_page("inventory floor is invalid"));
        call.query.emplace("floorEventSequence", std::to_string(*floor));
    }
    auto fetched = fetch(host, read, std::move(call));
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    WipedAnswer answer{fetched->status, std::move(fetched->body)};
    auto page = proto::decode_inventory_page(answer.body);
    if (!page) return std::unexpected(unreadable());
    const proto::WipedOnExit wiped_page(*page);
    if (page->schema() != "vantor.items.inventory.v1" || page->game_id() != host.binding().game_id ||
        page->items_size() > 100)
        return std::unexpected(refused_page("inventory page was invalid"));
    if (page->as_of_event_sequence() >= (std::uint64_t{1} << 53))
        return std::unexpected(refused_page("inventory checkpoint was invalid"));
    // The page must not be older than what the game already knows: with a floor of 120, a page as
    // of 119 is refused and one as of 120 passes. Without a floor only the cursor is tested, and
    // by the same rule as the request's.
    if ((floor && page->as_of_event_sequence() < *floor) ||
        (page->has_next_cursor() && !model::is_visible_cursor(page->next_cursor())))
        return std::unexpected(refused_page("inventory page was invalid"));
    // Unknown fields go with the re-encoding.
    page->DiscardUnknownFields();
    return OperationAnswer(200, "application/protobuf", AnswerBodyKind::private_protobuf,
                           proto::encode_inventory_page(*page));
}

}  // namespace vantor::host::core
