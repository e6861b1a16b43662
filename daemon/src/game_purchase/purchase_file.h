#pragma once

// The game purchase file: the platform purchase under way for one player
// and game. The file holds null when there is none.

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec.h"

namespace vantor::game_purchase {

struct Record {
    std::uint32_t version = 1;
    std::string player;
    std::string game;
    std::optional<std::string> purchase_id;  // none until the platform gives one
    bool operator==(const Record&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Record>);

}  // namespace vantor::game_purchase
