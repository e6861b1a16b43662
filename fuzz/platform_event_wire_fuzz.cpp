// The platform's player messages as the feed's JSON; the first byte picks
// the snapshot answer, a recovery page or a realtime frame. What converts
// is written as text and parses back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "host/platform_event_wire/platform_event_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    platform_event_wire::Converted converted;
    switch (data[0] % 3) {
    case 0: converted = platform_event_wire::snapshot_to_json(body); break;
    case 1: converted = platform_event_wire::recovery_page_to_json(body); break;
    default: converted = platform_event_wire::realtime_frame_to_json(body); break;
    }
    if (converted && !json::parse_tree(json::to_text(*converted))) {
        std::fprintf(stderr, "platform_event_wire_fuzz: a converted value does not parse back\n");
        std::abort();
    }
    return 0;
}
