/*
 * Defines the encoders for the bodies of platform calls, and two encoders that adjust their
 * message first. Those two follow one pattern: test the message, encode it directly when nothing
 * needs clearing, and otherwise clear a copy and encode that. The test and the clearing step must
 * cover the same fields, or a value could slip through uncleared.
 */
#include <cmath>

#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/measurement.pb.h"
#include "platform_protocol/platform_calls.pb.h"
#include "platform_protocol/player_event.pb.h"
#include "platform_protocol/requests.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::proto {

namespace v1 = platform::v1;

#define VANTOR_DEFINE_ENCODER(type, name) \
    std::vector<std::uint8_t> name(const v1::type& message) { return encode(message); }
// Expands to one function per row; the LeaveBody row, for instance, defines
// `encode_leave_body(const v1::LeaveBody& message)`.
VANTOR_PLATFORM_CALL_ENCODERS(VANTOR_DEFINE_ENCODER)
#undef VANTOR_DEFINE_ENCODER

namespace {

bool has_empty_texts(const v1::PlayerJoinStatus& join) {
    // An absent field also reads as an empty string, so presence is tested first; only a field
    // that is present and empty counts.
    return (join.has_queue() && join.queue().empty()) ||
           (join.has_reservation() && join.reservation().has_match_id() && join.reservation().match_id().empty());
}

void clear_empty_texts(v1::PlayerJoinStatus& join) {
    if (join.has_queue() && join.queue().empty()) join.clear_queue();
    // The presence test also guards the mutable accessor, which would create an empty reservation
    // where there was none.
    if (join.has_reservation() && join.reservation().has_match_id() && join.reservation().match_id().empty())
        join.mutable_reservation()->clear_match_id();
}

bool has_empty_join_texts(const v1::PlayerEvent& event) {
    if (event.has_join()) return has_empty_texts(event.join());
    if (!event.has_snapshot()) return false;
    for (const auto& join : event.snapshot().joins())
        if (has_empty_texts(join)) return true;
    return false;
}

// -0.0 == 0.0 is true, so comparison alone cannot tell them apart; the sign bit can.
bool is_negative_zero(double value) { return value == 0.0 && std::signbit(value); }

}  // namespace

void clear_empty_join_texts(v1::PlayerEvent& event) {
    // `mutable_join()` would add a join to an event that lacks one, hence the test before it.
    if (event.has_join()) clear_empty_texts(*event.mutable_join());
    if (event.has_snapshot())
        for (auto& join : *event.mutable_snapshot()->mutable_joins()) clear_empty_texts(join);
}

std::vector<std::uint8_t> encode_player_event(const v1::PlayerEvent& event) {
    // Events are small, and almost none holds an empty text: copy only then.
    if (!has_empty_join_texts(event)) return encode(event);
    v1::PlayerEvent cleared = event;
    clear_empty_join_texts(cleared);
    return encode(cleared);
}

void clear_negative_zeros(v1::QosProbeResult& result) {
    // Only -0.0 is replaced; a negative number such as -0.5 keeps its value.
    if (is_negative_zero(result.median_rtt_ms())) result.set_median_rtt_ms(0.0);
    if (is_negative_zero(result.jitter_ms())) result.set_jitter_ms(0.0);
    if (is_negative_zero(result.loss())) result.set_loss(0.0);
}

std::vector<std::uint8_t> encode_qos_probe_result(const v1::QosProbeResult& result) {
    if (!is_negative_zero(result.median_rtt_ms()) && !is_negative_zero(result.jitter_ms()) &&
        !is_negative_zero(result.loss()))
        return encode(result);
    // Reached when at least one measure is -0.0; the copy keeps the caller's const message
    // unchanged.
    v1::QosProbeResult cleared = result;
    clear_negative_zeros(cleared);
    return encode(cleared);
}

}  // namespace vantor::proto
