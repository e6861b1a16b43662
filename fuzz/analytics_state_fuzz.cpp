// The analytics state file as it may be found on disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "analytics/analytics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    auto state = analytics::read_analytics_state(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!state) return 0;
    // What was read writes and reads back the same.
    auto again = analytics::read_analytics_state(json::to_json(*state));
    if (!again || *again != *state) {
        std::fputs("analytics_state_fuzz: a state does not read back\n", stderr);
        std::abort();
    }
    return 0;
}
