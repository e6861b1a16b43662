/*
 * Carries one game's player events from the platform to the game's connection. `stream` goes
 * through fixed stages: response head, snapshot, purchase backlog, the host's channel events,
 * authorisation, WebSocket, and then `run_live` over `SocketPorts`. Platform data passes through
 * the one `FeedState`, whose output goes to the game as length-prefixed frames under the session's
 * gate pass. A stage that fails ends the stream, and its name is the result. `run_blocking` lets
 * an ordinary thread wait for all this, racing it against a stop.
 */
#include "game/events/stream.h"

#include <openssl/crypto.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <random>

#include "auth/auth.h"
#include "auth/game/player_session.h"
#include "auth/sign_in_config.h"
#include "clock/clock.h"
#include "diagnostics/daemon_events.h"
#include "diagnostics/log.h"
#include "environment/endpoints.h"
#include "game/events/live.h"
#include "host/channels/registry.h"
#include "host/platform_event_wire/platform_event_wire.h"
#include "host/player_events/game_event.h"
#include "host/player_projection/host_events.h"
#include "host/session_gate/delivery.h"
#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"
#include "realtime/websocket.h"
#include "runtime/blocking.h"
#include "runtime/either.h"
#include "runtime/wait_future.h"
#include "text/url.h"

namespace vantor::game::events {

namespace asio = boost::asio;
namespace ws = ::vantor::realtime::socket;
using auth::game::PlayerSession;

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game::events";

// A view, not a copy: `text` must outlive whatever reads the bytes.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

json::DateTime wall_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Rounded down, not towards zero, so the nanoseconds left over stay between 0 and 999,999,999
    // even for a clock set before 1970.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return json::DateTime(
        seconds.count(),
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count()));
}

// A platform answer, zeroed before its memory goes back.
struct Answer {
    std::vector<std::uint8_t> bytes;
    // Declaring the destructor leaves the struct without a move constructor, so handing an
    // `Answer` on copies the bytes, and each copy is wiped by its own destructor.
    ~Answer() { auth::game::wipe_answer(bytes); }
};

// The body of a checked GET under the session's identity headers. None stands for any failure, so
// the caller's stage name is all that tells which request it was.
asio::awaitable<std::optional<Answer>> fetch(const PlayerSession& session, std::string path) {
    auth::game::SessionRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.headers = auth::game::identity_headers(session);
    auto answer = co_await auth::game::send_checked(session, std::move(request));
    if (!answer.body) co_return std::nullopt;
    co_return Answer{std::move(*answer.body)};
}

std::string serialised(const json::Value& value) { return json::to_text(value); }

std::string ca_bundle() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (auto endpoints = environment::override_endpoints()) return endpoints->ca_bundle;
#endif
    return {};
}

std::vector<std::uint8_t> authenticate_frame(const json::SecretText& capability, std::string_view cursor,
                                             const std::vector<std::string>& topics) {
    platform::v1::RealtimeClientFrame frame;
    frame.set_type("authenticate");
    frame.set_capability(std::string(capability.view()));
    frame.set_cursor(std::string(cursor));
    for (const auto& topic : topics) frame.mutable_topics()->add_types(topic);
    auto bytes = realtime::encode_client_frame(frame);
    // The message's own copy of the capability is cleared before the frame is freed. The encoded
    // bytes still hold it and belong to the caller.
    std::string* held = frame.mutable_capability();
    OPENSSL_cleanse(held->data(), held->size());
    return bytes;
}

// Held purchase outcomes are logged and reported before any frame goes out.
void report_held(const event_feed::FeedOutput& output) {
    for (const auto& held : output.held_outcomes) {
        diagnostics::warn(
            kTarget, "purchase_outcome_held",
            {diagnostics::field("kind", std::string_view(held.event_type)),
             diagnostics::field("request_id", std::string_view(held.request_id)),
             diagnostics::field("version", held.version), diagnostics::field("field", std::string_view(held.field)),
             diagnostics::field("value", std::string_view(held.value))});
        diagnostics::record_unknown_purchase_value(held.event_type, held.field, held.value);
    }
}

