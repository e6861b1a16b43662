#pragma once

// The item purchase file: the reviewed selection waiting for the player's
// decision, and the decision, one file per player.

#include <cstdint>
#include <optional>
#include <string>

#include "item_purchase/records.h"
#include "json/codec.h"

namespace vantor::item_purchase {

struct Decision {
    std::string action;  // "accept" or "decline"
    std::uint64_t version = 0;
    bool resolved = false;
    bool operator==(const Decision&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Decision>);

struct Record {
    std::uint32_t version = 1;
    std::string player;
    std::optional<Saved> saved;
    bool created = false;
    std::optional<Decision> decision;  // left out when none
    bool operator==(const Record&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Record>);

}  // namespace vantor::item_purchase
