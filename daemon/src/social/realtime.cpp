/*
 * Keeps one realtime connection for a social session and turns its pushed events into snapshot
 * changes and refresh requests. A loop runs one attempt at a time: obtain a cursor from a refresh,
 * obtain a capability, connect, authenticate, then serve until the connection ends. Each ending is
 * an exit value that decides between waiting and trying again, or finishing. Snapshot writes first
 * await the session's current state and are skipped when that is gone, so a replaced session's
 * late events change nothing there. Serving and renewal share one coroutine, while a separate
 * reader fills the connection's inbox.
 */
#include "social/realtime.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "clock/session_clock.h"
#include "json/value.h"
#include "navigation/navigation.h"
#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"
#include "provider/idempotency_key.h"
#include "realtime/websocket.h"
#include "runtime/either.h"
#include "social/realtime_rules.h"
#include "social/service.h"

namespace vantor::social::realtime {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

// Why an attempt or a connection ended.
struct Exit {
    enum class Kind : std::uint8_t { problem, resync, retry };
    Kind kind = Kind::retry;
    // Meaningful only while the kind is problem; the retry and resync exits leave this default in
    // place, and nobody reads it then.
    Problem problem = Problem::unavailable;
    static Exit retry() { return {}; }
    static Exit resync() { return {.kind = Kind::resync}; }
    static Exit of(Problem problem) { return {.kind = Kind::problem, .problem = problem}; }
};

// A problem that neither ends the session nor stops realtime is one more
// loss to come back from.
Exit mapped(Exit exit) {
    if (exit.kind != Exit::Kind::problem) return exit;
    // The five listed problems pass through because trying again would not help. Anything else,
    // such as unavailable or invalid_response, becomes a plain retry and so takes the back-off
    // path in run_social_realtime. Of the five, the two restrictions also end the social session;
    // the other three only finish realtime.
    switch (exit.problem) {
    case Problem::age_restricted:
    case Problem::social_restricted:
    case Problem::not_found:
    case Problem::forbidden:
    case Problem::not_supported: return exit;
    default: return Exit::retry();
    }
}

namespace ws = ::vantor::realtime::socket;
using ws::Connection;
using ws::Limit;
using ws::Message;
using ws::read_messages;
using ws::send_binary;

// Reads the calling coroutine's own cancellation state. The reconnect loop asks after its wait, so
// that a cancelled run finishes instead of opening another connection.
asio::awaitable<bool> was_cancelled() {
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

// The client frames: the capability travels only inside them, and their
// buffers are wiped after use.
std::vector<std::uint8_t> client_frame(std::string_view type, const json::SecretText& capability,
                                       std::optional<std::string_view> cursor) {
    platform::v1::RealtimeClientFrame frame;
    frame.set_type(std::string(type));
    frame.set_capability(std::string(capability.view()));
    // The cursor goes only into the first, authenticating frame; a renewal passes none, because
    // the stream is already under way.
    if (cursor) frame.set_cursor(std::string(*cursor));
    auto bytes = ::vantor::realtime::encode_client_frame(frame);
    // The wipe has to follow the encoding, or the frame would carry zeros. OPENSSL_cleanse is used
    // because a plain memset on a buffer about to be destroyed may be optimized away. It covers
    // the message object's copy; the returned bytes still contain the capability.
    std::string* held = frame.mutable_capability();
    OPENSSL_cleanse(held->data(), held->size());
    return bytes;
}

// ---- The snapshot's realtime fields, for the handle's session only.

asio::awaitable<void> set_live(const SocialHandle& handle, bool live) {
    auto locked = co_await current_state(handle);
    // serve calls this for every events frame, so the comparison keeps an unchanged flag from
    // causing another snapshot modification.
    if (!locked || handle.social->snapshot().live == live) co_return;
    modify_snapshot(*handle.social, [&](Snapshot& s) { s.live = live; });
}

asio::awaitable<void> bump_inbox_revision(const SocialHandle& handle) {
    auto locked = co_await current_state(handle);
    if (!locked) co_return;
    modify_snapshot(*handle.social, [](Snapshot& s) { ++s.inbox_revision; });
}

asio::awaitable<void> post_opened(wire::Caller caller, std::string path, std::string key) {
    json::Value body = json::Value(json::Object{});
    auto answer = co_await wire::send_json(caller, "POST", std::move(path), std::move(body), std::nullopt, key);
    (void)answer;
}

// Finishes when the flag is true or its channel has closed. The flag is looked at before the first
// wait, so a stop that was already set returns at once; marking each value as seen makes the next
// wait last until a later change.
asio::awaitable<void> until_stopped(runtime::Watch<bool>::Receiver stop) {
    while (!stop.closed() && !stop.peek()) {
        if (const auto awaited = co_await stop.changed(); !awaited) co_return;
        stop.borrow_and_update();
    }
}

// Nothing waits for it and its outcome is dropped; the session's end (and
// so the daemon's shutdown) ends it.
asio::awaitable<void> acknowledge_request(wire::Caller caller, std::string path, runtime::Watch<bool>::Receiver stop) {
    // One key is made per acknowledgement and sent with its single POST.
    std::string key = new_uuid_key();
    co_await runtime::either(post_opened(std::move(caller), std::move(path), std::move(key)),
                             until_stopped(std::move(stop)));
}

asio::awaitable<void> open_navigation(const SocialHandle& handle, std::string_view payload) {
    auto navigation = navigation::accept_request(payload);
    if (!navigation) co_return;
    // Copied first, since the navigation is moved into the snapshot below and the path still needs
    // the id afterwards.
    std::string request_id = navigation->request_id;
    {
        auto locked = co_await current_state(handle);
        if (!locked) co_return;
        modify_snapshot(*handle.social, [&](Snapshot& s) { s.navigation = std::move(*navigation); });
    }
    // Reached only when the snapshot took the navigation, so a rejected payload or a replaced
    // session acknowledges nothing. The work is detached to keep event handling from waiting on
    // the network; it therefore gets its own caller, path and stop receiver rather than a
    // reference to the handle.
    asio::co_spawn(handle.social->core().setup.executor,
                   acknowledge_request(handle.caller, "/v1/me/app-navigation/" + request_id + ":opened", handle.stop),
                   asio::detached);
}

asio::awaitable<void> handle_event(const SocialHandle& handle, const Event& event) {
    if (const auto* navigation = std::get_if<event::Navigation>(&event)) {
        co_await open_navigation(handle, navigation->payload);
    } else if (std::holds_alternative<event::PartyChannel>(event)) {
        auto locked = co_await current_state(handle);
        if (locked) modify_snapshot(*handle.social, [](Snapshot& s) { ++s.party_chat_revision; });
    } else if (const auto* messaging = std::get_if<event::Messaging>(&event)) {
        bool raised = false;
        {
            auto locked = co_await current_state(handle);
            // Only a higher revision counts. With 7 stored, an event carrying 7 or 5 does nothing,
            // while 9 is stored and asks for a refresh. Repeated or late events thus cost no extra
            // request.
            if (locked && messaging->revision > (*locked)->messaging_revision) {
                (*locked)->messaging_revision = messaging->revision;
                raised = true;
            }
        }
        // Done after the block above has released the state, because bump_inbox_revision awaits
        // that same state for itself.
        if (raised) {
            bump_generation(*handle.refresh);
            co_await bump_inbox_revision(handle);
        }
    } else if (const auto* refresh = std::get_if<event::Refresh>(&event)) {
        bump_generation(*handle.refresh);
        if (refresh->inbox) co_await bump_inbox_revision(handle);
    }
}

// ---- One connection attempt.

struct Session {
    // Held by reference, like the timings, so both must outlive the whole run.
    const SocialHandle& handle;
    std::shared_ptr<auth::Clock> clock;
    const SocialTimings& timings;
    // Losses since the last events frame; it selects the next back-off delay.
    std::uint32_t attempt = 0;
    std::mt19937 random{std::random_device{}()};
};

struct Authorized {
    json::SecretText capability;
    auth::Instant renew_at;
};

json::DateTime wall_now(const auth::Clock& clock) {
    const auto since = clock.wall_now().time_since_epoch();
    // Floor rather than truncation keeps the nanosecond part from going negative: 1.5 s gives 1
    // and 500,000,000, and -0.25 s gives -1 and 750,000,000.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return json::DateTime(
        seconds.count(),
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count()));
}

