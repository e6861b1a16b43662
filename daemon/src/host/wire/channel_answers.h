#pragma once

// The game's answers of the world-channel operations: the core's JSON
// results as WorldChannelOpened, WorldChannelClosed, ChannelReceipt and
// ChannelMessagesPage. A result that does not fit is 502
// "response_invalid".

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

bool has_channel_answer(std::string_view name);
std::expected<std::vector<std::uint8_t>, HostProblem> encode_channel_answer(std::string_view name,
                                                                            const json::Value& result);

}  // namespace vantor::host::wire
