#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantor::platform {

// The battery charge in percent while the machine runs on battery. Nothing
// when it has no battery, runs on external power, or its state is in doubt.
std::optional<std::uint8_t> power_status();

// The same, read from a folder laid out like /sys/class/power_supply.
std::optional<std::uint8_t> power_status_at(const std::filesystem::path& power_supply_root);

}  // namespace vantor::platform