asio::awaitable<std::expected<Authorized, Problem>> authorize_realtime(Session& session) {
    json::Value body = json::Value(json::Object{});
    auto answer = co_await wire::send_json(session.handle.caller, "POST", "/v1/social/realtime:authorize",
                                           std::move(body), std::nullopt, std::nullopt);
    if (!answer) co_return std::unexpected(answer.error());
    auto checked = read_authorization(*answer, wall_now(*session.clock),
                                      std::chrono::nanoseconds(session.timings.realtime_renewal_cap));
    if (!checked) co_return std::unexpected(Problem::invalid_response);
    // The wall clock serves only to judge the answer's times. The renewal instant is counted from
    // now() after the answer arrived, so with renew_in at 60 s it falls 60 s from here, whatever
    // the wall clock does later.
    co_return Authorized{std::move(checked->capability), session.clock->now() + checked->renew_in};
}

// The refresh outcome of `number` or a later one.
asio::awaitable<std::expected<std::string, Problem>> fresh_cursor(const SocialHandle& handle) {
    // Asks for a new refresh and keeps its number, so an older outcome still in the channel is not
    // mistaken for the answer. If the number is 5, an outcome of generation 4 is passed over and
    // one of 5 or 6 is accepted, be it a failure or a cursor. A closed channel reads as
    // unavailable, which leads to a retry.
    const std::uint64_t number = bump_generation(*handle.refresh);
    auto outcomes = handle.refresh->outcomes.subscribe();
    for (;;) {
        const RefreshOutcome& outcome = outcomes.borrow_and_update();
        if (outcome.generation >= number) {
            if (outcome.failure) co_return std::unexpected(outcome.failure->problem);
            co_return outcome.cursor;
        }
        if (const auto awaited = co_await outcomes.changed(); !awaited) co_return std::unexpected(Problem::unavailable);
    }
}

