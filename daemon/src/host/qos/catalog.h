#pragma once

// The records of a regional measurement: the platform's catalog of a queue's
// regions and their beacons, the summary of the probe's samples per region,
// and the results body the host may upload. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/qos/probe.h"
#include "json/value.h"

namespace vantor::qos {

struct QosCatalog {
    std::string challenge_id;
    std::vector<ProbeTarget> targets;  // catalog order; regions without a beacon of the mode left out
};

// Exactly queue, buildId, challenge {id, expiresAt} and 1..16 regions, for
// this queue and Build; none when anything is off.
std::optional<QosCatalog> read_catalog(const json::Value& catalog, std::string_view queue, std::string_view build_id,
                                       bool websocket_mode);
// One {region, samples, medianRttMs, jitterMs, loss[, method]} per catalog
// region with a successful sample, in catalog order; none when the samples
// do not fit the catalog.
std::optional<json::Array> summarize_probe(const std::vector<ProbeTarget>& targets,
                                           const std::vector<RegionResult>& results, bool websocket_mode);
bool results_body_is_valid(const json::Value& body);

struct ProbeResult {
    std::string region;
    std::uint32_t samples = 0;
    double median_rtt_ms = 0;
    double jitter_ms = 0;
    double loss = 0;
    std::optional<std::string> method;
};
std::optional<ProbeResult> read_probe_result(const json::Value& value);

bool is_wss_beacon(std::string_view text);

}  // namespace vantor::qos
