// The regional catalog's reader and the summary of probe samples: the
// first byte picks the mode; the next bytes (up to 40) become samples of the
// catalog's regions, the rest is the catalog. A summary that comes out is a
// results body the route gate accepts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/qos/catalog.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "qos_catalog_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    using namespace vantor;
    const bool websocket = (data[0] & 1) != 0;
    const std::size_t sample_bytes = std::min<std::size_t>(data[1] % 41, size - 2);
    const std::uint8_t* samples = data + 2;
    const std::string_view text(reinterpret_cast<const char*>(data + 2 + sample_bytes), size - 2 - sample_bytes);
    auto value = json::parse_tree(text);
    if (!value) return 0;
    auto catalog = qos::read_catalog(*value, "duo", "build-1", websocket);
    if (!catalog) return 0;
    check(catalog->targets.size() <= qos::kMaxRegions, "target count");
    for (const auto& target : catalog->targets) check(!target.beacon.empty(), "empty beacon");
    // Each byte: region index (high bits), ok flag and a round trip.
    std::vector<qos::RegionResult> results;
    for (std::size_t i = 0; i + 1 < sample_bytes && !catalog->targets.empty(); i += 2) {
        const auto& target = catalog->targets[samples[i] % catalog->targets.size()];
        auto found =
            std::find_if(results.begin(), results.end(), [&](const auto& r) { return r.region == target.region; });
        if (found == results.end()) found = results.insert(results.end(), qos::RegionResult{target.region, {}});
        const std::uint32_t rtt = 1 + samples[i + 1] * 1000u;
        found->samples.push_back((samples[i + 1] & 1) ? qos::QosSample{1, rtt} : qos::QosSample{0, 0});
    }
    auto summary = qos::summarize_probe(catalog->targets, results, websocket);
    if (!summary || summary->empty()) return 0;
    json::Value body(json::Object{{"challengeId", json::Value(catalog->challenge_id)},
                                  {"results", json::Value(std::move(*summary))}});
    check(qos::results_body_is_valid(body), "a summary the upload check refuses");
    return 0;
}
