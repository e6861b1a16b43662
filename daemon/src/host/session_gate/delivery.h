#pragma once

// Answers written to a game only while the pass they were admitted under is
// still current: the gate's lock is held for the whole write, so a sign-out
// waits for an answer being written and none is written after it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "game/transport.h"
#include "host/session_gate.h"

namespace vantor::host::session_gate {

// Whether the pass would be delivered now (the gate may close right after).
bool pass_is_current(const GatePass& pass);
// The bytes (an encoded player event) written whole under the gate's lock;
// none when the session had ended and nothing was written.
std::optional<platform::IoResult<void>> pass_is_current(const GatePass& pass,
                                                        const game::transport::Connection& connection,
                                                        std::span<const std::uint8_t> bytes);

// The write's own result; none when the session had ended and nothing was
// written.
std::optional<platform::IoResult<void>> write_response_if_current(const GatePass& pass,
                                                                  const game::transport::Connection& connection,
                                                                  std::uint16_t status, std::string_view content_type,
                                                                  std::span<const std::uint8_t> body);
// The same with the content type "application/protobuf".
std::optional<platform::IoResult<void>> write_protobuf_if_current(const GatePass& pass,
                                                                  const game::transport::Connection& connection,
                                                                  std::uint16_t status,
                                                                  std::span<const std::uint8_t> body);

}  // namespace vantor::host::session_gate
