#pragma once

// The daemon's own answers: `ready`, `stopping` and `rejected`.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/message.h"

namespace vantor::protocol {

enum class RejectedCode : std::uint8_t { incompatible_version, invalid_request, catalog_unavailable };
std::string_view rejected_code_name(RejectedCode code) noexcept;

inline constexpr std::uint32_t kHostInterfaceVersion = 6;

Response ready_answer(std::string_view instance, std::uint32_t pid);
Response stopping_answer(std::string_view instance);
Response rejected_answer(RejectedCode code);
// A feature's refusal: {"state": state, "version": 16, "problem": problem}.
Response problem_answer(std::string_view state, std::string_view problem);
// A state that carries one payload record, given as its JSON text.
Response payload_answer(std::string_view state, std::string_view key, std::string_view payload_json);

}  // namespace vantor::protocol
