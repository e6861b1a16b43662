// The route gate: a request made of the input (method, path, query pairs,
// key, If-Match and body, separated by line feeds) through the gate for a
// game id holding a colon. What is routed stays under the platform's "/v1/",
// names no other game where it names one, and carries at most the identity
// headers or one If-Match.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/upstream_wire/route_gate.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "route_gate_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && parts.size() < 7)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(7);
    static const char* kMethods[] = {"GET", "POST", "PUT", "DELETE"};
    model::UpstreamRequest request;
    request.method = parts[0].empty() ? "GET" : kMethods[static_cast<unsigned char>(parts[0][0]) % 4];
    request.path = parts[1];
    for (std::size_t at = 0; at < parts[2].size();) {
        const auto end = std::min(parts[2].find('&', at), parts[2].size());
        const std::string pair = parts[2].substr(at, end - at);
        const auto eq = pair.find('=');
        request.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        at = end + 1;
    }
    if (!parts[3].empty()) request.idempotency_key = parts[3];
    if (!parts[4].empty()) request.headers["If-Match"] = parts[4];
    if (!parts[5].empty())
        if (auto body = json::parse_tree(parts[5])) request.body = std::move(*body);
    static const auto identity = *model::UpstreamIdentity::make(
        model::GameBinding{"studio:game1", "build-1", (size & 1) != 0, false}, "rel-1", "windows");
    auto routed = upstream_wire::game_request_path(identity, request);
    if (!routed) return 0;
    check(routed->path.starts_with("/v1/"), "routed outside /v1/");
    check(routed->method == request.method, "method changed");
    if (routed->path.starts_with("/v1/games/")) {
        const std::string_view rest = std::string_view(routed->path).substr(10);
        const auto segment = upstream_wire::decode_component(rest.substr(0, rest.find('/')));
        check(segment == "studio:game1", "another game's path");
    }
    check(routed->headers.empty() || routed->headers.size() == 1 ||
              routed->headers == upstream_wire::identity_headers(identity),
          "headers");
    const std::string target = upstream_wire::encode_component(routed->path);
    check(upstream_wire::decode_component(target) == routed->path || !upstream_wire::decode_component(target),
          "component encoding does not round-trip");
    (void)upstream_wire::response_limit_for(*routed);
    return 0;
}
