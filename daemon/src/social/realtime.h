#pragma once

// The social realtime session: one WebSocket to the platform's realtime
// service at a time, so that pushed changes reach the snapshot before the
// next periodic refresh. Beast and OpenSSL stay inside realtime.cpp.

#include <boost/asio/awaitable.hpp>

#include <span>

#include "social/realtime_rules.h"

namespace vantor::social {

struct SocialHandle;

namespace realtime {

// Completes only when the session gives up for good (the platform has no
// realtime service for this player, or a restriction ended the session).
boost::asio::awaitable<void> run_social_realtime(const SocialHandle& handle);

// The events of one ready or events frame, in order, for the handle's
// session: a session that was replaced changes no snapshot field.
boost::asio::awaitable<void> handle_events(const SocialHandle& handle, std::span<const Event> events);

}  // namespace realtime
}  // namespace vantor::social
