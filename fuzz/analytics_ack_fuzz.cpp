// The platform's analytics acknowledgement in JSON form, with the status
// picked by the first byte: an accepted one answers one of the four status
// words and nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/core/analytics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace vantor;
    using namespace vantor::host;
    static constexpr std::uint16_t kStatuses[] = {200, 201, 400, 409, 429, 500, 503, 200};
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto body = json::parse_tree(text);
    if (!body) return 0;
    auto answer = core::read_analytics_ack(UpstreamAnswer{kStatuses[data[0] & 7], std::move(*body)});
    if (!answer) return 0;
    const std::string_view out(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    if (out != R"({"status":"persisted"})" && out != R"({"status":"needs_pro"})" &&
        out != R"({"status":"discarded"})" && out != R"({"status":"monthly_cap_reached"})") {
        std::fprintf(stderr, "analytics_ack_fuzz: answer\n");
        std::abort();
    }
    return 0;
}
