/*
 * Expands one encoder list into plain functions that each pass their message to the shared
 * `encode` and return its bytes in a new vector.
 */
#include "platform_protocol/bootstrap.pb.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/launch.pb.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/party.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/sparks.pb.h"
#include "platform_protocol/store.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::proto {

// `type` is pasted after `platform::v1::`, so list entries carry the bare message name, and its
// generated header must be included above.
#define VANTOR_DEFINE_ENCODER(type, name) \
    std::vector<std::uint8_t> name(const platform::v1::type& message) { return encode(message); }
VANTOR_HOST_ANSWER_ENCODERS(VANTOR_DEFINE_ENCODER)
#undef VANTOR_DEFINE_ENCODER

}  // namespace vantor::proto
