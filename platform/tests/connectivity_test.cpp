#include "platform/connectivity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::platform {
namespace {

using Hint = ConnectivityHint;

constexpr std::string_view kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Rows as the kernel prints them (padded with trailing blanks).
std::string ipv4_table(std::initializer_list<std::string_view> rows) {
    std::string text(kIpv4Header);
    for (auto row : rows) text.append(row).append("                                                       \n");
    return text;
}

constexpr std::string_view kV4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0";
constexpr std::string_view kV4Link = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0";
constexpr std::string_view kV4DefaultNotUp = "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0";
constexpr std::string_view kV4DefaultReject = "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0";
constexpr std::string_view kV4Unreachable = "*\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0";
constexpr std::string_view kV4ZeroNetNotDefault = "eth0\t00000000\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0";
constexpr std::string_view kV4DefaultOnWlan = "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0";

constexpr std::string_view kV6Default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
    "00000400 00000002 00000000 00000003     eth0\n";
constexpr std::string_view kV6LoopbackReject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "ffffffff 00000001 00000000 00200200       lo\n";
constexpr std::string_view kV6LoopbackUp =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "00000400 00000001 00000000 00000001       lo\n";
constexpr std::string_view kV6RejectOnEth =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "00000400 00000001 00000000 00000201     eth0\n";
constexpr std::string_view kV6ZeroPrefix96 =  // ::/96, a zero address that is no default
    "00000000000000000000000000000000 60 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "00000400 00000001 00000000 00000001     eth0\n";
constexpr std::string_view kV6Link =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "00000100 00000002 00000000 00000001     eth0\n"
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "00000000 00000002 00000000 80200001       lo\n";

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (auto part : parts) text.append(part);
    return text;
}

struct Case {
    const char* what;
    std::optional<std::string> ipv4;
    std::optional<std::string> ipv6;
    std::vector<std::string> links_down;
    Hint expected;
};

TEST(Connectivity, DefaultRoutesDecideTheHint) {
    const std::vector<Case> cases{
        {"neither table readable", std::nullopt, std::nullopt, {}, Hint::unknown},
        {"IPv4 header only", ipv4_table({}), std::nullopt, {}, Hint::no_internet},
        {"both tables empty", std::string(), std::string(), {}, Hint::no_internet},
        {"IPv4 default", ipv4_table({kV4Link, kV4Default}), std::nullopt, {}, Hint::internet},
        {"IPv4 link route only", ipv4_table({kV4Link}), std::nullopt, {}, Hint::no_internet},
        {"IPv4 default not up", ipv4_table({kV4DefaultNotUp}), std::nullopt, {}, Hint::no_internet},
        {"IPv4 default rejects", ipv4_table({kV4DefaultReject}), std::nullopt, {}, Hint::no_internet},
        {"IPv4 unreachable default", ipv4_table({kV4Unreachable}), std::nullopt, {}, Hint::no_internet},
        {"IPv4 zero network with a mask", ipv4_table({kV4ZeroNetNotDefault}), std::nullopt, {}, Hint::no_internet},
        {"IPv4 unreadable, IPv6 default", std::nullopt, std::string(kV6Default), {}, Hint::internet},
        {"IPv4 without default, IPv6 default", ipv4_table({kV4Link}), cat({kV6Link, kV6Default}), {}, Hint::internet},
        {"IPv6 loopback reject default only", std::nullopt, cat({kV6Link, kV6LoopbackReject}), {}, Hint::no_internet},
        {"IPv6 default on loopback", std::nullopt, std::string(kV6LoopbackUp), {}, Hint::no_internet},
        {"IPv6 reject default on a real link", std::nullopt, std::string(kV6RejectOnEth), {}, Hint::no_internet},
        {"IPv6 ::/96 is no default", std::nullopt, std::string(kV6ZeroPrefix96), {}, Hint::no_internet},
        {"IPv4 default over a link that is down", ipv4_table({kV4Default}), std::nullopt, {"eth0"}, Hint::no_internet},
        {"IPv6 default over a link that is down", std::nullopt, std::string(kV6Default), {"eth0"}, Hint::no_internet},
        {"another link down does not matter",
         ipv4_table({kV4Default, kV4DefaultOnWlan}),
         std::nullopt,
         {"eth0"},
         Hint::internet},
        {"lines that are not routes are skipped",
         ipv4_table({"garbage", "eth0\tzzzzzzzz\t0\t0003\t0\t0\t0\t00000000", kV4Default}),
         std::string("x y z\n"),
         {},
         Hint::internet},
        // The tables of a machine with IPv4 and IPv6 defaults on eth0 and the
        // kernel's loopback reject entry.
        {"a real machine",
         ipv4_table({kV4Default, kV4Link}),
         cat({kV6Link, kV6Default, kV6LoopbackReject}),
         {"ifb0", "ifb1"},
         Hint::internet},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> ipv4;
        std::optional<std::string_view> ipv6;
        if (c.ipv4) ipv4 = *c.ipv4;
        if (c.ipv6) ipv6 = *c.ipv6;
        EXPECT_EQ(connectivity_from_routes(ipv4, ipv6, c.links_down), c.expected) << c.what;
    }
}

