/*
 * Checks a measurement's JSON on its way in and out, with integer microseconds in between. The
 * catalog becomes a list of probe targets, and the probe's results are later matched to those
 * targets by region name and condensed into records. An upload body is checked against strict
 * ranges, while a single record can be read back with type checks only. A misfit refuses the whole
 * input, whereas a region with no beacon or no successful sample is merely left out.
 */
#include "host/qos/catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "host/model/values.h"
#include "json/date_time.h"
#include "text/identifiers.h"

namespace vantor::qos {

namespace {

// Accepts any kind of value as `object`, so callers need not check the kind of an array element
// first.
const json::Value* text_of(const json::Value& object, std::string_view key) {
    const json::Value* value = object.kind() == json::Kind::object ? object.find(key) : nullptr;
    return value != nullptr && value->kind() == json::Kind::string ? value : nullptr;
}

// Parses the number's own text and must consume all of it; a text such as 1e999 is out of range
// and gives none.
std::optional<double> number_of(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::number) return std::nullopt;
    const std::string& text = value->as_number().text;
    double out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return out;
}

// Reads the integer directly, without a detour through double, which would lose digits above 2^53.
std::optional<std::uint64_t> unsigned_of(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::number) return std::nullopt;
    const auto& number = value->as_number();
    if (number.cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return number.u;
}

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// At most 63 characters, the DNS limit for a label. An empty label fails, so "a..b" and a trailing
// dot are refused.
bool is_label(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    return std::ranges::all_of(label,
                               [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// One leading '+' is accepted and counts towards the five characters, so "+443" is 443. It is cut
// off because from_chars does not take it. Five digits give at most 99999, which fits the 32-bit
// value, so the range test at the end is enough.
bool is_port(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    std::string_view digits = port.front() == '+' ? port.substr(1) : port;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return false;
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value >= 1 && value <= 65535;
}

bool is_authority(std::string_view authority) {
    if (authority.empty()) return false;
    std::string_view host = authority;
    // The port is optional and follows the last colon. Any other colon stays in the host and fails
    // the label check, as do brackets, '@' and '/'.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        if (!is_port(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    if (host.empty()) return false;
    // Cuts one label off the front per round; the last label has no dot after it and is checked
    // below.
    for (std::size_t at; (at = host.find('.')) != std::string_view::npos; host.remove_prefix(at + 1))
        if (!is_label(host.substr(0, at))) return false;
    return is_label(host);
}

// Lower middle plus half the gap to the upper middle, rounded down.
std::uint64_t median_of(std::vector<std::uint64_t>& values) {
    // Sorts the caller's vector in place. It must hold at least one value, since an empty one has
    // no middle to read.
    std::ranges::sort(values);
    const std::size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    const std::uint64_t lower = values[n / 2 - 1], upper = values[n / 2];
    // 10 and 21 give 10 + 5 = 15; adding half the gap avoids the overflow that a sum of both could
    // have.
    return lower + (upper - lower) / 2;
}

json::Value double_value(double value) {
    char buffer[64];
    // Writes the shortest text that reads back as the same double, independent of the locale; 64
    // bytes hold any of them.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return json::Value::number(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace

bool is_wss_beacon(std::string_view text) {
    if (text.size() > 256 || !text.ends_with("/v1/qos")) return false;
    std::string_view authority;
    if (text.starts_with("wss://")) {
        // 6 is the length of the scheme and 7 that of "/v1/qos"; what lies between is the
        // authority.
        authority = text.substr(6, text.size() - 6 - 7);
    } else if (text.starts_with("ws://")) {
        authority = text.substr(5, text.size() - 5 - 7);
        // Unencrypted beacons are accepted on this machine only. The colon in each prefix demands
        // a port and keeps out longer host names that begin the same way.
        if (!authority.starts_with("localhost:") && !authority.starts_with("127.0.0.1:")) return false;
    } else {
        return false;
    }
    return is_authority(authority);
}

std::optional<QosCatalog> read_catalog(const json::Value& catalog, std::string_view queue, std::string_view build_id,
                                       bool websocket_mode) {
    // The four members are each looked up below, so an unknown extra one refuses the catalog.
    if (catalog.kind() != json::Kind::object || catalog.as_object().size() != 4) return std::nullopt;
    const json::Value* queue_text = text_of(catalog, "queue");
    const json::Value* build_text = text_of(catalog, "buildId");
    if (queue_text == nullptr || queue_text->as_string() != queue || build_text == nullptr ||
        build_text->as_string() != build_id)
        return std::nullopt;
    const json::Value* challenge = catalog.find("challenge");
    if (challenge == nullptr || challenge->kind() != json::Kind::object) return std::nullopt;
    const json::Value* id = text_of(*challenge, "id");
    const json::Value* expires = text_of(*challenge, "expiresAt");
    // The expiry must parse as a date-time, but it is neither compared with the clock nor kept.
    if (id == nullptr || !model::is_identifier(id->as_string()) || expires == nullptr ||
        !json::DateTime::parse_rfc3339(expires->as_string()))
        return std::nullopt;
    const json::Value* regions = catalog.find("regions");
    if (regions == nullptr || regions->kind() != json::Kind::array || regions->as_array().empty() ||
        regions->as_array().size() > kMaxRegions)
        return std::nullopt;
    QosCatalog out{id->as_string(), {}};
    std::set<std::string> names;
    for (const auto& region : regions->as_array()) {
        const json::Value* name = text_of(region, "name");
        // Runs before the beacon is looked at, so a bad or repeated name refuses the catalog even
        // for a region that would be left out.
        if (name == nullptr || !model::is_slug_key(name->as_string()) || !names.insert(name->as_string()).second)
            return std::nullopt;
        const json::Value* beacon = text_of(region, websocket_mode ? "wssBeacon" : "udpBeacon");
        // A missing, non-text or empty beacon skips the region, so the target list can end up
        // empty; a beacon present but unfit refuses everything.
        if (beacon == nullptr || beacon->as_string().empty()) continue;
        const std::string& text = beacon->as_string();
        // For UDP only length and ASCII are checked here. The address is parsed when probing,
        // where a bad one costs its own region and not the catalog.
        const bool fits = websocket_mode ? is_wss_beacon(text) : text.size() <= 128 && is_ascii(text);
        if (!fits) return std::nullopt;
        out.targets.push_back({name->as_string(), text});
    }
    return out;
}

std::optional<json::Array> summarize_probe(const std::vector<ProbeTarget>& targets,
                                           const std::vector<RegionResult>& results, bool websocket_mode) {
    // The keys and pointers refer into `results`, which outlives the map.
    std::map<std::string_view, const RegionResult*> by_region;
    for (const auto& result : results)
        if (!by_region.emplace(result.region, &result).second) return std::nullopt;
    json::Array out;
    for (const auto& target : targets) {
        const auto found = by_region.find(target.region);
        if (found == by_region.end()) continue;
        const auto& samples = found->second->samples;
        // Taking each matched region out leaves only unknown ones for the check after the loop.
        // `samples` refers to the caller's result, not to the map's entry, so it survives the
        // erase.
        by_region.erase(found);
        if (samples.empty() || samples.size() > kSamplesPerRegion) return std::nullopt;
        std::vector<std::uint64_t> rtts;
        for (const auto& sample : samples) {
            if (sample.ok != 1) continue;
            // 30'000'000 microseconds are the 30000 ms that `results_body_is_valid` allows at
            // most.
            if (sample.rtt_us < 1 || sample.rtt_us > 30'000'000) return std::nullopt;
            rtts.push_back(sample.rtt_us);
        }
        if (rtts.empty()) continue;
        const std::uint64_t median = median_of(rtts);
        std::vector<std::uint64_t> deviations;
        // The values are unsigned, so the smaller is taken from the larger. Jitter is the median
        // distance from the median: times of 1000, 1200 and 1900 have median 1200 and distances
        // 200, 0 and 700, whose median 200 becomes 0.2 ms.
        for (const auto rtt : rtts) deviations.push_back(rtt > median ? rtt - median : median - rtt);
        const std::uint64_t jitter = median_of(deviations);
        // Loss is measured against the samples really taken, which may be fewer than planned:
        // three successes out of four give 0.25.
        const double count = static_cast<double>(samples.size());
        json::Object record{
            {"jitterMs", double_value(static_cast<double>(jitter) / 1000.0)},
            {"loss", double_value((count - static_cast<double>(rtts.size())) / count)},
            {"medianRttMs", double_value(static_cast<double>(median) / 1000.0)},
        };
        // Goes in at this point so that the members stay in name order.
        if (websocket_mode) record.push_back({"method", json::Value("wss_echo")});
        record.push_back({"region", json::Value(target.region)});
        record.push_back({"samples", json::Value::from_u64(samples.size())});
        out.emplace_back(std::move(record));
    }
    // A result for a region outside the targets is still in the map, and the summary is refused.
    if (!by_region.empty()) return std::nullopt;
    return out;
}

bool results_body_is_valid(const json::Value& body) {
    if (body.kind() != json::Kind::object || body.as_object().size() != 2) return false;
    const json::Value* challenge = text_of(body, "challengeId");
    const json::Value* results = body.find("results");
    if (challenge == nullptr || !model::is_identifier(challenge->as_string()) || results == nullptr ||
        results->kind() != json::Kind::array || results->as_array().empty() || results->as_array().size() > kMaxRegions)
        return false;
    std::set<std::string_view> regions;
    for (const auto& record : results->as_array()) {
        if (record.kind() != json::Kind::object) return false;
        const json::Value* method = record.find("method");
        // Five members are required and looked up below; with the optional method there are six,
        // so nothing unknown gets through.
        if (record.as_object().size() != (method != nullptr ? 6u : 5u)) return false;
        if (method != nullptr && (method->kind() != json::Kind::string ||
                                  (method->as_string() != "udp_echo" && method->as_string() != "wss_echo")))
            return false;
        const json::Value* region = text_of(record, "region");
        if (region == nullptr || !model::is_slug_key(region->as_string()) ||
            !regions.insert(region->as_string()).second)
            return false;
        const auto samples = unsigned_of(record.find("samples"));
        if (!samples || *samples < 1 || *samples > 32) return false;
        const auto median = number_of(record.find("medianRttMs"));
        const auto jitter = number_of(record.find("jitterMs"));
        const auto loss = number_of(record.find("loss"));
        // The median must be above zero, while jitter and loss may be zero: a single successful
        // sample has no deviation.
        if (!median || !std::isfinite(*median) || *median <= 0 || *median > 30000) return false;
        if (!jitter || !std::isfinite(*jitter) || *jitter < 0 || *jitter > 30000) return false;
        if (!loss || !std::isfinite(*loss) || *loss < 0 || *loss > 1) return false;
    }
    return true;
}

// Looser than `results_body_is_valid`: unknown members and wrong types are refused, but ranges,
// the region's form and the method's text are not checked.
std::optional<ProbeResult> read_probe_result(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    for (const auto& member : value.as_object())
        if (member.key != "region" && member.key != "samples" && member.key != "medianRttMs" &&
            member.key != "jitterMs" && member.key != "loss" && member.key != "method")
            return std::nullopt;
    const json::Value* region = text_of(value, "region");
    const auto samples = unsigned_of(value.find("samples"));
    const auto median = number_of(value.find("medianRttMs"));
    const auto jitter = number_of(value.find("jitterMs"));
    const auto loss = number_of(value.find("loss"));
    // The limit on samples keeps the narrowing to 32 bits below lossless.
    if (region == nullptr || !samples || *samples > 2147483647u || !median || !jitter || !loss) return std::nullopt;
    ProbeResult out{region->as_string(), static_cast<std::uint32_t>(*samples), *median, *jitter, *loss, std::nullopt};
    if (const json::Value* method = value.find("method")) {
        if (method->kind() != json::Kind::string) return std::nullopt;
        out.method = method->as_string();
    }
    return out;
}

}  // namespace vantor::qos
