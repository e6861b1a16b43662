/*
 * Reads the JSON answers behind the idea board in two stages. The frame comes first: the answer
 * must be an object whose "items" is an array of limited size, and a bad frame or cursor fails the
 * whole read with `invalid_response`. Each element is then read on its own, and one that cannot be
 * read is dropped silently, so a list may come back shorter than the answer, or empty. The catalog
 * is handed down to the element readers, which take the API base from it or read a game through
 * it.
 */
#include "ideas/board_reads.h"

#include <algorithm>

#include "catalog/game_model.h"
#include "catalog/idea_records.h"

namespace vantor::ideas {

using idea::Problem;

namespace {

constexpr std::string_view kClaimStates[] = {"active", "expired", "shipped", "revoked", "released"};

// The pointer leads into `answer` and is valid only while that value lives. Exactly 50 elements
// still pass; 51 give null, which the callers report as a broken frame.
const json::Value* items_of(const json::Value& answer) {
    const json::Value* items = answer.kind() == json::Kind::object ? answer.find("items") : nullptr;
    if (!items || items->kind() != json::Kind::array || items->as_array().size() > kMaxBoardItems) return nullptr;
    return items;
}

const json::Value* text_member(const json::Value& value, std::string_view name) {
    const json::Value* found = value.kind() == json::Kind::object ? value.find(name) : nullptr;
    return found && found->kind() == json::Kind::string ? found : nullptr;
}

}  // namespace

std::optional<idea::MineItem> mine_item_from_value(const json::Value& element, idea::BoardList list,
                                                   const catalog::PublicCatalog& catalog) {
    if (list == idea::BoardList::likes) {
        auto idea = catalog::read_idea_value(catalog.api_base(), element);
        if (!idea) return std::nullopt;
        return idea::MineItem{std::move(*idea), std::nullopt};
    }
    // A liked element is the idea itself, while a claimed one wraps it beside the claim: {"claim":
    // {...}, "idea": {...}}.
    const json::Value* claim = element.kind() == json::Kind::object ? element.find("claim") : nullptr;
    const json::Value* idea_value = element.kind() == json::Kind::object ? element.find("idea") : nullptr;
    if (!claim || !idea_value) return std::nullopt;
    const json::Value* state = text_member(*claim, "state");
    const json::Value* deadline = text_member(*claim, "deadlineAt");
    if (!state || std::ranges::find(kClaimStates, state->as_string()) == std::end(kClaimStates)) return std::nullopt;
    // The deadline stays text: its length in bytes is bounded, but it is not parsed as a time.
    if (!deadline || deadline->as_string().size() > 64) return std::nullopt;
    auto idea = catalog::read_idea_value(catalog.api_base(), *idea_value);
    if (!idea) return std::nullopt;
    return idea::MineItem{std::move(*idea), idea::OwnClaim{state->as_string(), deadline->as_string()}};
}

std::optional<catalog::Game> board_candidate_from_value(const json::Value& element,
                                                        const catalog::PublicCatalog& catalog) {
    return catalog::read_store_game(catalog, element);
}

std::expected<MinePage, Problem> read_mine_answer(const json::Value& answer, idea::BoardList list,
                                                  const catalog::PublicCatalog& catalog) {
    const json::Value* items = items_of(answer);
    if (!items) return std::unexpected(Problem::invalid_response);
    MinePage page;
    // `items_of` has already proved that `answer` is an object. A missing, null or empty cursor
    // means there is no next page; another type or more than 2048 bytes fails the whole page.
    if (const json::Value* next = answer.find("nextCursor"); next && !next->is_null()) {
        if (next->kind() != json::Kind::string || next->as_string().size() > 2048)
            return std::unexpected(Problem::invalid_response);
        if (!next->as_string().empty()) page.next_cursor = next->as_string();
    }
    for (const auto& element : items->as_array())
        if (auto item = mine_item_from_value(element, list, catalog)) page.items.push_back(std::move(*item));
    return page;
}

std::expected<std::vector<catalog::Game>, Problem> read_candidates_answer(const json::Value& answer,
                                                                          const catalog::PublicCatalog& catalog) {
    const json::Value* items = items_of(answer);
    if (!items) return std::unexpected(Problem::invalid_response);
    std::vector<catalog::Game> games;
    for (const auto& element : items->as_array())
        if (auto game = board_candidate_from_value(element, catalog)) games.push_back(std::move(*game));
    return games;
}

}  // namespace vantor::ideas
