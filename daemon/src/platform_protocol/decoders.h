#pragma once

// The whole-body decoders of the messages the daemon reads. The message
// types are only declared here: a caller that reads fields includes the
// family's generated header (`platform_protocol/store.pb.h`) in its .cpp.

#include <expected>

#include "platform_protocol/wire.h"

// One row per decoder: the message and the decoder's name.
#define VANTOR_PLATFORM_DECODERS(X)                                  \
    X(StorePage, decode_store_page)                                  \
    X(CheckoutQuote, decode_checkout_quote)                          \
    X(CheckoutAcknowledged, decode_checkout_acknowledged)            \
    X(StoreBundlePrice, decode_store_bundle_price)                   \
    X(StoreOwnedItems, decode_store_owned_items)                     \
    X(ProblemEnvelope, decode_problem_envelope)                      \
    X(PresenceProblemEnvelope, decode_presence_problem_envelope)     \
    X(AnalyticsProblemEnvelope, decode_analytics_problem_envelope)   \
    X(RealtimeServerFrame, decode_realtime_server_frame)             \
    X(RealtimeAuthorizeResponse, decode_realtime_authorize_response) \
    X(PlayerSnapshotResponse, decode_player_snapshot_response)       \
    X(SessionLeaveReceipt, decode_session_leave_receipt)

namespace vantor::platform::v1 {
#define VANTOR_DECLARE_MESSAGE(type, name) class type;
VANTOR_PLATFORM_DECODERS(VANTOR_DECLARE_MESSAGE)
#undef VANTOR_DECLARE_MESSAGE
}  // namespace vantor::platform::v1

namespace vantor::proto {

namespace v1 = vantor::platform::v1;

#define VANTOR_DECLARE_DECODER(type, name) std::expected<v1::type, DecodeError> name(Bytes body);
VANTOR_PLATFORM_DECODERS(VANTOR_DECLARE_DECODER)
#undef VANTOR_DECLARE_DECODER

}  // namespace vantor::proto