// The frames from `first` on, each under the gate, waiting on the game as
// long as the connection's deadline allows.
template <typename Frames>
bool write_frames(const transport::Connection& connection, const host::GatePass& pass, const Frames& frames,
                  std::size_t first) {
    // Stops at the first frame that cannot be converted or written, so the game never gets a later
    // frame after a gap. The writes may wait on the game, which is why this must not run on the
    // run time's thread.
    for (std::size_t i = first; i < frames.size(); ++i) {
        auto event = player_events::frame_to_game_event(frames[i]);
        if (!event) return false;
        const auto prefixed = length_prefixed(*event);
        auto written = host::session_gate::pass_is_current(pass, connection, prefixed);
        if (!written || !*written) return false;
    }
    return true;
}

// What of one prefixed frame the socket took under the gate without waiting;
// none when the gate was closed or the write failed.
std::optional<std::size_t> write_frame_now(const transport::Connection& connection, const host::GatePass& pass,
                                           std::span<const std::uint8_t> bytes) {
    // Set only after the loop, so a write error, which returns early, and a closed gate, which
    // leaves the lambda unrun, both come back as none. A socket that is full at once gives 0
    // instead.
    std::optional<std::size_t> taken;
    host::SessionGate::deliver(pass, [&] {
        std::size_t at = 0;
        while (at < bytes.size()) {
            auto written = transport::write_now(connection, bytes.subspan(at));
            if (!written) return;
            // Zero means the socket is full for now. The count so far is kept so that the caller
            // can send the rest from there.
            if (*written == 0) break;
            at += *written;
        }
        taken = at;
    });
    return taken;
}

// Frames go out on the run time while the game's socket takes them at once;
// from the first one it cannot take, the rest waits on the blocking pool, so
// that the run time's one thread never waits on a game.
asio::awaitable<bool> write_output(const transport::Connection& connection, const host::GatePass& pass,
                                   const event_feed::FeedOutput& output) {
    report_held(output);
    for (std::size_t i = 0; i < output.frames.size(); ++i) {
        auto event = player_events::frame_to_game_event(output.frames[i]);
        if (!event) co_return false;
        auto prefixed = length_prefixed(*event);
        const auto taken = write_frame_now(connection, pass, prefixed);
        if (!taken) co_return false;
        if (*taken == prefixed.size()) continue;
        // The tail of frame `i` has to go out before frame `i + 1`, or the game would read the
        // next length inside an event. If frame 1 of 3 has 800 bytes and the socket took 300, the
        // pool writes bytes 300 to 799 and then frame 2. The captured references need this
        // coroutine and its arguments to outlive the blocking call.
        co_return co_await runtime::run_blocking([&connection, &pass, &output, &prefixed, i, at = *taken] {
            auto written = host::session_gate::pass_is_current(pass, connection,
                                                               std::span<const std::uint8_t>(prefixed).subspan(at));
            return written && *written && write_frames(connection, pass, output.frames, i + 1);
        });
    }
    co_return true;
}

// The host's channel events for a stream that asked for them: those after
// its cursor first, then each new one as it comes. The feed's listener runs
// on the thread that appended; it only wakes the stream on the run time.
class HostEvents {
public:
    HostEvents(std::shared_ptr<host::channels::EventLog> log, std::string_view after,
               const asio::any_io_executor& executor)
        : log_(std::move(log)), woken_(std::make_shared<runtime::Watch<std::uint64_t>>(0)), wake_(woken_->subscribe()) {
        if (!log_) return;
        // A cursor the log does not know starts from sequence 0 instead of failing.
        last_ = log_->sequence_of(after).value_or(0);
        // The lambda owns a share of `woken_`, so a wake already posted can still run after this
        // object is gone. Posting keeps the publish on the run time; the number itself means
        // nothing, only that it changed. An event appended before the listener is in place is not
        // lost, as `pending` reads the log from `last_`.
        listening_ = log_->listen(
            [executor, woken = woken_] { asio::post(executor, [woken] { woken->publish(woken->current() + 1); }); });
    }
    HostEvents(const HostEvents&) = delete;
    HostEvents& operator=(const HostEvents&) = delete;
    ~HostEvents() {
        // The listener's number is given back here once, which is why the class cannot be copied.
        if (log_) log_->unlisten(listening_);
    }

    runtime::Watch<std::uint64_t>::Receiver subscribe() const { return woken_->subscribe(); }

