#pragma once

// The host contract answer of GET "/v1/contract": fixed values and the
// operation table's rows in their order. The same for every host and call.

#include <cstdint>
#include <vector>

namespace vantor::host::wire {

inline constexpr std::uint32_t kInterfaceVersion = 6;

std::vector<std::uint8_t> encode_contract_response();

}  // namespace vantor::host::wire
