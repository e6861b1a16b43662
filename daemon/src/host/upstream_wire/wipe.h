#pragma once

// Zeroes every text and byte field of a message, nested ones included,
// before it is released: request messages hold the game's payloads and
// decoded answers hold join tickets and payment references.

namespace google::protobuf {
class Message;
}

namespace vantor::upstream_wire {

void wipe_message(google::protobuf::Message& message);

}  // namespace vantor::upstream_wire
