#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/power.h"
#include "platform/system_files.h"

namespace vantor::platform {

namespace {

namespace fs = std::filesystem;

using detail::read_attribute;

std::optional<std::int64_t> read_integer(const fs::path& file) {
    auto text = read_attribute(file);
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return value;
}

struct Battery {
    std::int64_t percent;
    std::int64_t energy_full;  // µWh; 0 when the driver does not say
};

}  // namespace

// Rules, in order:
// - Supplies whose scope is "Device" (a mouse's or headset's own battery)
//   do not power the machine and are ignored.
// - Any other non-battery supply (Mains, USB, UPS, ...) that is online, or
//   whose online state cannot be read, means we are not sure to be on
//   battery: nothing.
// - A present battery that is charging means external power even when no
//   mains supply is listed: nothing. At least one battery must be
//   discharging; "Full", "Not charging" and "Unknown" are idle batteries (a
//   second battery waits while the first one is drained). A single battery
//   in "Unknown" state is therefore nothing: its state is not known.
// - Every counted battery needs a capacity of 0..100, else nothing. Several
//   batteries combine as one, as Windows shows them: the mean weighted by
//   each one's full energy when all report it, the plain mean otherwise.
std::optional<std::uint8_t> power_status_at(const fs::path& power_supply_root) {
    std::vector<fs::path> supplies;
    std::error_code ec;
    for (fs::directory_iterator it(power_supply_root, ec), end; !ec && it != end; it.increment(ec)) {
        supplies.push_back(it->path());
    }
    if (ec) return std::nullopt;
    std::sort(supplies.begin(), supplies.end());

    std::vector<Battery> batteries;
    bool discharging = false;
    for (const auto& supply : supplies) {
        auto type = read_attribute(supply / "type");
        if (!type) continue;
        if (read_attribute(supply / "scope") == "Device") continue;
        if (*type != "Battery") {
            auto online = read_integer(supply / "online");
            if (!online || *online != 0) return std::nullopt;
            continue;
        }
        if (read_integer(supply / "present") == 0) continue;

        auto status = read_attribute(supply / "status");
        if (!status) return std::nullopt;
        if (*status == "Discharging") {
            discharging = true;
        } else if (*status != "Full" && *status != "Not charging" && *status != "Unknown") {
            return std::nullopt;  // charging, or a state we do not know
        }
        auto percent = read_integer(supply / "capacity");
        if (!percent || *percent < 0 || *percent > 100) return std::nullopt;
        auto energy_full = read_integer(supply / "energy_full");
        batteries.push_back({*percent, energy_full && *energy_full > 0 ? *energy_full : 0});
    }
    if (!discharging) return std::nullopt;

    bool weighted = std::all_of(batteries.begin(), batteries.end(), [](const Battery& b) { return b.energy_full > 0; });
    double sum = 0;
    double weights = 0;
    for (const auto& battery : batteries) {
        double weight = weighted ? static_cast<double>(battery.energy_full) : 1.0;
        sum += static_cast<double>(battery.percent) * weight;
        weights += weight;
    }
    return static_cast<std::uint8_t>(std::lround(sum / weights));
}

std::optional<std::uint8_t> power_status() { return power_status_at("/sys/class/power_supply"); }

}  // namespace vantor::platform
