#pragma once

// A request written into a buffer of the caller's: one that reserved room
// for it keeps every byte in that one buffer, which it can wipe.

#include <cstdint>
#include <string>

#include "protocol/command.h"

namespace vantor::protocol {

// Appends what request_serialize(version, command) returns.
void request_serialize_into(std::string& out, std::uint32_t version, const Command& command);

}  // namespace vantor::protocol
