// Frontend error envelopes as the web view hands them over: read as a whole
// or refused, each event scrubbed, keyed and written out again as an
// envelope that reads back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "crash/event.h"
#include "crash/scrub.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto events = crash::read_web_envelope(text);
    if (!events) return 0;
    for (json::Value& event : *events) {
        crash::scrub_crash_event(event, "/home/fuzz");
        (void)crash::event_key(event);
        auto again = crash::read_web_envelope(crash::envelope_bytes(event, "https://k@h/1", "t"));
        if (!again || again->size() != 1) {
            std::fputs("web_envelope_fuzz: a scrubbed event does not read back\n", stderr);
            std::abort();
        }
    }
    return 0;
}
