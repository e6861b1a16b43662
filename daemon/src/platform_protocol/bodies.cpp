/*
 * Gives `proto::encode` a plainly named function for each of six message types. Because the
 * generated headers are included here and not in bodies.h, code that only passes a message along
 * by reference does not depend on them.
 */
#include "platform_protocol/bodies.h"

#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::proto {

std::vector<std::uint8_t> encode_realtime_authorize_request(const platform::v1::RealtimeAuthorizeRequest& message) {
    return encode(message);
}
std::vector<std::uint8_t> encode_session_launch_request(const platform::v1::SessionLaunchBody& message) {
    return encode(message);
}
std::vector<std::uint8_t> encode_purchase_decision(const platform::v1::PurchaseDecision& message) {
    return encode(message);
}
std::vector<std::uint8_t> encode_player_data_record(const platform::v1::PlayerDataRecord& message) {
    return encode(message);
}
std::vector<std::uint8_t> encode_inventory_page(const platform::v1::InventoryPage& message) { return encode(message); }

}  // namespace vantor::proto

namespace vantor::realtime {

std::vector<std::uint8_t> encode_client_frame(const platform::v1::RealtimeClientFrame& message) {
    // Qualified because argument-dependent lookup searches the message's namespace,
    // `platform::v1`, and would not find `encode` in `proto`.
    return proto::encode(message);
}

}  // namespace vantor::realtime
