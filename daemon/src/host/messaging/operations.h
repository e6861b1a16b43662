#pragma once

// The game's messaging operations as platform calls: the request builder,
// the answer checks, the recogniser of requests the builder makes (so no
// messaging call of another shape is ever sent), the consent request and
// the owner inventory page check. Pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/upstream_request.h"
#include "host/model/values.h"
#include "host/records.h"
#include "json/value.h"

namespace vantor::messaging {

// The upstream request of `operation` for `request` (a JSON object), with
// the game's idempotency key (empty when none; only changing calls carry it).
std::expected<model::UpstreamRequest, host::HostProblem> build_upstream_request(const model::GameBinding& binding,
                                                                                std::string_view operation,
                                                                                const json::Value& request,
                                                                                std::string_view key);

// "limit" (given, or min(max, 20)) and, when given, "cursor" on `request`.
std::expected<void, host::HostProblem> apply_page_query(model::UpstreamRequest& request,
                                                        const std::optional<std::string>& cursor,
                                                        std::optional<std::uint16_t> limit, std::uint16_t max);

// The operation's result: the answer as received (the permissions answer
// without entries of permissions unknown here), when it reads and passes
// the operation's checks.
std::expected<json::Value, host::HostProblem> map_upstream_response(const model::GameBinding& binding,
                                                                    std::string_view operation,
                                                                    const json::Value& answer);

// Whether `request` (its headers taken off) is exactly what
// build_upstream_request makes for one messaging operation of this game.
bool is_canonical_request(const model::UpstreamIdentity& identity, const model::UpstreamRequest& request);

// A copy of a permissions answer without the entries whose "permission" is
// a text naming no permission known here, when it holds 1 to 32 entries.
json::Value filter_permissions(const json::Value& answer);

// The permissions a game asks consent for: 1 to 32 distinct, or the
// microphone alone.
std::expected<std::vector<host::Permission>, host::HostProblem> build_consent_request(const json::Value& request);

// The owner inventory page of `game_id`, checked against the request's
// floor and given back unchanged.
std::expected<json::Value, host::HostProblem> validate_inventory_page(json::Value page, std::string_view game_id,
                                                                      std::optional<std::uint64_t> floor);

// Not blank, no NUL, at most 4000 characters.
bool is_message_text(std::string_view text);
// 1 to 64 characters, none a control character or white space.
bool is_handle(std::string_view text);

}  // namespace vantor::messaging
