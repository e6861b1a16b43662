#pragma once

// The Player Host channel's reading of a request's route and headers: the
// event feed's query, an operation's name, a header taken only when it is
// there once, and the capabilities the event feed asks for.

#include <optional>
#include <string>
#include <string_view>

#include "host/player_host.h"
#include "json/value.h"

namespace vantor::host::channel {

// The event feed's query: "/v1/events" with at most one after cursor and the
// flags "messaging=1" and "channels=1", each once.
struct EventsQuery {
    std::string after;
    bool messaging = false;
    bool channels = false;
    bool operator==(const EventsQuery&) const = default;
};

std::optional<EventsQuery> parse_events_route(std::string_view path);

// The name after "/v1/op/": 1 to 64 bytes, a lower-case letter first, then
// lower-case letters, digits and '_'.
std::optional<std::string_view> parse_operation_route(std::string_view path);

// The value of a header whose lower-cased name occurs exactly once.
std::optional<std::string_view> header_value(const HostRequest& request, std::string_view name);

// Whether the host's capability document lists the scope.
bool has_messaging_capability(const json::Value& capabilities);
bool has_channels_capability(const json::Value& capabilities);

}  // namespace vantor::host::channel
