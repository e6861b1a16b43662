// The social realtime session's handling of one server frame: decoded, its
// events mapped, navigation payloads read as requests. A frame the decoder
// refuses is undecodable and nothing else; only the two event frames carry
// events, never more than the frame has envelopes; navigation requests that
// are accepted have a well-formed id.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>

#include "navigation/navigation.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/realtime.pb.h"
#include "social/realtime_rules.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "social_realtime_frame_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    using namespace vantor::social::realtime;
    const std::span<const std::uint8_t> bytes(data, size);
    const Frame frame = read_frame(bytes);
    const auto decoded = proto::decode_realtime_server_frame(bytes);
    check(decoded.has_value() == (frame.type != FrameType::undecodable), "decoding and handling disagree");
    if (frame.type != FrameType::events) {
        check(frame.events.empty(), "events outside an event frame");
        return 0;
    }
    check(frame.events.size() <= static_cast<std::size_t>(decoded->events_size()), "more events than envelopes");
    for (const Event& event : frame.events) {
        const auto* navigation = std::get_if<event::Navigation>(&event);
        if (!navigation) continue;
        if (auto accepted = navigation::accept_request(navigation->payload)) {
            check(accepted->request_id.size() == 36 && accepted->request_id.starts_with("nav_"),
                  "accepted a malformed request id");
        }
    }
    return 0;
}
