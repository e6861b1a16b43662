// The decoders of the platform answers the Player Host reads for a game.

#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/launch.pb.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/measurement.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/party.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/sparks.pb.h"

namespace vantor::proto {

#define VANTOR_DEFINE_DECODER(type, name) \
    std::expected<v1::type, DecodeError> name(Bytes body) { return decode<v1::type>(body); }
VANTOR_HOST_ANSWER_DECODERS(VANTOR_DEFINE_DECODER)
#undef VANTOR_DEFINE_DECODER

}  // namespace vantor::proto
