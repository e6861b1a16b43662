// The game's AI character requests: the first byte picks the operation, the
// rest is the game's message. A payload that prepares into an upstream
// request is encoded by the codec, and its size was bounded as computed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/contract/table.h"
#include "host/router/records.h"
#include "host/router/router.h"
#include "host/upstream_wire/upstream_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 1) return 0;
    static constexpr std::array<std::string_view, 6> kOperations{
        "get_router_status",    "request_router_reply",  "request_router_speech", "request_router_transcription",
        "request_router_image", "report_router_exchange"};
    const std::string_view name = kOperations[data[0] % kOperations.size()];
    auto payload = router::payload_from_protobuf(name, std::span(data + 1, size - 1));
    if (!payload) return 0;
    auto prepared = router::prepare_request(name, *payload);
    if (!prepared) return 0;
    if (!router::is_allowed_upstream_request(*prepared)) {
        std::fprintf(stderr, "router_payload_fuzz: a prepared request is not allowed\n");
        std::abort();
    }
    prepared->path = *router::game_scoped_path(prepared->path, "g");
    auto body = upstream_wire::encode_request_body(*prepared);
    if (!body) {
        std::fprintf(stderr, "router_payload_fuzz: a prepared request does not encode\n");
        std::abort();
    }
    if (body->bytes.size() > host::contract::find(name)->max_request_bytes) {
        std::fprintf(stderr, "router_payload_fuzz: an encoded request is over its bound\n");
        std::abort();
    }
    return 0;
}
