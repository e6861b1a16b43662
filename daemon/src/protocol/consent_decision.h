#pragma once

// The player's answer to a game's permission prompt.

#include <cstdint>

#include "json/codec.h"

namespace vantor::protocol {

enum class ConsentDecision : std::uint8_t { allow, decline, dismiss };
const json::EnumSpec& json_enum(json::Tag<ConsentDecision>);

}  // namespace vantor::protocol
