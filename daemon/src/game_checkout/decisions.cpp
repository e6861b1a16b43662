#include "game_checkout/decisions.h"

#include <algorithm>

namespace vantor::game_checkout {

void remove_request_decisions(std::vector<consent::Decision>& decisions, std::string_view game_id,
                              std::string_view request_id) {
    std::erase_if(decisions, [&](const consent::Decision& decision) {
        return decision.game_id == game_id && decision.request_id == request_id;
    });
}

std::optional<consent::Decision> find_open_decision(std::vector<consent::Decision> decisions, std::string_view game_id,
                                                    std::string_view request_id) {
    for (auto& decision : decisions) {
        if (decision.game_id == game_id && decision.request_id == request_id && !decision.confirmed_version)
            return std::move(decision);
    }
    return std::nullopt;
}

}  // namespace vantor::game_checkout
