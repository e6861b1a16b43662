#include "host/party/operations.h"

#include <algorithm>
#include <array>
#include <set>

#include "host/model/values.h"
#include "host/party/records.h"
#include "json/codec.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::party {

namespace {

constexpr std::uint64_t kLargestVersion = 9007199254740991;  // 2^53 - 1
constexpr std::uint32_t kLargestParty = 32;
constexpr std::size_t kMemberEntries = 8;
constexpr std::size_t kPartyEntries = 16;

HostProblem invalid_shape() { return HostProblem::make(400, "invalid_shape", "operation payload is invalid"); }
HostProblem invalid_request() { return HostProblem::make(400, "invalid_request", "party request is invalid"); }
HostProblem invalid_snapshot() { return HostProblem::make(502, "upstream_invalid", "party snapshot was invalid"); }

bool is_lower_or_digit(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

const std::string* text_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr && value->kind() == json::Kind::string ? &value->as_string() : nullptr;
}

bool only_members(const json::Value& object, std::initializer_list<std::string_view> keys) {
    for (const auto& member : object.as_object())
        if (std::ranges::find(keys, member.key) == keys.end()) return false;
    return true;
}

bool is_version(std::uint64_t value) { return value >= 1 && value <= kLargestVersion; }

json::Value data_value(const std::map<std::string, std::string>& data) {
    json::Object object;
    object.reserve(data.size());
    for (const auto& [key, value] : data) object.push_back({key, json::Value(value)});
    return json::Value(std::move(object));
}

bool check_members(const Snapshot& snapshot, std::string_view player_user_id) {
    std::set<std::string_view> seen;
    std::size_t leaders = 0;
    bool player_found = false;
    for (const Member& member : snapshot.members) {
        if (!model::is_identifier(member.user_id) || !seen.insert(member.user_id).second) return false;
        if (!model::is_display_text(member.display_name)) return false;
        if (!check_data_map(member.data, kMemberEntries)) return false;
        leaders += member.is_leader ? 1 : 0;
        player_found = player_found || member.user_id == player_user_id;
    }
    return leaders == 1 && player_found;
}

bool check_snapshot(const Snapshot& snapshot, std::string_view player_user_id) {
    if (!snapshot.in_party)
        return snapshot.version == 0 && snapshot.member_limit == 0 && snapshot.members.empty() &&
               snapshot.data.empty() && !snapshot.search;
    if (!is_version(snapshot.version)) return false;
    if (snapshot.member_limit < 1 || snapshot.member_limit > kLargestParty) return false;
    if (snapshot.members.empty() || snapshot.members.size() > snapshot.member_limit) return false;
    if (!check_members(snapshot, player_user_id)) return false;
    if (!check_data_map(snapshot.data, kPartyEntries)) return false;
    return !snapshot.search || is_queue_name(snapshot.search->queue);
}

json::Value written(const Snapshot& snapshot) {
    json::Array members;
    members.reserve(snapshot.members.size());
    for (const Member& member : snapshot.members) {
        members.emplace_back(json::Object{
            {"userId", json::Value(member.user_id)},
            {"displayName", json::Value(member.display_name)},
            {"isLeader", json::Value(member.is_leader)},
            {"inGame", json::Value(member.in_game)},
            {"data", data_value(member.data)},
        });
    }
    json::Object object{
        {"inParty", json::Value(snapshot.in_party)},
        {"version", json::Value::from_u64(snapshot.version)},
        {"memberLimit", json::Value::from_u64(snapshot.member_limit)},
        {"members", json::Value(std::move(members))},
        {"data", data_value(snapshot.data)},
    };
    if (snapshot.search)
        object.push_back({"search", json::Value(json::Object{{"queue", json::Value(snapshot.search->queue)}})});
    return json::Value(std::move(object));
}

}  // namespace

