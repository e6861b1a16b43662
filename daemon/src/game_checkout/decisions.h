#pragma once

// Which of a player's stored checkout decisions an answered request takes
// away.

#include <string_view>
#include <vector>

#include "game_checkout/decision_journal.h"

namespace vantor::game_checkout {

// Removes, in one pass and keeping the order, every decision whose game id
// and request id both equal the given ones (whole texts, byte for byte).
void remove_request_decisions(std::vector<consent::Decision>& decisions, std::string_view game_id,
                              std::string_view request_id);

}  // namespace vantor::game_checkout
