#pragma once

// A request written into a buffer of the caller's: measured first, then
// written into room reserved for exactly its size, so that every byte stays
// in that one buffer, which the caller can wipe.

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/command.h"

namespace vantor::protocol {

// Appends what request_serialize(version, command) returns.
void request_serialize_into(std::string& out, std::uint32_t version, const Command& command);

// Writes the same text into `out`, which must be empty, without it ever
// growing once a byte is in it; false, and nothing written, when the text
// is longer than `limit`. The measuring writes the secrets as filler.
[[nodiscard]] bool request_serialize_within(std::string& out, std::uint32_t version, const Command& command,
                                            std::size_t limit);

}  // namespace vantor::protocol
