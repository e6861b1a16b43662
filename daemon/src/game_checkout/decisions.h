#pragma once

// Which of a player's stored checkout decisions an answered request takes
// away, and which one a checkout still waits on.

#include <optional>
#include <string_view>
#include <vector>

#include "game_checkout/decision_journal.h"

namespace vantor::game_checkout {

// Removes, in one pass and keeping the order, every decision whose game id
// and request id both equal the given ones (whole texts, byte for byte).
void remove_request_decisions(std::vector<consent::Decision>& decisions, std::string_view game_id,
                              std::string_view request_id);

// The first decision, in list order, of this game and request (whole texts,
// byte for byte) that the platform has not confirmed yet; none when every
// such decision is resolved. The list is taken: the others go with it.
std::optional<consent::Decision> find_open_decision(std::vector<consent::Decision> decisions, std::string_view game_id,
                                                    std::string_view request_id);

}  // namespace vantor::game_checkout
