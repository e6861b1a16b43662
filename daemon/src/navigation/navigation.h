#pragma once

// Navigation requests: the platform asks the player's desktop client to open
// one place of its interface, through the social realtime event
// "app.navigation_requested".

#include <optional>
#include <string>
#include <string_view>

#include "environment/link.h"
#include "json/codec.h"

namespace vantor::navigation {

struct Request {
    std::string request_id;
    std::string expires_at;  // passed over; a stale request still opens
    std::string destination;
    std::optional<std::string> section;
    std::optional<std::string> game;
    std::optional<std::string> party_id;
    std::optional<std::string> player_id;
    std::optional<std::string> invitation_id;
    std::optional<std::string> handle;
    bool operator==(const Request&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Request>);

// The payload's request; any key outside the nine, or a repeated one, fails.
json::Result<Request> read_request(std::string_view payload);

// The request id and the place it opens, or none when the request is
// dropped.
std::optional<environment::Navigation> accept_request(std::string_view payload);

}  // namespace vantor::navigation
