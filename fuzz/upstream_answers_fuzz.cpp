// The upstream codec's answer decoder: the first byte picks the call (and,
// with its top bit, a problem status instead of 200), the rest is the body.
// A decoded answer is written and read back (members in their order) as the
// same value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "host/upstream_wire/upstream_wire.h"
#include "upstream_routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 1) return 0;
    const auto& route = fuzz::kUpstreamRoutes[(data[0] & 0x7f) % fuzz::kUpstreamRoutes.size()];
    model::UpstreamRequest request;
    request.method = std::string(route.method);
    request.path = std::string(route.path);
    const std::uint16_t status = (data[0] & 0x80) ? 409 : 200;
    auto answer = upstream_wire::decode_response(request, status, std::span(data + 1, size - 1));
    if (!answer) return 0;
    const std::string text = json::to_text(*answer);
    auto again = json::parse_content(text);
    if (!again || *again != *answer) {
        std::fprintf(stderr, "upstream_answers_fuzz: an answer does not read back as itself: %s\n", text.c_str());
        std::abort();
    }
    json::wipe_json_value(*answer);
    return 0;
}
