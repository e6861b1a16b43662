#pragma once

// The network-quality probe: short series of UDP echo datagrams to each
// region's beacon, on at most eight threads under one overall budget, that
// stops as soon as the player's session or the game ends.

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::qos {

struct ProbeTarget {
    std::string region;
    std::string beacon;  // numeric "a.b.c.d:port" or "[v6]:port"
    bool operator==(const ProbeTarget&) const = default;
};

struct QosSample {
    std::uint32_t ok = 0;
    std::uint32_t rtt_us = 0;
    bool operator==(const QosSample&) const = default;
};

struct RegionResult {
    std::string region;
    std::vector<QosSample> samples;
};

enum class ProbeError : std::uint8_t { invalid, cancelled };

// Read at every attempt; true stops the probe.
using Cancelled = std::function<bool()>;

struct BeaconAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Which numeric beacon addresses may be probed.
enum class AddressPolicy : std::uint8_t {
    public_unicast,  // production: private, loopback, link-local, documentation ranges refused
    loopback_only,   // tests: 127.0.0.0/8 and ::1 only
};

inline constexpr std::size_t kSamplesPerRegion = 5;
inline constexpr std::size_t kMaxRegions = 16;
inline constexpr std::size_t kMaxWorkers = 8;
inline constexpr std::uint32_t kMaxBudgetMs = 2000;

std::optional<BeaconAddress> classify_beacon_address(std::string_view text, AddressPolicy policy);

// At most `samples` attempts of 250 ms each (cut to `deadline`); stops after
// the third success.
std::expected<std::vector<QosSample>, ProbeError> udp_probe(const BeaconAddress& beacon, std::size_t samples,
                                                            std::chrono::steady_clock::time_point deadline,
                                                            const Cancelled& cancelled);

std::expected<std::vector<RegionResult>, ProbeError> probe_regions(
    const std::vector<ProbeTarget>& targets, std::size_t samples, std::uint32_t budget_ms, const Cancelled& cancelled,
    AddressPolicy policy = AddressPolicy::public_unicast);

}  // namespace vantor::qos
