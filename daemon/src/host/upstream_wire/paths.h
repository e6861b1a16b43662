#pragma once

// The path tests the codec's route tables share; each looks at the whole
// platform path.

#include <string_view>

namespace vantor::upstream_wire {

// "/v1/games/" + a non-empty segment + "/".
bool is_game_path(std::string_view path);
// A game path continued by "party/data/{key}" or "party/members/me/data/{key}".
bool is_party_data_path(std::string_view path);
// A game path continued by exactly "party".
bool is_party_path(std::string_view path);
// Exactly "/v1/games/{gameId}/presence".
bool is_presence_path(std::string_view path);
// Under "/v1/matchmaking/tickets/", or holding "/tickets/" anywhere.
bool is_ticket_path(std::string_view path);
// What follows the first occurrence of `marker`, or nothing when absent.
bool suffix_after(std::string_view path, std::string_view marker, std::string_view& suffix);

}  // namespace vantor::upstream_wire
