#pragma once

// The four party operations of a game, without I/O: the check of each
// request, the platform request of the read and of the two data writes,
// the check and normal form of the platform's party snapshot, and the
// party screen a game asks for. The core runs the platform call and the
// presenter.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/model/upstream_request.h"
#include "host/records.h"
#include "json/value.h"

namespace vantor::party {

using host::HostProblem;

enum class PartyUiKind : std::uint8_t { invite, manage, friends, profile, chat };

// The screen and, for profile and chat, the player it is about.
struct PartyUiRequest {
    PartyUiKind kind = PartyUiKind::invite;
    std::optional<std::string> player_id;
    bool operator==(const PartyUiRequest&) const = default;
};

// Friends, profile and chat need the player's friends.
constexpr bool needs_friends(PartyUiKind kind) {
    return kind == PartyUiKind::friends || kind == PartyUiKind::profile || kind == PartyUiKind::chat;
}

// GET "/v1/party" for an empty request object; 400 "invalid_shape" for any
// member.
std::expected<model::UpstreamRequest, HostProblem> snapshot_request(const json::Value& request);

// PUT "/v1/party/data/{key}" (party_set_data) or
// "/v1/party/members/me/data/{key}" (party_set_member_data) with
// {"value", "expectedVersion"} and the idempotency key: 400 "invalid_shape"
// unless the request holds exactly key, value and expected_version, 400
// "invalid_request" for a member or key outside its rule.
std::expected<model::UpstreamRequest, HostProblem> set_data(std::string_view name, const json::Value& request,
                                                            std::optional<std::string_view> idempotency_key);

// At most `max_entries`, each a party data key with a stored value (1 to
// 256 bytes).
bool check_data_map(const std::map<std::string, std::string>& data, std::size_t max_entries);

// The platform's party as the game gets it: out of a party it is the empty
// one; in a party 1..memberLimit (≤ 32) distinct, well-formed members, one
// leader, the player among them, bounded data and a well-formed queue.
// Anything else is 502 "upstream_invalid" "party snapshot was invalid".
std::expected<json::Value, HostProblem> read_snapshot(const json::Value& answer, std::string_view player_user_id);

// 400 "invalid_shape" without "kind" or with a member other than kind and
// player_id; 400 "invalid_request" for a kind that does not fit the
// presence of a well-formed player id.
std::expected<PartyUiRequest, HostProblem> present_ui(const json::Value& request);

// {"presented": presented}.
json::Value presented_answer(bool presented);

// The rules the checks use, for their tests.
bool is_data_key(std::string_view text);
bool is_written_value(std::string_view text);
bool is_queue_name(std::string_view text);

}  // namespace vantor::party
