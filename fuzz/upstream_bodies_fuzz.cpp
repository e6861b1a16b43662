// The upstream codec's body encoder: the first byte picks the call, the rest
// is its JSON body. An encoded body reads back with the pre-scan of the
// generated messages' wire rules.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/upstream_wire/upstream_wire.h"
#include "platform_protocol/wire.h"
#include "upstream_routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 1) return 0;
    const auto& route = fuzz::kUpstreamRoutes[data[0] % fuzz::kUpstreamRoutes.size()];
    auto body = json::parse_content(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    model::UpstreamRequest request;
    request.method = std::string(route.method);
    request.path = std::string(route.path);
    if (body) request.body = std::move(*body);
    auto encoded = upstream_wire::encode_request_body(request);
    if (!encoded) return 0;
    if (!proto::scan_fields(encoded->bytes)) {
        std::fprintf(stderr, "upstream_bodies_fuzz: an encoded body does not walk as fields\n");
        std::abort();
    }
    return 0;
}
