#pragma once

// The elements of the lists in the platform's party and leaderboard answers,
// read one by one before they are written into the game's messages. An
// element that breaks its rule ends the whole answer with 502
// "response_invalid"; the elements read before it are dropped. Members an
// element does not list are ignored.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/party/records.h"
#include "host/records.h"
#include "json/value.h"

namespace vantor::host::response {

struct LeaderboardEntry {
    std::uint64_t rank = 0;
    std::string display_name;
    std::int64_t value = 0;
    std::uint64_t games = 0;
    // Absent and false are different answers.
    std::optional<bool> you;
    bool operator==(const LeaderboardEntry&) const = default;
};

// rank, displayName, value, games required; you may be absent, not null.
std::expected<LeaderboardEntry, HostProblem> leaderboard_entry(const json::Value& element);
// userId, displayName, isLeader, inGame and data (every value a string).
std::expected<party::Member, HostProblem> party_member(const json::Value& element);

// Every element of `array` read by `read`, in order; the first failure is
// the list's.
template <typename Read>
auto read_list(const json::Value& array, Read read)
    -> std::expected<std::vector<typename decltype(read(array))::value_type>, HostProblem> {
    using Element = typename decltype(read(array))::value_type;
    if (array.kind() != json::Kind::array)
        return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
    std::vector<Element> list;
    list.reserve(array.as_array().size());
    for (const auto& element : array.as_array()) {
        auto one = read(element);
        if (!one) return std::unexpected(std::move(one.error()));
        list.push_back(std::move(*one));
    }
    return list;
}

std::expected<std::vector<LeaderboardEntry>, HostProblem> leaderboard_entries(const json::Value& array);
std::expected<std::vector<party::Member>, HostProblem> party_members(const json::Value& array);

}  // namespace vantor::host::response
