#pragma once

// The world channels a game has open under the player's current world
// admission: handles that are never reused, at most 64 open, each with a
// lease that dies when it is closed or the admission ends or is replaced,
// and the "channel.snapshot" and "channel.closed" events that go with it.
// Lock order: the registry's, then the gate's, then a lease's.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/channels/checks.h"
#include "host/records.h"
#include "host/session_gate.h"
#include "json/value.h"

namespace vantor::host::channels {

inline constexpr std::size_t kMaxOpenChannels = 64;

// The host's event feed: the event's cursor, or none when it was refused
// (a closed gate or a stale pass among the reasons).
using EventSink =
    std::function<std::optional<std::string>(std::string_view type, const json::Value& payload, const GatePass& pass)>;

// What an operation is admitted under: the world session, the session pass
// and, for an open handle, the handle, its key and its lease.
struct ChannelAdmission {
    Admission admission;
    GatePass pass;
    std::string handle_id;  // empty for an open
    std::string channel_key;
    std::shared_ptr<ChannelLease> lease;

    // The gate open and at the pass's generation, and the lease (when there
    // is one) still open; it changes nothing.
    bool is_current() const;
};

// The host's event feed of channel events: numbered from 1 under the
// host's own runtime epoch, each kept only while the pass it came with is
// current, the oldest gone past `capacity`. The game's event stream reads
// what follows its cursor and is told of each new one.
class EventLog {
public:
    struct Entry {
        std::uint64_t sequence = 0;
        std::string type;
        json::Value payload;
        std::int64_t occurred_at_unix_msec = 0;
    };
    explicit EventLog(std::size_t capacity = 256) : capacity_(capacity) {}
    EventLog(std::string epoch, std::size_t capacity) : capacity_(capacity), epoch_(std::move(epoch)) {}
    // The event's cursor: the epoch, '_' and its number (the number alone
    // without an epoch).
    std::optional<std::string> append(std::string_view type, const json::Value& payload, const GatePass& pass);
    std::vector<Entry> entries() const;
    std::vector<Entry> entries_after(std::uint64_t sequence) const;
    const std::string& epoch() const { return epoch_; }
    // The number one of this feed's cursors names; none for any other text.
    std::optional<std::uint64_t> sequence_of(std::string_view cursor) const;
    // Called after each append, outside the lock, until taken back by its id.
    std::uint64_t listen(std::function<void()> listener);
    void unlisten(std::uint64_t id);

private:
    std::size_t capacity_;
    std::string epoch_;
    mutable std::mutex mutex_;
    std::uint64_t last_ = 0;
    std::deque<Entry> entries_;
    std::uint64_t listener_id_ = 0;
    std::function<void()> listener_;
};

class ChannelsState {
public:
    ChannelsState(SessionGate gate, EventSink events);

    // The world admission known anew (none: it ended). A different one
    // closes every open channel with its event.
    void sync_admission(const std::optional<Admission>& admission);

    // 429 when 64 are open; reserves nothing.
    std::expected<void, HostProblem> open_slot();
    // The current admission for a channel being opened; 409 without one.
    std::expected<ChannelAdmission, HostProblem> begin_open();
    // Records the channel opened under `admitted` with the platform's state
    // and announces it; the answer object of open_world_channel.
    std::expected<json::Value, HostProblem> register_open(const ChannelAdmission& admitted,
                                                          std::string_view channel_key, const State& state);
    // An unknown handle is no error and has no event.
    std::expected<void, HostProblem> close_handle(std::string_view handle_id);
    // An open handle's admission; 409 for any other.
    std::expected<ChannelAdmission, HostProblem> admit(std::string_view handle_id);
    // The pass of an open: it goes stale when the admission changes.
    std::optional<GatePass> admit_current();

    std::size_t open_count();
    // Waits up to `timeout` until `done` holds; notified on each open and
    // each admission change.
    bool wait_for(std::chrono::milliseconds timeout, const std::function<bool(std::size_t open)>& done);
    // For the exhausted counter's case.
    void set_handle_counter(std::uint64_t value);

private:
    struct OpenChannel {
        std::string handle_id;
        std::string channel_key;
        Admission admission;
        State state;
        std::uint64_t snapshot_revision = 0;
        GatePass pass;
        std::shared_ptr<ChannelLease> lease;
    };
    // The lock, or none when a holder left it by an exception.
    std::optional<std::unique_lock<std::mutex>> lock();
    void append_closed(const OpenChannel& channel, std::string_view reason);

    SessionGate gate_;
    EventSink events_;
    std::mutex mutex_;
    bool poisoned_ = false;
    std::optional<Admission> admission_;
    std::shared_ptr<ChannelLease> admission_lease_ = std::make_shared<ChannelLease>();
    std::uint64_t handle_counter_ = 0;
    std::map<std::string, OpenChannel, std::less<>> open_channels_;
    std::condition_variable changed_;
};

}  // namespace vantor::host::channels
