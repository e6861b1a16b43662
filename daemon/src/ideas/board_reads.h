#pragma once

// The idea board's list answers read into the desktop's records: the
// player's liked or claimed ideas and the games a claim may link. One
// unreadable element is left out; a list that breaks its frame is not read.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "idea/records.h"
#include "json/value.h"

namespace vantor::catalog {
class PublicCatalog;
}

namespace vantor::ideas {

inline constexpr std::size_t kMaxBoardItems = 50;

std::optional<idea::MineItem> mine_item_from_value(const json::Value& element, idea::BoardList list,
                                                   const catalog::PublicCatalog& catalog);
std::optional<catalog::Game> board_candidate_from_value(const json::Value& element,
                                                        const catalog::PublicCatalog& catalog);

struct MinePage {
    std::vector<idea::MineItem> items;
    std::optional<std::string> next_cursor;
};
std::expected<MinePage, idea::Problem> read_mine_answer(const json::Value& answer, idea::BoardList list,
                                                        const catalog::PublicCatalog& catalog);
std::expected<std::vector<catalog::Game>, idea::Problem> read_candidates_answer(const json::Value& answer,
                                                                                const catalog::PublicCatalog& catalog);

}  // namespace vantor::ideas