    // The events not yet written, as frames of the host's epoch; none when
    // one of them does not make a frame.
    std::optional<event_feed::FeedOutput> pending(std::string_view player_id) {
        event_feed::FeedOutput output;
        if (!log_) return output;
        // Marked first: an event appended from here on wakes the stream again.
        wake_.borrow_and_update();
        const auto entries = log_->entries_after(last_);
        auto frames = player_projection::host_event_frames(player_id, log_->epoch(), entries);
        if (!frames) return std::nullopt;
        // Moves on only when all entries made frames, and before they are written. A failed write
        // ends the stream, so nothing here goes back to repeat them.
        if (!entries.empty()) last_ = entries.back().sequence;
        output.frames = std::move(*frames);
        return output;
    }

private:
    std::shared_ptr<host::channels::EventLog> log_;
    std::shared_ptr<runtime::Watch<std::uint64_t>> woken_;
    runtime::Watch<std::uint64_t>::Receiver wake_;
    std::uint64_t listening_ = 0;
    std::uint64_t last_ = 0;
};

// The live states over the platform's WebSocket.
class SocketPorts final : public LivePorts {
public:
    SocketPorts(const PlayerSession& session, std::string_view game_id, std::shared_ptr<ws::Connection> connection,
                const transport::Connection& game, const host::GatePass& pass, event_feed::FeedState& feed,
                HostEvents& host_events, std::function<void()> ready)
        : session_(session),
          game_id_(game_id),
          connection_(std::move(connection)),
          game_(game),
          pass_(pass),
          feed_(feed),
          host_events_(host_events),
          wake_(connection_->wake.subscribe()),
          host_wake_(host_events.subscribe()),
          ready_(std::move(ready)) {}

