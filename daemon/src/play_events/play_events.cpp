/*
 * Reports a game's launch, its heartbeats and its final play time as JSON POSTs to that game's
 * activity address. `run_play_tracker` comes first: it stamps the start and makes the launch event
 * id that later heartbeats and the session event refer to. Each body is built on the calling
 * thread from the tracker's clock, then handed to the tracker's executor, where a detached
 * coroutine leases a token and sends it. No outcome comes back to the caller, so an event that
 * fails to send is dropped.
 */
#include "play_events/play_events.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <optional>
#include <utility>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "http/http_client.h"
#include "json/codec.h"
#include "json/date_time.h"
#include "json/secret_text.h"
#include "provider/idempotency_key.h"
#include "provider/provider.h"

namespace vantor::play_events {

namespace asio = boost::asio;

namespace {

// Set on each request, so an event sent a second time after a 401 gets the full limit again.
constexpr std::chrono::seconds kPostTimeLimit{10};
// The answer is read only so that its connection can be used again.
constexpr std::size_t kAnswerLimit = 16384;

// The fields in ascending byte order of their keys: the writer keeps the
// table's order.
struct EventRecord {
    // Set for a session event only.
    std::optional<std::uint64_t> duration_seconds;
    std::string event_id;
    std::string kind;
    // Absent on the launch event itself, whose `event_id` is the id the others put here.
    std::optional<std::string> launch_event_id;
    std::string occurred_at;
    std::optional<std::string> platform;
};

const json::RecordSpec& json_record(json::Tag<EventRecord>) {
    using json::field;
    constexpr auto kOptional = json::Presence::optional;
    // An absent optional leaves its key out of the object instead of writing a null.
    constexpr auto kOmitted = json::Write::omit_when_absent;
    static const auto spec =
        json::record<EventRecord>("EventRecord", json::UnknownKeys::refuse,
                                  {field<&EventRecord::duration_seconds>("durationSeconds", kOptional, kOmitted),
                                   field<&EventRecord::event_id>("eventId"), field<&EventRecord::kind>("kind"),
                                   field<&EventRecord::launch_event_id>("launchEventId", kOptional, kOmitted),
                                   field<&EventRecord::occurred_at>("occurredAt"),
                                   field<&EventRecord::platform>("platform", kOptional, kOmitted)});
    return spec;
}

std::string_view kind_name(EventKind kind) {
    switch (kind) {
    case EventKind::launch: return "launch";
    case EventKind::play_heartbeat: return "play_heartbeat";
    case EventKind::play_session: return "play_session";
    }
    return "launch";
}

class SystemPlayClock final : public PlayClock {
public:
    // Intervals and play time are measured on this steady clock, so setting the system time does
    // not stretch or shorten them; the wall clock only fills `occurredAt`.
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
};

// One POST of the body; its status, or none without an answer.
asio::awaitable<std::optional<std::uint16_t>> post_once(const auth::SignInConfig& config, const std::string& address,
                                                        const std::string& body, const json::SecretText* token) {
    http::RequestBuilder builder("POST", address);
    builder.timeout(kPostTimeLimit)
        .header("Content-Type", "application/json")
        .body({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    // A null token sends the request without an Authorization header.
    if (token) {
        json::SecretText bearer;
        // 7 is the length of "Bearer " with its space: a 40-character token asks for 47.
        std::string& value = bearer.buffer_for_writing(7 + token->size());
        value.append("Bearer ").append(token->view());
        builder.header("Authorization", bearer.view());
    }
    auto request = builder.build();
    // A request that cannot be built, a missing client and a failed send all end as no status,
    // which `post_activity` does not retry.
    if (!request || !config.client) co_return std::nullopt;
    auto answer = co_await config.client->send(*request);
    if (!answer) co_return std::nullopt;
    (void)co_await provider::read_body(*answer, kAnswerLimit);
    // The status counts even when reading the body failed, as that result is discarded.
    co_return answer->status();
}

// The sending task: with the token of the launch's session when it still
// stands; a heartbeat goes only with one. Other events refused with a 401
// go once more without it.
asio::awaitable<void> post_activity(std::shared_ptr<auth::AuthService> account, std::uint64_t generation,
                                    std::string address, std::string body, bool heartbeat) {
    std::optional<json::SecretText> token;
    // Without a lease for this generation the token stays empty: launch and session events then go
    // without one, and a heartbeat is dropped on the next line.
    if (auto lease = co_await account->lease(generation)) token = std::move(lease->account_token);
    if (!token && heartbeat) co_return;
    // The reference stays valid across the awaits because the coroutine holds its own share of
    // `account`.
    const auto& config = account->config();
    // Noted now because the token is reset before the retry is decided.
    const bool with_token = token.has_value();
    auto status = co_await post_once(config, address, body, token ? &*token : nullptr);
    token.reset();
    // An empty status never equals 401. The second try reuses the same body, so its event id is
    // unchanged, and its outcome is ignored.
    if (with_token && !heartbeat && status == 401) co_await post_once(config, address, body, nullptr);
}

}  // namespace

std::shared_ptr<PlayClock> system_play_clock() {
    static const auto clock = std::make_shared<SystemPlayClock>();
    return clock;
}

std::string new_event_id() { return "dsk_" + new_idempotency_key(); }

std::string event_body(const PlayEvent& event, std::string_view event_id, std::string_view launch_event_id,
                       std::chrono::system_clock::time_point occurred_at) {
    // Rounds down to whole milliseconds: 1500.7 ms after the epoch becomes 1500.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(occurred_at).time_since_epoch().count();
    EventRecord record;
    record.event_id = event_id;
    record.kind = kind_name(event.kind);
    record.occurred_at = json::DateTime::from_unix_millis(millis).to_rfc3339_millis();
    switch (event.kind) {
    // The passed `launch_event_id` is not used for a launch.
    case EventKind::launch: record.platform = "windows"; break;
    case EventKind::play_heartbeat: record.launch_event_id = std::string(launch_event_id); break;
    case EventKind::play_session:
        record.launch_event_id = std::string(launch_event_id);
        record.duration_seconds = event.duration_seconds;
        break;
    }
    return json::to_json(record);
}

PlayTracker run_play_tracker(asio::any_io_executor executor, std::shared_ptr<auth::AuthService> account,
                             std::uint64_t generation, std::string game_id, std::shared_ptr<PlayClock> clock) {
    PlayTracker tracker;
    tracker.executor_ = std::move(executor);
    tracker.generation_ = generation;
    // Read before `account` is moved from on the next line.
    if (account) tracker.base_ = account->config().api_origin;
    tracker.account_ = std::move(account);
    tracker.game_id_ = std::move(game_id);
    tracker.clock_ = clock ? std::move(clock) : system_play_clock();
    tracker.started_ = tracker.clock_->now();
    // The first heartbeat is due one full interval after the start, since the launch event already
    // marks the start itself.
    tracker.next_heartbeat_ = tracker.started_ + tracker.interval_;
    tracker.launch_event_id_ = new_event_id();
    // Sent last, because `send_play_event` reads the account, executor, clock and address parts
    // from the tracker.
    send_play_event(tracker, tracker.launch_event_id_, PlayEvent{EventKind::launch});
    return tracker;
}

void send_heartbeat_event(PlayTracker& tracker) {
    if (!tracker.clock_) return;
    const auto now = tracker.clock_->now();
    // An early call does nothing. A late one sends a single heartbeat and moves the due time past
    // now in whole intervals, keeping the original rhythm: with a 60 s interval, due at 60 and
    // called at 190, the next is due at 240. The interval must be above zero for that loop to end.
    if (now < tracker.next_heartbeat_) return;
    while (tracker.next_heartbeat_ <= now) tracker.next_heartbeat_ += tracker.interval_;
    send_play_event(tracker, new_event_id(), PlayEvent{EventKind::play_heartbeat});
}

std::chrono::steady_clock::duration until_heartbeat(const PlayTracker& tracker) {
    if (!tracker.clock_) return tracker.interval_;
    // An overdue heartbeat gives zero, not a negative wait.
    return std::clamp(tracker.next_heartbeat_ - tracker.clock_->now(), std::chrono::steady_clock::duration::zero(),
                      tracker.interval_);
}

void send_session_event(PlayTracker&& tracker) {
    // The local takes the tracker's state over and releases it on return; the posted task keeps
    // its own shares.
    PlayTracker ended = std::move(tracker);
    if (!ended.clock_) return;
    // Whole seconds, rounded down: 61.8 s counts as 61, while 0.9 s counts as 0 and sends no
    // event.
    const auto played = std::chrono::floor<std::chrono::seconds>(ended.clock_->now() - ended.started_).count();
    if (played <= 0) return;
    // The cast is sound because `played` is above zero here; longer sessions are capped, not
    // dropped.
    const auto seconds = std::min(static_cast<std::uint64_t>(played), kMaxDurationSeconds);
    send_play_event(ended, new_event_id(), PlayEvent{EventKind::play_session, seconds});
}

void send_play_event(const PlayTracker& tracker, std::string event_id, const PlayEvent& event) {
    // A tracker lacking its clock, account or executor drops the event silently.
    if (!tracker.clock_ || !tracker.account_ || !tracker.executor_) return;
    // Built before posting, so `occurredAt` is the time of this call and not of the later send.
    auto body = event_body(event, event_id, tracker.launch_event_id_, tracker.clock_->wall_now());
    auto address = tracker.base_ + "/v1/store/games/" + tracker.game_id_ + "/activity";
    const bool heartbeat = event.kind == EventKind::play_heartbeat;
    // The caller is no thread of the run time: the task is made and started there.
    asio::post(tracker.executor_, [executor = tracker.executor_, account = tracker.account_,
                                   generation = tracker.generation_, address = std::move(address),
                                   body = std::move(body), heartbeat]() mutable {
        // The handler runs once, so its captures can be moved into the coroutine, which then owns
        // all it needs and does not depend on the tracker.
        asio::co_spawn(executor,
                       post_activity(std::move(account), generation, std::move(address), std::move(body), heartbeat),
                       asio::detached);
    });
}

}  // namespace vantor::play_events
