// The kernel's routing tables, whatever they hold: unknown only when
// neither could be read; a table more, or a link fewer known to be down,
// never takes a usable default route away.
//
// Input: one byte whose two low bits say which tables could be read, then
// the IPv4 table, a NUL, the IPv6 table, a NUL and the links known to be
// down, separated by commas.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/connectivity.h"

namespace {

using vantor::platform::connectivity_from_routes;
using vantor::platform::ConnectivityHint;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "connectivity_fuzz: %s\n", what);
    std::abort();
}

std::string_view take(std::string_view& rest, char until) {
    const auto end = rest.find(until);
    const auto part = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view ipv4 = take(rest, '\0'), ipv6 = take(rest, '\0');
    std::vector<std::string> down;
    while (!rest.empty()) down.emplace_back(take(rest, ','));
    const std::optional<std::string_view> v4 = data[0] & 1 ? std::optional(ipv4) : std::nullopt;
    const std::optional<std::string_view> v6 = data[0] & 2 ? std::optional(ipv6) : std::nullopt;

    const ConnectivityHint all_up = connectivity_from_routes(v4, v6);
    const ConnectivityHint some_down = connectivity_from_routes(v4, v6, down);
    check((all_up == ConnectivityHint::unknown) == (!v4 && !v6), "unknown though a table was read, or not");
    check(some_down == all_up || (some_down == ConnectivityHint::no_internet && all_up == ConnectivityHint::internet),
          "a link down gave a route");
    for (const auto& one :
         {connectivity_from_routes(v4, std::nullopt, down), connectivity_from_routes(std::nullopt, v6, down)})
        check(one != ConnectivityHint::internet || some_down == ConnectivityHint::internet,
              "a table more took the route away");
    return 0;
}
