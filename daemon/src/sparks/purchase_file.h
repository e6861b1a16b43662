#pragma once

// The Sparks order file: the open order for a pack, one file per player;
// and the body that opens a checkout session for it.

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec.h"
#include "sparks/records.h"

namespace vantor::sparks {

struct Intent {
    std::string player_id;
    std::string key;  // a lower-case UUID, checked by the feature
    Pack pack;
    std::optional<std::string> order_id;  // none until the platform gives one
    bool operator==(const Intent&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Intent>);

// Finished or dropped orders leave {"version":1,"intent":null}.
struct Record {
    std::uint32_t version = 1;
    std::optional<Intent> intent;
    bool operator==(const Record&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Record>);

enum class ReturnClient : std::uint8_t { web };
const json::EnumSpec& json_enum(json::Tag<ReturnClient>);

struct StripeRequest {
    std::string pack_id;
    std::optional<ReturnClient> return_client;  // left out when none
    bool operator==(const StripeRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<StripeRequest>);

}  // namespace vantor::sparks