    Clock::time_point now() override { return Clock::now(); }
    // The end of the connection counts as a message, so that the loop wakes up and `take` can
    // report it.
    bool message_waiting() override {
        return !connection_->inbox.empty() || connection_->ended || connection_->dropped;
    }
    asio::awaitable<void> wait(Clock::time_point until) override {
        // The wake is marked as seen before the inbox is checked. A message that comes after the
        // check then counts as a change and ends the wait below; in the other order it could lie
        // there until the deadline.
        wake_.borrow_and_update();
        if (message_waiting()) co_return;
        // Not marked as seen here: `host_events` does that when it reads the log. An event that
        // came since then makes the loop go round at once.
        if (host_wake_.has_changed()) co_return;
        asio::steady_timer timer(co_await asio::this_coro::executor);
        timer.expires_at(until);
        co_await runtime::either(wake_.changed(), host_wake_.changed(), timer.async_wait(asio::use_awaitable));
    }
    asio::awaitable<std::optional<std::string_view>> host_events() override {
        // Marked before the log is read, so an event appended during the read or the write below
        // brings the loop back for it.
        host_wake_.borrow_and_update();
        auto output = host_events_.pending(session_.gate.owner());
        if (!output) co_return std::string_view("event_scope");
        if (output->frames.empty()) co_return std::nullopt;
        const bool written = co_await write_output(game_, pass_, *output);
        if (!written) co_return std::string_view("game_write");
        co_return std::nullopt;
    }
    Incoming take() override {
        // Messages that arrived before the connection ended are handed out first. Only an empty
        // inbox gives the end, or an error when the stream was not finished in order.
        if (connection_->inbox.empty())
            return Incoming{connection_->end_of_stream ? Incoming::Kind::end : Incoming::Kind::error};
        ws::Message next = std::move(connection_->inbox.front());
        connection_->inbox.pop_front();
        connection_->taken.publish(connection_->taken.current() + 1);
        using K = ws::Message::Kind;
        const Incoming::Kind kind = next.kind == K::binary ? Incoming::Kind::binary
                                    : next.kind == K::text ? Incoming::Kind::text
                                    : next.kind == K::ping ? Incoming::Kind::ping
                                    : next.kind == K::pong ? Incoming::Kind::pong
                                                           : Incoming::Kind::close;
        return Incoming{kind, std::move(next.bytes)};
    }
    asio::awaitable<Sent> send_binary(std::vector<std::uint8_t> bytes, std::chrono::nanoseconds limit) override {
        // The socket call returns only success or not; this flag tells a missed deadline from a
        // failure, and `run_live` names different stages for the two.
        bool timed_out = false;
        const bool sent = co_await ws::send_binary(connection_, limit, std::move(bytes), &timed_out);
        co_return sent ? Sent::ok : timed_out ? Sent::timed_out : Sent::failed;
    }
    asio::awaitable<Sent> ping(std::chrono::nanoseconds limit) override {
        bool timed_out = false;
        const bool sent = co_await ws::send_ping(connection_, limit, kPingPayload, &timed_out);
        co_return sent ? Sent::ok : timed_out ? Sent::timed_out : Sent::failed;
    }
    // Beast writes the answer to a ping inside the read that met it.
    asio::awaitable<Sent> flush(std::chrono::nanoseconds) override {
        // Nothing is left to send, so the limit goes unused and only a dropped connection counts
        // as a failure.
        co_return connection_->dropped ? Sent::failed : Sent::ok;
    }
    asio::awaitable<std::optional<Grant>> authorize() override {
        co_return co_await authorize_realtime(session_, game_id_);
    }
    asio::awaitable<std::expected<Delivered, std::string_view>> deliver(
        std::span<const std::uint8_t> message) override {
        // The message goes from wire form to JSON, through the feed, and out to the game. The feed
        // has already taken it in when the write happens, so a failed write cannot be retried from
        // here and ends the stream.
        auto converted = platform_event_wire::realtime_frame_to_json(message);
        if (!converted) co_return std::unexpected(std::string_view("event_wire"));
        auto output = event_feed::apply_realtime_frame(feed_, serialised(*converted), clock::unix_millis());
        if (!output) co_return std::unexpected(std::string_view("event_scope"));
        if (!co_await write_output(game_, pass_, *output)) co_return std::unexpected(std::string_view("game_write"));
        co_return Delivered{.frames = !output->frames.empty(), .resync = output->resync_required};
    }
    asio::awaitable<std::optional<std::string_view>> heartbeat() override {
        auto output = event_feed::heartbeat(feed_, clock::unix_millis());
        if (!output) co_return std::string_view("event_scope");
        if (!co_await write_output(game_, pass_, *output)) co_return std::string_view("game_write");
        co_return std::nullopt;
    }
    void became_ready() override {
        diagnostics::info(kTarget, "player_events_ready", {diagnostics::field("game", game_id_)});
        if (ready_) ready_();
    }
    std::size_t choose(std::size_t count) override {
        // `count` must be at least 1, as `count - 1` would wrap at 0; `run_live` asks only with
        // two or more. The even draw keeps a steady flow of messages from holding off the ping or
        // the renewal for good.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }

private:
    const PlayerSession& session_;
    std::string_view game_id_;
    std::shared_ptr<ws::Connection> connection_;
    const transport::Connection& game_;
    const host::GatePass& pass_;
    event_feed::FeedState& feed_;
    HostEvents& host_events_;
    runtime::Watch<std::uint64_t>::Receiver wake_;
    runtime::Watch<std::uint64_t>::Receiver host_wake_;
    std::function<void()> ready_;
    std::mt19937 random_{std::random_device{}()};
};

// Drops the connection on every way out of `stream`, also when the coroutine is destroyed while
// suspended. It must not be copied, since the end of the copy would drop the connection while the
// original is in use.
struct Dropped {
    std::shared_ptr<ws::Connection> connection;
    ~Dropped() {
        if (connection) connection->drop();
    }
};

// Runs the stages in order on one coroutine and returns the name of the one that ended it. The
// names are string literals, so the view stays valid after the coroutine is gone. The feed, the
// gate pass and the host's events live in this frame, and `SocketPorts` only refers to them.
asio::awaitable<std::string_view> stream(const PlayerSession& session, const transport::Connection& connection,
                                         const std::string& game_id, Handles handles, const Deadlines& deadlines) {
    // One pass serves the whole stream: the writes to the game below go out under it, so once the
    // gate closes they fail and the stream ends.
    const auto pass = session.gate.enter();
    if (!pass) co_return std::string_view("login");
    auto built = event_feed::new_feed_state(session.gate.owner(), game_id, new_runtime_epoch());
    if (!built) co_return std::string_view("scope");
    event_feed::FeedState feed = std::move(*built);
    const auto topic_list = topics(handles.party != nullptr, handles.consent != nullptr, handles.messaging);
    if (handles.party) feed = event_feed::with_party(std::move(feed), handles.party);
    if (handles.consent) feed = event_feed::with_consent(std::move(feed), handles.consent);
    feed.set_messaging_interest(handles.messaging);
    HostEvents host_events(std::move(handles.channel_events), handles.after, session.executor);

    // Goes out before the first platform request. From here on the status is already 200, so the
    // game learns of a later failure only by the connection closing. The write may wait on the
    // game, hence the blocking pool.
    const bool head = co_await runtime::run_blocking([&] {
        auto written = host::session_gate::pass_is_current(*pass, connection, bytes_of(kResponseHead));
        return written && *written;
    });
    if (!head) co_return std::string_view("game_write");

    // The snapshot.
    auto snapshot = co_await fetch(session, "/v1/games/" + game_id + "/player-state");
    if (!snapshot) co_return std::string_view("snapshot_http");
    auto snapshot_json = platform_event_wire::snapshot_to_json(snapshot->bytes);
    if (!snapshot_json) co_return std::string_view("snapshot_wire");
    auto output = event_feed::apply_snapshot(feed, serialised(*snapshot_json), clock::unix_millis());
    // Wipes the raw answer as soon as the feed has its content, instead of keeping it through the
    // writes and the live states.
    snapshot.reset();
    if (!output) co_return std::string_view("snapshot_scope");
    if (!co_await write_output(connection, *pass, *output)) co_return std::string_view("game_write");

    // The purchase backlog, until the feed has caught up.
    while (!output->ready) {
        // A copy, because `output` is replaced below while this cursor is still the one the page
        // was asked with. It is left out of the first request when the snapshot gave none. Each
        // page reaches the game before the next is fetched, and the loop does not run if the
        // snapshot already left the feed ready.
        const std::string cursor = output->purchase_cursor;
        std::vector<std::pair<std::string, std::string>> pairs{{"state", "unacknowledged"}, {"limit", "1"}};
        if (!cursor.empty()) pairs.emplace_back("cursor", cursor);
        auto page = co_await fetch(
            session, "/v1/games/" + game_id + "/economy/purchase-requests?" + text::serialize_urlencoded(pairs));
        if (!page) co_return std::string_view("purchase_http");
        auto page_json = platform_event_wire::recovery_page_to_json(page->bytes);
        if (!page_json) co_return std::string_view("purchase_wire");
        auto next = event_feed::apply_purchase_page(feed, cursor, serialised(*page_json), clock::unix_millis());
        page.reset();
        if (!next) co_return std::string_view("purchase_scope");
        output = std::move(next);
        if (!co_await write_output(connection, *pass, *output)) co_return std::string_view("game_write");
    }

    // The host's channel events so far, once the game has its snapshot.
    auto so_far = host_events.pending(session.gate.owner());
    if (!so_far) co_return std::string_view("event_scope");
    const bool caught_up = co_await write_output(connection, *pass, *so_far);
    if (!caught_up) co_return std::string_view("game_write");

    // Asked for only after the backlog, so that a long catch-up does not use up the capability's
    // lifetime.
    auto grant = co_await authorize_realtime(session, game_id);
    if (!grant) co_return std::string_view("authorize");
    // Counted from the grant, not from the connection: with 30 s until renewal and 12 s spent
    // connecting, the first renewal is due 18 s after the connection stands.
    const auto renew_at = Clock::now() + grant->renew_in;

    std::optional<std::string> url;
    if (session.account) url = websocket_url(session.account->config().api_origin);
    std::optional<ws::Target> target;
    if (url) target = ws::target_of(*url);
    if (!target) co_return std::string_view("endpoint");

    auto connected = co_await ws::connect(ws::tls_context(ca_bundle()), *target, deadlines.connect, kSubprotocol);
    if (!connected) co_return connected.error() == ws::ConnectFailure::timed_out ? "connect_timeout" : "connect";
    Dropped dropped{connected->connection};
    // Checked before the authenticate frame, so the capability is not sent to a server that did
    // not agree to the subprotocol.
    if (connected->subprotocol != kSubprotocol) co_return std::string_view("subprotocol");
    // The reader runs beside this coroutine and fills the inbox that `SocketPorts` empties.
    // Nothing waits for it, so `dropped` has to exist before it starts.
    asio::co_spawn(dropped.connection->socket.get_executor(), ws::read_messages(dropped.connection), asio::detached);

    bool timed_out = false;
    const bool sent =
        co_await ws::send_binary(dropped.connection, deadlines.send,
                                 authenticate_frame(grant->capability, output->cursor, topic_list), &timed_out);
    // The capability is not needed once sent, and the live states may last for hours; a renewal
    // fetches its own.
    grant.reset();
    if (!sent) co_return timed_out ? "authenticate_timeout" : "authenticate";

    SocketPorts ports(session, game_id, dropped.connection, connection, *pass, feed, host_events,
                      std::move(handles.ready));
    co_return co_await run_live(ports, deadlines, renew_at);
}

asio::awaitable<void> until_raised(std::shared_ptr<runtime::Watch<bool>> stop) {
    auto seen = stop->subscribe();
    // The value is looked at before waiting, so a stop raised before this subscribed is not
    // missed.
    while (!seen.borrow_and_update()) {
        if (!co_await seen.changed()) co_return;
    }
}

asio::awaitable<std::optional<std::string>> raced(const PlayerSession& session, transport::Connection connection,
                                                  std::string game_id, Handles handles,
                                                  std::shared_ptr<runtime::Watch<bool>> stop) {
    auto result = co_await runtime::either(
        run_player_events(session, std::move(connection), std::move(game_id), std::move(handles), stream_deadlines()),
        until_raised(std::move(stop)));
    // Index 0 is the stream. Any other means the stop came first, and none keeps that apart from a
    // stage name.
    if (result.index() != 0) co_return std::nullopt;
    co_return std::string(std::get<0>(result));
}

}  // namespace

