/*
 * Defines one decoder for each row of the daemon-answer list, passing the whole body to `decode`.
 * The generated headers are included because returning a message by value needs its complete type.
 */
#include "platform_protocol/decoders.h"

#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/problem.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "platform_protocol/snapshot.pb.h"
#include "platform_protocol/store.pb.h"

namespace vantor::proto {

#define VANTOR_DEFINE_DECODER(type, name) \
    std::expected<v1::type, DecodeError> name(Bytes body) { return decode<v1::type>(body); }
VANTOR_DAEMON_ANSWER_DECODERS(VANTOR_DEFINE_DECODER)
#undef VANTOR_DEFINE_DECODER

}  // namespace vantor::proto
