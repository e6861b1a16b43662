/*
 * Holds a fixed table of method and path pairs, indexed by one byte of fuzzer input. The answers
 * target drops that byte's top bit first, the bodies target uses all eight; both then take it
 * modulo the table's size, so the index is in range for any byte. The index is a row's position,
 * so inserting, removing or reordering rows changes which route a saved input reaches.
 */
#pragma once

// The platform calls the upstream codec's fuzz targets pick from with their
// first byte: one of each route of the bodies' and answers' tables.

#include <array>
#include <string_view>

namespace vantor::fuzz {

// Views onto string literals, which live as long as the program; a row built from a temporary
// string would dangle.
struct UpstreamRoute {
    std::string_view method;
    std::string_view path;
};

// Byte 0x83 gives the answers target row 3 (GET party) with status 409, and the bodies target 131
// % 44 = 43, the last row. Fewer rows than the stated size would leave empty pairs at the end that
// still get picked.
inline constexpr std::array<UpstreamRoute, 44> kUpstreamRoutes{{
    {"PUT", "/v1/games/g/party/data/k"},
    {"PUT", "/v1/games/g/party/members/me/data/k"},
    {"PUT", "/v1/games/g/party"},
    {"GET", "/v1/games/g/party"},
    {"PUT", "/v1/games/g/presence"},
    {"DELETE", "/v1/games/g/presence"},
    {"PUT", "/v1/games/g/conversations/p/read"},
    {"POST", "/v1/games/g/qos-results"},
    {"GET", "/v1/qos/regions"},
    {"POST", "/v1/matchmaking/tickets"},
    {"POST", "/v1/games/g/tickets:matchmake"},
    {"POST", "/v1/games/g/worlds/w:join"},
    {"GET", "/v1/matchmaking/tickets/t"},
    {"POST", "/v1/matchmaking/tickets/t:accept"},
    {"POST", "/v1/matchmaking/tickets/t:decline"},
    {"POST", "/v1/matchmaking/tickets/t:cancel"},
    {"POST", "/v1/matchmaking/tickets/t:reissue"},
    {"GET", "/v1/rankings/r/rating"},
    {"GET", "/v1/rankings/r/standing"},
    {"GET", "/v1/rankings/r/leaderboard"},
    {"GET", "/v1/ratings/q/rating"},
    {"GET", "/v1/queues/q/standing"},
    {"GET", "/v1/queues/q/leaderboard"},
    {"GET", "/v1/sessions/s:leave"},
    {"POST", "/v1/sessions/s:leave"},
    {"POST", "/v1/games/g/analytics/events"},
    {"POST", "/v1/games/g/economy/sparks-purchase-requests"},
    {"GET", "/v1/games/g/economy/sparks-purchase-requests"},
    {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:approve"},
    {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:apple-transaction"},
    {"POST", "/v1/games/g/economy/sparks-purchase-requests/r:ack"},
    {"POST", "/v1/games/g/economy/purchase-requests"},
    {"GET", "/v1/games/g/economy/purchase-requests"},
    {"POST", "/v1/games/g/economy/purchase-requests/r:ack"},
    {"POST", "/v1/games/g/economy/purchase-requests/r:accept"},
    {"GET", "/v1/games/g/store/items"},
    {"GET", "/v1/games/g/channels/c/state"},
    {"POST", "/v1/games/g/channels/c/messages"},
    {"GET", "/v1/games/g/channels/c/messages"},
    {"GET", "/v1/games/g/permissions"},
    {"GET", "/v1/games/g/player-friends"},
    {"GET", "/v1/games/g/conversations"},
    {"POST", "/v1/games/g/conversations/p/messages"},
    {"GET", "/v1/games/g/router/status"},
}};

}  // namespace vantor::fuzz