asio::awaitable<std::optional<Grant>> authorize_realtime(const PlayerSession& session, std::string_view game_id) {
    platform::v1::RealtimeAuthorizeRequest body;
    body.set_game_id(std::string(game_id));
    auth::game::SessionRequest request;
    request.method = "POST";
    request.path = "/v1/realtime:authorize";
    request.headers = auth::game::identity_headers(session);
    request.body = proto::encode_realtime_authorize_request(body);
    auto answer = co_await auth::game::send_checked(session, std::move(request));
    if (!answer.body) co_return std::nullopt;
    Answer held{std::move(*answer.body)};
    // The expiry is a wall-clock time, so it is compared with one, but the result is a duration
    // that callers add to the steady clock. A later change of the system time does not move the
    // renewal. `held` is wiped after the grant has its own copy.
    co_return read_authorization(held.bytes, wall_now());
}

// The waiting form of `write_output`: it blocks the calling thread while the game's socket is
// full, so it is not for the run time's thread.
bool write_feed_output(const transport::Connection& connection, const host::GatePass& pass,
                       const event_feed::FeedOutput& output) {
    report_held(output);
    return write_frames(connection, pass, output.frames, 0);
}

// Takes the connection and the game id by value so that they live in this coroutine's frame, as
// `stream` keeps only references to them.
asio::awaitable<std::string_view> run_player_events(const PlayerSession& session, transport::Connection connection,
                                                    std::string game_id, Handles handles, Deadlines deadlines) {
    co_return co_await stream(session, connection, game_id, std::move(handles), deadlines);
}

// Blocks until the stream ends, so it must not be called on the executor's own thread, which has
// to run the stream. The coroutine gets its own connection and game id but uses `session` by
// reference.
std::optional<std::string> run_blocking(const PlayerSession& session, const transport::Connection& connection,
                                        std::string game_id, Handles handles, std::stop_token stop) {
    auto raised = std::make_shared<runtime::Watch<bool>>(false);
    // A stop may be requested on any thread, and a token already stopped runs this at once, inside
    // the constructor. The flag is therefore raised through the executor, and the posted handler
    // holds its own share of it.
    std::stop_callback on_stop(stop, [&] { asio::post(session.executor, [raised] { raised->publish(true); }); });
    auto future = asio::co_spawn(
        session.executor, raced(session, connection, std::move(game_id), std::move(handles), raised), asio::use_future);
    if (!runtime::wait_unless_stopped(future, session.executor)) return std::nullopt;
    return future.get();
}

}  // namespace vantor::game::events
