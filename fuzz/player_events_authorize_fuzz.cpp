// The player-events stream's reading of an authorisation answer, against
// any bytes and any wall clock: an accepted grant has a capability of 1 to
// 8,192 bytes and a renewal within half a lifetime of at least one second,
// and the reader agrees with the decoder about what it read.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "game/events/rules.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/realtime.pb.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "player_events_authorize_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 8) return 0;
    // The first eight bytes pick the wall clock, within the years 0000..9999.
    std::uint64_t picked = 0;
    std::memcpy(&picked, data, 8);
    const auto seconds = static_cast<std::int64_t>(picked % 315'537'897'600ULL) - 62'167'219'200LL;
    const json::DateTime now(seconds, static_cast<std::uint32_t>((picked >> 40) % 1'000'000'000));
    const std::span<const std::uint8_t> answer(data + 8, size - 8);

    auto grant = game::events::read_authorization(answer, now);
    auto decoded = proto::decode_realtime_authorize_response(answer);
    if (!decoded) {
        check(!grant, "an undecodable answer was accepted");
        return 0;
    }
    if (!grant) return 0;
    check(!grant->capability.empty() && grant->capability.size() <= game::events::kCapabilityLimit,
          "capability out of bounds");
    check(grant->capability.view() == decoded->capability(), "capability differs from the answer");
    check(decoded->subprotocol() == game::events::kSubprotocol, "another subprotocol accepted");
    const auto expires = json::DateTime::parse_rfc3339(decoded->expires_at());
    check(expires.has_value(), "an unreadable expiry accepted");
    const auto lifetime = std::chrono::seconds(expires->unix_seconds() - now.unix_seconds()) +
                          std::chrono::nanoseconds(static_cast<std::int64_t>(expires->nanoseconds()) -
                                                   static_cast<std::int64_t>(now.nanoseconds()));
    check(lifetime >= std::chrono::seconds(1), "less than one second ahead accepted");
    check(grant->renew_in >= std::chrono::milliseconds(500), "renewal before half a second");
    check(grant->renew_in * 2 <= lifetime + std::chrono::nanoseconds(1) &&
              grant->renew_in * 2 >= lifetime - std::chrono::nanoseconds(1),
          "renewal is not half the lifetime");
    return 0;
}