// Connect, TLS, the upgrade and its subprotocol, all within one limit.
asio::awaitable<std::shared_ptr<Connection>> connect(Session& session, std::shared_ptr<ssl::context> tls,
                                                     const ws::Target& target) {
    auto connected = co_await ws::connect(std::move(tls), target, session.timings.realtime_io_limit, kSubprotocol);
    if (!connected) co_return nullptr;
    // A server that completes the upgrade without agreeing to an acceptable subprotocol is treated
    // like a failed connection: the socket is dropped and the caller sees null.
    if (!connected->subprotocol || !accepts_subprotocol(*connected->subprotocol)) {
        connected->connection->drop();
        co_return nullptr;
    }
    co_return connected->connection;
}

// Serves the connection until it ends.
asio::awaitable<Exit> serve(Session& session, const std::shared_ptr<Connection>& connection, Authorized& authorized) {
    const auto& timings = session.timings;
    auto wake = connection->wake.subscribe();
    auto ping_at = session.clock->now() + timings.realtime_ping_interval;
    bool ping_outstanding = false;
    for (;;) {
        // The pong flag is consumed before the ping timer is examined, so an answer that came in
        // just before the next ping is due still counts.
        if (connection->pong) {
            connection->pong = false;
            ping_outstanding = false;
        }
        const auto now = session.clock->now();
        enum Branch : std::uint8_t { ping, renew, message };
        std::vector<Branch> ready;
        if (now >= ping_at) ready.push_back(ping);
        if (now >= authorized.renew_at) ready.push_back(renew);
        // An ended or dropped connection also makes this branch ready; otherwise the loop would
        // sleep on with nothing left to read.
        if (!connection->inbox.empty() || connection->ended || connection->dropped) ready.push_back(message);
        if (ready.empty()) {
            // Marks the present wake value as seen, with no suspension since the inbox was
            // checked, so that changed() waits for something newer. The sleep is positive, as
            // neither deadline has been reached here.
            wake.borrow_and_update();
            const auto next = std::min(ping_at, authorized.renew_at);
            co_await runtime::either(wake.changed(), session.clock->sleep(next - now));
            continue;
        }
        // Picks at random among whatever is due, so a constantly full inbox cannot hold off pings
        // or the renewal. With a ping and a message ready, each has an even chance, and the loser
        // is considered again on the next pass. The list is not empty here, so size() - 1 cannot
        // wrap.
        const Branch branch = ready[std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(session.random)];
        if (branch == ping) {
            // A ping still unanswered when the next is due means the peer is gone. A silent
            // connection is thus given up about one ping interval after the unanswered ping.
            if (ping_outstanding) co_return Exit::retry();
            Limit bounded(connection, timings.realtime_io_limit);
            error_code ec;
            co_await connection->socket.async_ping(websocket::ping_data("vantor"),
                                                   asio::redirect_error(asio::use_awaitable, ec));
            if (ec || bounded.fired() || connection->dropped) co_return Exit::retry();
            ping_outstanding = true;
            ping_at = session.clock->now() + timings.realtime_ping_interval;
        } else if (branch == renew) {
            // The connection stays open while a new capability is fetched, and inbox messages wait
            // meanwhile. A failure here ends the connection with its problem, which mapped() then
            // sorts into retry or stop.
            auto renewed = co_await authorize_realtime(session);
            if (!renewed) co_return Exit::of(renewed.error());
            if (const auto sent =
                    co_await send_binary(connection, timings.realtime_io_limit,
                                         client_frame("reauthenticate", renewed->capability, std::nullopt));
                !sent)
                co_return Exit::retry();
            // Replaced only after the frame was sent; this also moves renew_at forward, without
            // which the branch would be due again at once.
            authorized = std::move(*renewed);
        } else {
            // Messages already queued are handled before the end of the connection is reported,
            // since this exit needs an empty inbox.
            if (connection->inbox.empty()) co_return Exit::retry();
            Message next = std::move(connection->inbox.front());
            connection->inbox.pop_front();
            // Counts every message removed, including those the next line skips, so it must stay
            // ahead of the checks on kind and type.
            connection->taken.publish(connection->taken.current() + 1);
            if (next.kind != Message::Kind::binary) continue;
            Frame frame = read_frame(next.bytes);
            if (frame.type == FrameType::undecodable) co_return Exit::retry();
            if (frame.type == FrameType::resync) co_return Exit::resync();
            if (frame.type != FrameType::events) continue;
            // The back-off starts over only once an events frame arrives. A server that accepts
            // connections but closes them before sending one keeps meeting longer-numbered
            // attempts.
            session.attempt = 0;
            co_await set_live(session.handle, true);
            co_await handle_events(session.handle, frame.events);
        }
    }
}

