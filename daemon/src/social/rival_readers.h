#pragma once

// Readers of the rival lists and of a comparison with one rival, rebuilt
// member by member from parsed values, and the orders of the rival lists.
// As with the other list entries, a value either reads or does not; the
// caller decides what that means.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "social/records.h"

namespace vantor::social::presentation {

// 1 to 128 bytes: a letter or digit first, then letters, digits, '-', '.',
// ':' or '_'.
bool is_game_id(std::string_view text);
std::optional<std::string> read_game_id(const json::Value* value);
// The display-text rule with the caller's length in characters.
std::optional<std::string> read_display_text(const json::Value* value, std::size_t limit);

std::optional<Rival> read_rival(const json::Value& element);
std::optional<Comparison> read_rival_comparison(const json::Value& answer);
std::optional<ComparedGame> read_compared_game(const json::Value& element);
// A ranking reads when at least one of its two standings does.
std::optional<Ranking> read_ranking_comparison(const json::Value& element);
std::optional<RankingPlace> read_standing(const json::Value& object);

}  // namespace vantor::social::presentation

namespace vantor::social::rivals {

// Stable: the lower-cased display name, then the player id.
void sort_rivals(std::vector<Rival>& rivals);
// Stable: the newest update first, those without one last, then the id.
void sort_rival_requests(std::vector<Rival>& requests);

}  // namespace vantor::social::rivals
