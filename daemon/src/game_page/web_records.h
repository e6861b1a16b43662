#pragma once

// The platform's answer to a game's like request: the player's like and the
// game's total. Not the catalogue's `LikeState`, which has the total only.

#include <cstdint>

#include "json/codec.h"

namespace vantor::game_page {

struct LikeState {
    bool liked = false;
    std::uint64_t total = 0;
    bool operator==(const LikeState&) const = default;
};
const json::RecordSpec& json_record(json::Tag<LikeState>);

}  // namespace vantor::game_page
