#pragma once

// The encoders of the bodies the daemon writes. The messages are only
// declared here: a caller that fills one includes
// `platform_protocol/bodies.pb.h` in its .cpp.

#include <cstdint>
#include <vector>

namespace vantor::platform::v1 {
class RealtimeAuthorizeRequest;
class SessionLaunchBody;
class PurchaseDecision;
class PlayerDataRecord;
class InventoryPage;
class RealtimeClientFrame;
}  // namespace vantor::platform::v1

namespace vantor::proto {

std::vector<std::uint8_t> encode_realtime_authorize_request(const platform::v1::RealtimeAuthorizeRequest& message);
std::vector<std::uint8_t> encode_session_launch_request(const platform::v1::SessionLaunchBody& message);
std::vector<std::uint8_t> encode_purchase_decision(const platform::v1::PurchaseDecision& message);
std::vector<std::uint8_t> encode_player_data_record(const platform::v1::PlayerDataRecord& message);
std::vector<std::uint8_t> encode_inventory_page(const platform::v1::InventoryPage& message);

}  // namespace vantor::proto

namespace vantor::realtime {

std::vector<std::uint8_t> encode_client_frame(const platform::v1::RealtimeClientFrame& message);

}  // namespace vantor::realtime
