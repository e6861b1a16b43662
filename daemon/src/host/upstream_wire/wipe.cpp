/*
 * Forwards to the protocol library's wipe; callers need only the forward declaration of Message.
 */
#include "host/upstream_wire/wipe.h"

#include "platform_protocol/wire.h"

namespace vantor::upstream_wire {

void wipe_message(google::protobuf::Message& message) { proto::wipe_message(message); }

}  // namespace vantor::upstream_wire
