#pragma once

// The social realtime session: one WebSocket to the platform's realtime
// service at a time, so that pushed changes reach the snapshot before the
// next periodic refresh. Beast and OpenSSL stay inside realtime.cpp.

#include <boost/asio/awaitable.hpp>

namespace vantor::social {

struct SocialHandle;

namespace realtime {

// Completes only when the session gives up for good (the platform has no
// realtime service for this player, or a restriction ended the session).
boost::asio::awaitable<void> run_social_realtime(const SocialHandle& handle);

}  // namespace realtime
}  // namespace vantor::social
