#pragma once

// A party named at the version the player last saw.

#include <cstdint>
#include <string>

#include "json/codec.h"

namespace vantor::protocol {

struct PartyRef {
    std::string party_id;
    std::uint64_t version = 0;
    bool operator==(const PartyRef&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PartyRef>);

}  // namespace vantor::protocol
