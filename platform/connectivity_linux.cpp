#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/connectivity.h"
#include "platform/system_files.h"

namespace vantor::platform {

namespace {

namespace fs = std::filesystem;

using detail::read_attribute;
using detail::read_text;

constexpr std::uint32_t kRouteUp = 0x0001;      // RTF_UP
constexpr std::uint32_t kRouteReject = 0x0200;  // RTF_REJECT: unreachable or prohibit

std::optional<std::uint32_t> parse_hex(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool all_zero_hex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) return out;
        auto end = line.find_first_of(" \t", at);
        out.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        at = end;
    }
}

template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    while (!text.empty()) {
        auto end = text.find('\n');
        visit(words(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// A default route that can carry traffic: up, not a reject route, and over
// a real link that is not known to be down. Unreachable routes name "*"
// (IPv4) or "lo" (IPv6) as their link.
bool usable(std::uint32_t flags, std::string_view link, const std::vector<std::string>& links_down) {
    if ((flags & kRouteUp) == 0 || (flags & kRouteReject) != 0) return false;
    if (link == "lo" || link == "*") return false;
    return std::find(links_down.begin(), links_down.end(), link) == links_down.end();
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT,
// addresses as 8 hex digits, after one header line (which fails to parse).
bool has_ipv4_default(std::string_view table, const std::vector<std::string>& links_down) {
    bool found = false;
    for_each_line(table, [&](const std::vector<std::string_view>& f) {
        if (found || f.size() < 8) return;
        auto destination = parse_hex(f[1]);
        auto flags = parse_hex(f[3]);
        auto mask = parse_hex(f[7]);
        if (!destination || !flags || !mask) return;
        found = *destination == 0 && *mask == 0 && usable(*flags, f[0], links_down);
    });
    return found;
}

// destination prefix-length source prefix-length next-hop metric refcnt use
// flags link, addresses as 32 hex digits, no header.
bool has_ipv6_default(std::string_view table, const std::vector<std::string>& links_down) {
    bool found = false;
    for_each_line(table, [&](const std::vector<std::string_view>& f) {
        if (found || f.size() < 10 || f[0].size() != 32) return;
        auto prefix_length = parse_hex(f[1]);
        auto flags = parse_hex(f[8]);
        if (!all_zero_hex(f[0]) || !prefix_length || !flags) return;
        found = *prefix_length == 0 && usable(*flags, f[9], links_down);
    });
    return found;
}

// Links whose operational state says they pass no packets now. A state we
// cannot read, or "unknown" (common for tunnels), does not rule a link out.
std::vector<std::string> links_down_now(const fs::path& sys_class_net) {
    std::vector<std::string> down;
    std::error_code ec;
    for (fs::directory_iterator it(sys_class_net, ec), end; !ec && it != end; it.increment(ec)) {
        auto state = read_attribute(it->path() / "operstate");
        if (!state) continue;
        if (state == "down" || state == "lowerlayerdown" || state == "notpresent" || state == "dormant") {
            down.push_back(it->path().filename().string());
        }
    }
    return down;
}

}  // namespace

ConnectivityHint connectivity_from_routes(std::optional<std::string_view> ipv4_route_table,
                                          std::optional<std::string_view> ipv6_route_table,
                                          const std::vector<std::string>& links_down) {
    if (!ipv4_route_table && !ipv6_route_table) return ConnectivityHint::unknown;
    if (ipv4_route_table && has_ipv4_default(*ipv4_route_table, links_down)) return ConnectivityHint::internet;
    if (ipv6_route_table && has_ipv6_default(*ipv6_route_table, links_down)) return ConnectivityHint::internet;
    return ConnectivityHint::no_internet;
}

ConnectivityHint network_connectivity_hint_at(const fs::path& proc_net, const fs::path& sys_class_net) {
    auto ipv4 = read_text(proc_net / "route");
    auto ipv6 = read_text(proc_net / "ipv6_route");
    return connectivity_from_routes(ipv4 ? std::optional<std::string_view>(*ipv4) : std::nullopt,
                                    ipv6 ? std::optional<std::string_view>(*ipv6) : std::nullopt,
                                    links_down_now(sys_class_net));
}

ConnectivityHint network_connectivity_hint() { return network_connectivity_hint_at("/proc/net", "/sys/class/net"); }

}  // namespace vantor::platform
