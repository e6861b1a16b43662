/*
 * Keeps an open realtime connection going until something ends it, and returns the name of the
 * stage that did. Each pass of the loop first sends the game what the host's own feed holds, then
 * gathers which of four branches are due, takes one and starts over; it waits only when none is
 * due. The deadlines, the outstanding ping and the ready flag are locals of the loop, and all
 * contact with the connection, the game and the clock goes through `LivePorts`.
 */
#include "game/events/live.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"

namespace vantor::game::events {

std::vector<std::uint8_t> reauthenticate_frame(const json::SecretText& capability) {
    platform::v1::RealtimeClientFrame frame;
    frame.set_type("reauthenticate");
    frame.set_capability(std::string(capability.view()));
    auto bytes = realtime::encode_client_frame(frame);
    // The frame's string would be freed with the capability still in it, so it is zeroed once
    // encoded. The returned bytes still carry the capability.
    std::string* held = frame.mutable_capability();
    sodium_memzero(held->data(), held->size());
    return bytes;
}

boost::asio::awaitable<std::string_view> run_live(LivePorts& ports, const Deadlines& deadlines,
                                                  Clock::time_point renew_at) {
    Clock::time_point silence_at = ports.now() + deadlines.silence;
    Clock::time_point ping_at = ports.now() + deadlines.ping;
    bool outstanding = false;
    bool ready = false;
    enum Branch : std::uint8_t { silence, ping, renew, message };
    for (;;) {
        if (auto failed = co_await ports.host_events()) co_return *failed;
        const auto now = ports.now();
        std::array<Branch, 4> found{};
        std::size_t count = 0;
        // Due branches are packed from index 0, so entries at `count` and beyond mean nothing.
        // With the ping due and a message waiting, `found` starts with ping, message and
        // `choose(2)` picks one; the other is still due on the next pass.
        if (now >= silence_at) found[count++] = silence;
        if (now >= ping_at) found[count++] = ping;
        if (now >= renew_at) found[count++] = renew;
        if (ports.message_waiting()) found[count++] = message;
        if (count == 0) {
            co_await ports.wait(std::min(std::min(silence_at, ping_at), renew_at));
            continue;
        }
        switch (found[count == 1 ? 0 : ports.choose(count)]) {
        case silence: co_return std::string_view("upstream_silence");
        case ping: {
            // One ping at a time: a missing pong ends nothing here, it only means that no pong
            // moves `silence_at`.
            if (outstanding) {
                ping_at = ports.now() + deadlines.ping;
                break;
            }
            const Sent sent = co_await ports.ping(deadlines.send);
            if (sent == Sent::timed_out) co_return std::string_view("ping_timeout");
            if (sent == Sent::failed) co_return std::string_view("ping");
            outstanding = true;
            ping_at = ports.now() + deadlines.ping;
            break;
        }
        case renew: {
            auto grant = co_await ports.authorize();
            if (!grant) co_return std::string_view("reauthorize");
            const Sent sent = co_await ports.send_binary(reauthenticate_frame(grant->capability), deadlines.send);
            if (sent == Sent::timed_out) co_return std::string_view("renewal_timeout");
            if (sent == Sent::failed) co_return std::string_view("renewal");
            renew_at = ports.now() + grant->renew_in;
            break;
        }
        case message: {
            Incoming incoming = ports.take();
            switch (incoming.kind) {
            case Incoming::Kind::end: co_return std::string_view("upstream_closed");
            case Incoming::Kind::error: co_return std::string_view("upstream_read");
            case Incoming::Kind::text:
            case Incoming::Kind::close: co_return std::string_view("unexpected_frame");
            case Incoming::Kind::ping: {
                const Sent sent = co_await ports.flush(deadlines.send);
                if (sent == Sent::timed_out) co_return std::string_view("pong_timeout");
                if (sent == Sent::failed) co_return std::string_view("pong");
                break;
            }
            case Incoming::Kind::pong: {
                const std::string_view payload(reinterpret_cast<const char*>(incoming.bytes.data()),
                                               incoming.bytes.size());
                if (!outstanding || payload != kPingPayload) co_return std::string_view("unexpected_frame");
                outstanding = false;
                // Before the first delivered message a pong does not move `silence_at`, so an
                // upstream that answers pings but delivers nothing still ends as
                // "upstream_silence", by default 15 s after the start.
                if (!ready) break;
                if (auto failed = co_await ports.heartbeat()) co_return *failed;
                silence_at = ports.now() + deadlines.silence;
                break;
            }
            case Incoming::Kind::binary: {
                auto delivered = co_await ports.deliver(incoming.bytes);
                if (!delivered) co_return delivered.error();
                if (delivered->resync) co_return std::string_view("resync_required");
                if (!delivered->frames) {
                    if (auto failed = co_await ports.heartbeat()) co_return *failed;
                }
                // Counted from after the delivery, so time spent writing to a slow game is not
                // taken for upstream silence.
                silence_at = ports.now() + deadlines.silence;
                if (!ready) {
                    ready = true;
                    ports.became_ready();
                }
                break;
            }
            }
            break;
        }
        }
    }
}

}  // namespace vantor::game::events
