// Carrier bodies through classification, the envelope check and acceptance:
// the first byte picks the status and the protocol-buffer flag. Whatever is
// delivered is a payload bound to the fixed host and allocation, inside its
// window, and written back as JSON the payload reader takes again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "host/launch/delivery.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "launch_carrier_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace vantor::launch;
    static constexpr std::uint16_t kStatuses[] = {200, 404, 409, 429, 503, 302, 200, 200};
    const std::uint16_t status = kStatuses[data[0] & 7];
    const bool protobuf = (data[0] & 8) == 0;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    const auto classified = classify_launch_answer(status, protobuf, body);
    check(!classified || *classified <= LaunchFailure::temporarily_unavailable, "outcome code");
    if (classified) return 0;
    auto text = payload_to_json(body);
    if (!text) return 0;
    const LaunchExpectation expected{"usr_1", "game_1", "rel_1", "build_1", std::string(64, 'a'), "", ""};
    const CurrentAllocation allocation{.build_id = "build_1",
                                       .host = "play.example",
                                       .port = 7777,
                                       .join_ticket = "jt-1",
                                       .session_id = "s-1",
                                       .world_id = "w-1",
                                       .effective_generation = 5,
                                       .connection_generation = 5};
    auto accepted = accept_payload(text->text(), expected, allocation, 1000000);
    if (!accepted) return 0;
    check(accepted->issued_at <= 1000000 && 1000000 < accepted->expires_at, "window");
    check(accepted->join_grant.ticket.view() == "jt-1", "ticket binding");
    auto written = write_payload_json(*accepted);
    check(written.has_value(), "write");
    auto again = parse_launch_payload(written->text());
    check(again.has_value() && is_well_formed(*again), "written payload reads back");
    return 0;
}