asio::awaitable<Exit> attempt(Session& session) {
    // The cursor comes before the capability: waiting for the refresh then uses up none of the
    // capability's time, and a failed refresh requests no capability.
    auto cursor = co_await fresh_cursor(session.handle);
    if (!cursor) co_return Exit::of(cursor.error());
    auto authorized = co_await authorize_realtime(session);
    if (!authorized) co_return Exit::of(authorized.error());
    const auto& setup = session.handle.social->core().setup;
    auto url = websocket_base_url(setup.realtime_base ? *setup.realtime_base : setup.api_base);
    std::optional<ws::Target> target;
    if (url) target = ws::target_of(*url);
    // An address that cannot be used will not improve by retrying, so this problem is one that
    // mapped() lets through, finishing realtime.
    if (!target) co_return Exit::of(Problem::not_supported);
    auto tls = ws::tls_context(setup.ca_bundle);
    auto connection = co_await connect(session, std::move(tls), *target);
    if (!connection) co_return Exit::retry();
    // The reader holds the connection until its read ends with the socket.
    asio::co_spawn(connection->socket.get_executor(), read_messages(connection), asio::detached);
    Exit exit = Exit::retry();
    if (const auto sent = co_await send_binary(connection, session.timings.realtime_io_limit,
                                               client_frame("authenticate", authorized->capability, *cursor));
        sent)
        exit = co_await serve(session, connection, *authorized);
    // Reached whether authentication was sent or not; dropping the socket ends the detached
    // reader's read, and with it the reader's hold on the connection.
    connection->drop();
    co_return exit;
}

}  // namespace

asio::awaitable<void> handle_events(const SocialHandle& handle, std::span<const Event> events) {
    // Each event is awaited before the next starts, which keeps the frame's order in the snapshot.
    for (const Event& event : events) co_await handle_event(handle, event);
}

asio::awaitable<void> run_social_realtime(const SocialHandle& handle) {
    const auto& setup = handle.social->core().setup;
    Session session{.handle = handle, .clock = setup.clock, .timings = setup.timings};
    auto keys = setup.jitter_keys ? setup.jitter_keys : std::function<std::string()>(new_uuid_key);
    for (;;) {
        const Exit exit = mapped(co_await attempt(session));
        // Cleared before any wait or return, so the snapshot does not claim to be live during a
        // back-off or after realtime has finished.
        co_await set_live(handle, false);
        if (exit.kind == Exit::Kind::resync) {
            // A resync is a request from the server, not a loss: it waits a fixed time and leaves
            // the attempt count alone. The next attempt fetches a new cursor.
            co_await session.clock->sleep(session.timings.realtime_resync_wait);
        } else if (exit.kind == Exit::Kind::retry) {
            ++session.attempt;
            // The count is raised first, so the first loss after an events frame asks for the
            // delay of attempt 1. The delay's count is then scaled by unit / 1000: a unit count of
            // 1000 leaves it unchanged, and 10 turns 3,000,000,000 ns into 30,000,000 ns.
            const auto delay = reconnect_delay(session.attempt, keys());
            // The unit stretches the whole back-off alike (tests scale it).
            const auto scaled = std::chrono::nanoseconds(static_cast<std::int64_t>(
                static_cast<double>(delay.count()) *
                (static_cast<double>(session.timings.realtime_backoff_unit.count()) / 1000.0)));
            co_await session.clock->sleep(scaled);
        } else if (exit.problem == Problem::age_restricted || exit.problem == Problem::social_restricted) {
            co_await end_session(handle, exit.problem == Problem::age_restricted ? Availability::age_restricted
                                                                                 : Availability::social_restricted);
            co_return;
        } else {
            co_return;
        }
        if (const auto awaited = co_await was_cancelled(); awaited) co_return;
    }
}

}  // namespace vantor::social::realtime
