#pragma once

// The system's random generator: the kernel's, never a user-space stream.

#include <cstdint>
#include <span>

namespace vantor::platform {

// Fills `out` from getrandom(2); blocks only until the kernel's pool is
// first ready at boot. Never fails.
void fill_random(std::span<std::uint8_t> out) noexcept;

}  // namespace vantor::platform
