#pragma once

// The live states of a player-events stream: the loop over the realtime
// connection's messages, the keep-alive ping, the renewal and the silence
// deadline, driven through ports so that the same loop runs over the
// platform's WebSocket and over a scripted fake. Names neither Beast nor
// the feed.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "game/events/rules.h"

namespace vantor::game::events {

using Clock = std::chrono::steady_clock;

struct Incoming {
    enum class Kind : std::uint8_t { binary, text, ping, pong, close, end, error };
    Kind kind = Kind::binary;
    std::vector<std::uint8_t> bytes{};
};

enum class Sent : std::uint8_t { ok, timed_out, failed };

// What one realtime message did to the feed and the game.
struct Delivered {
    bool frames = false;  // the output held at least one frame
    bool resync = false;  // the feed asks for a resynchronisation
};

class LivePorts {
public:
    virtual ~LivePorts() = default;
    virtual Clock::time_point now() = 0;
    // A message (or the connection's end) is waiting.
    virtual bool message_waiting() = 0;
    // Until a message waits or `until` passes.
    virtual boost::asio::awaitable<void> wait(Clock::time_point until) = 0;
    virtual Incoming take() = 0;
    virtual boost::asio::awaitable<Sent> send_binary(std::vector<std::uint8_t> bytes,
                                                     std::chrono::nanoseconds limit) = 0;
    virtual boost::asio::awaitable<Sent> ping(std::chrono::nanoseconds limit) = 0;
    // Sends what the connection queued by itself (the answer to a ping).
    virtual boost::asio::awaitable<Sent> flush(std::chrono::nanoseconds limit) = 0;
    virtual boost::asio::awaitable<std::optional<Grant>> authorize() = 0;
    // The message through the feed to the game; the stage when it fails.
    virtual boost::asio::awaitable<std::expected<Delivered, std::string_view>> deliver(
        std::span<const std::uint8_t> message) = 0;
    // A heartbeat to the game; the stage when it fails.
    virtual boost::asio::awaitable<std::optional<std::string_view>> heartbeat() = 0;
    // The first message was delivered.
    virtual void became_ready() = 0;
    // What the host's own feed has for the game since the last call; the
    // stage when it fails. `wait` returns when there is more.
    virtual boost::asio::awaitable<std::optional<std::string_view>> host_events() { co_return std::nullopt; }
    // Of `count` ready branches, the one to take.
    virtual std::size_t choose(std::size_t count) = 0;
};

// The encoded `RealtimeClientFrame` "reauthenticate" with the capability
// only.
std::vector<std::uint8_t> reauthenticate_frame(const json::SecretText& capability);

// From the authenticate frame on; returns the stage at which it ended.
boost::asio::awaitable<std::string_view> run_live(LivePorts& ports, const Deadlines& deadlines,
                                                  Clock::time_point renew_at);

}  // namespace vantor::game::events
