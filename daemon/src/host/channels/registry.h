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

// The channel events kept for the host's feed, numbered from 1, each written
// only while the pass it came with is current; the oldest go past
// `capacity`.
class EventLog {
public:
    struct Entry {
        std::uint64_t sequence = 0;
        std::string type;
        json::Value payload;
    };
    explicit EventLog(std::size_t capacity = 256) : capacity_(capacity) {}
    // The event's cursor: its number in decimal.
    std::optional<std::string> append(std::string_view type, const json::Value& payload, const GatePass& pass);
    std::vector<Entry> entries() const;

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::uint64_t last_ = 0;
    std::deque<Entry> entries_;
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