struct TreeCase {
    const char* what;
    std::optional<std::string> route;       // /proc/net/route
    std::optional<std::string> ipv6_route;  // /proc/net/ipv6_route
    std::map<std::string, std::string> operstate;
    Hint expected;
};

// The query itself on folders laid out as /proc/net and /sys/class/net.
TEST(Connectivity, ReadsTheTablesAndLinkStatesFromTheirFolders) {
    const std::string v6_loopback_only = cat({kV6Link, kV6LoopbackReject});
    const std::vector<TreeCase> cases{
        {"nothing readable", std::nullopt, std::nullopt, {}, Hint::unknown},
        {"default over a link that is up", ipv4_table({kV4Default}), std::nullopt, {{"eth0", "up"}}, Hint::internet},
        {"default over a link that is down",
         ipv4_table({kV4Default}),
         std::nullopt,
         {{"eth0", "down"}},
         Hint::no_internet},
        {"link state unknown counts", ipv4_table({kV4Default}), std::nullopt, {{"eth0", "unknown"}}, Hint::internet},
        {"link without a state file counts", ipv4_table({kV4Default}), std::nullopt, {}, Hint::internet},
        {"only loopback: local access", ipv4_table({}), v6_loopback_only, {{"lo", "unknown"}}, Hint::no_internet},
        {"IPv4 link dormant, IPv6 default up",
         ipv4_table({kV4DefaultOnWlan}),
         std::string(kV6Default),
         {{"wlan0", "dormant"}, {"eth0", "up"}},
         Hint::internet},
    };
    for (const auto& c : cases) {
        testing::TempDir root;
        const auto proc_net = root.path() / "proc" / "net";
        const auto sys_net = root.path() / "sys" / "class" / "net";
        std::filesystem::create_directories(proc_net);
        std::filesystem::create_directories(sys_net);
        if (c.route) std::ofstream(proc_net / "route") << *c.route;
        if (c.ipv6_route) std::ofstream(proc_net / "ipv6_route") << *c.ipv6_route;
        for (const auto& [link, state] : c.operstate) {
            std::filesystem::create_directories(sys_net / link);
            std::ofstream(sys_net / link / "operstate") << state << '\n';
        }
        EXPECT_EQ(network_connectivity_hint_at(proc_net, sys_net), c.expected) << c.what;
    }
}

std::optional<std::string> run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return out;
}

bool link_down(const std::string& link) {
    std::ifstream in("/sys/class/net/" + link + "/operstate");
    std::string state;
    return std::getline(in, state) &&
           (state == "down" || state == "lowerlayerdown" || state == "notpresent" || state == "dormant");
}

// Whether `ip` lists a default route that can carry traffic.
bool ip_lists_usable_default(const std::string& listing) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "unreachable" || first == "prohibit" || first == "blackhole" || first == "throw") continue;
        if (line.find("linkdown") != std::string::npos) continue;
        std::string link;
        for (std::string word; words >> word;) {
            if (word == "dev" && words >> link) break;
        }
        if (!link.empty() && link != "lo" && !link_down(link)) return true;
    }
    return false;
}

TEST(Connectivity, AgreesWithIpRoute) {
    // /proc/net/route lists the main IPv4 table, /proc/net/ipv6_route every IPv6 table.
    auto v4 = run("ip -4 route show default 2>/dev/null");
    auto v6 = run("ip -6 route show table all default 2>/dev/null");
    if (!v4 || !v6) GTEST_SKIP() << "ip is not available";
    auto expected = ip_lists_usable_default(*v4) || ip_lists_usable_default(*v6) ? Hint::internet : Hint::no_internet;
    EXPECT_EQ(network_connectivity_hint(), expected) << "ip -4: " << *v4 << "ip -6: " << *v6;
}

}  // namespace
}  // namespace vantor::platform