bool is_data_key(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    for (unsigned char c : text)
        if (!is_lower_or_digit(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool is_written_value(std::string_view text) {
    return text.size() <= 256 && text::is_valid_utf8(text) && !text::contains_control_character(text);
}

bool is_queue_name(std::string_view text) { return model::is_slug_key(text); }

std::expected<model::UpstreamRequest, HostProblem> snapshot_request(const json::Value& request) {
    if (request.kind() != json::Kind::object || !request.as_object().empty()) return std::unexpected(invalid_shape());
    model::UpstreamRequest call;
    call.method = "GET";
    call.path = "/v1/party";
    return call;
}

std::expected<model::UpstreamRequest, HostProblem> set_data(std::string_view name, const json::Value& request,
                                                            std::optional<std::string_view> idempotency_key) {
    if (request.kind() != json::Kind::object || request.as_object().size() != 3 ||
        !only_members(request, {"key", "value", "expected_version"}))
        return std::unexpected(invalid_shape());
    const std::string* key = text_member(request, "key");
    const std::string* value = text_member(request, "value");
    const json::Value* version = request.find("expected_version");
    const bool unsigned_version =
        version->kind() == json::Kind::number && version->as_number().cls == json::NumberClass::unsigned_integer;
    if (key == nullptr || !is_data_key(*key) || value == nullptr || !is_written_value(*value) || !unsigned_version ||
        !is_version(version->as_number().u) || !idempotency_key || !http::is_bounded_token(*idempotency_key))
        return std::unexpected(invalid_request());
    std::string_view prefix;
    if (name == "party_set_data")
        prefix = "/v1/party/data/";
    else if (name == "party_set_member_data")
        prefix = "/v1/party/members/me/data/";
    else
        return std::unexpected(invalid_request());
    model::UpstreamRequest call;
    call.method = "PUT";
    call.path = std::string(prefix) + *key;
    call.body = json::Value(json::Object{{"value", json::Value(*value)},
                                         {"expectedVersion", json::Value::from_u64(version->as_number().u)}});
    call.idempotency_key = std::string(*idempotency_key);
    return call;
}

bool check_data_map(const std::map<std::string, std::string>& data, std::size_t max_entries) {
    if (data.size() > max_entries) return false;
    for (const auto& [key, value] : data)
        if (!is_data_key(key) || value.empty() || !is_written_value(value)) return false;
    return true;
}

std::expected<json::Value, HostProblem> read_snapshot(const json::Value& answer, std::string_view player_user_id) {
    auto snapshot = json::read_borrowed<Snapshot>(answer, json::kHostWireReading);
    if (!snapshot || !check_snapshot(*snapshot, player_user_id)) return std::unexpected(invalid_snapshot());
    return written(*snapshot);
}

std::expected<PartyUiRequest, HostProblem> present_ui(const json::Value& request) {
    if (request.kind() != json::Kind::object || request.find("kind") == nullptr ||
        !only_members(request, {"kind", "player_id"}))
        return std::unexpected(invalid_shape());
    PartyUiRequest out;
    if (const json::Value* player = request.find("player_id")) {
        if (player->kind() != json::Kind::string || !model::is_identifier(player->as_string()))
            return std::unexpected(invalid_request());
        out.player_id = player->as_string();
    }
    const std::string* kind = text_member(request, "kind");
    if (kind == nullptr) return std::unexpected(invalid_request());
    static constexpr std::array<std::pair<std::string_view, PartyUiKind>, 5> kKinds = {{
        {"invite", PartyUiKind::invite},
        {"manage", PartyUiKind::manage},
        {"friends", PartyUiKind::friends},
        {"profile", PartyUiKind::profile},
        {"chat", PartyUiKind::chat},
    }};
    const auto found = std::ranges::find(kKinds, *kind, &std::pair<std::string_view, PartyUiKind>::first);
    if (found == kKinds.end()) return std::unexpected(invalid_request());
    const bool takes_player = found->second == PartyUiKind::profile || found->second == PartyUiKind::chat;
    if (takes_player != out.player_id.has_value()) return std::unexpected(invalid_request());
    out.kind = found->second;
    return out;
}

json::Value presented_answer(bool presented) {
    return json::Value(json::Object{{"presented", json::Value(presented)}});
}

}  // namespace vantor::party
