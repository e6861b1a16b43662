#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::platform {

enum class ConnectivityHint : std::uint8_t { unknown, no_internet, internet };

// internet when the routing tables hold a usable default route, no_internet
// when they can be read and hold none, unknown when neither can be read.
// Read afresh on every call.
ConnectivityHint network_connectivity_hint();

// The same, read from folders laid out like /proc/net (its "route" and
// "ipv6_route") and /sys/class/net (each link's "operstate").
ConnectivityHint network_connectivity_hint_at(const std::filesystem::path& proc_net,
                                              const std::filesystem::path& sys_class_net);

// The rule behind it, on the text of /proc/net/route and
// /proc/net/ipv6_route (nothing for a table that could not be read).
// Routes over the links named in `links_down` do not count.
ConnectivityHint connectivity_from_routes(std::optional<std::string_view> ipv4_route_table,
                                          std::optional<std::string_view> ipv6_route_table,
                                          const std::vector<std::string>& links_down = {});

}  // namespace vantor::platform
