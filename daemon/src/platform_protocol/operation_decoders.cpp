// The decoders of a game's operation requests (a .cpp of their own, so that
// no one object includes every family).

#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/requests.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/sparks.pb.h"

namespace vantor::proto {

#define VANTOR_DEFINE_DECODER(type, name) \
    std::expected<v1::type, DecodeError> name(Bytes body) { return decode<v1::type>(body); }
VANTOR_OPERATION_REQUEST_DECODERS(VANTOR_DEFINE_DECODER)
#undef VANTOR_DEFINE_DECODER

}  // namespace vantor::proto
