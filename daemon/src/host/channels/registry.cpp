/*
 * Keeps a bounded, numbered event log and the set of channels open under the current world
 * admission. An open takes its admission from begin_open and ends in register_open; later work on
 * a handle starts with admit, and sync_admission closes the open channels when the admission
 * changes. The mutex of ChannelsState is not held between those calls, so register_open checks
 * limit and admission again. The event sink is called with that mutex held and must not call back
 * into ChannelsState.
 */
#include "host/channels/registry.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "host/poison_on_unwind.h"
#include "host/session_gate/delivery.h"

namespace vantor::host::channels {

namespace {

json::Value closed_payload(std::string_view handle_id, std::string_view reason) {
    return json::Value(
        json::Object{{"handleId", json::Value(std::string(handle_id))}, {"reason", json::Value(std::string(reason))}});
}

}  // namespace

std::optional<std::string> EventLog::append(std::string_view type, const json::Value& payload, const GatePass& pass) {
    std::optional<std::string> cursor;
    std::function<void()> listener;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // If deliver does not run the block, nothing is logged, no number is used up and the caller
    // gets no cursor.
    SessionGate::deliver(pass, [&] {
        std::lock_guard held(mutex_);
        entries_.push_back(Entry{++last_, std::string(type), payload, static_cast<std::int64_t>(now)});
        // Numbering goes on when old entries drop out: with a capacity of 3, the fifth event
        // leaves 3, 4 and 5.
        if (entries_.size() > capacity_) entries_.pop_front();
        // Epoch "ab" and number 12 give "ab_12", the form sequence_of reads back.
        cursor = epoch_.empty() ? std::to_string(last_) : epoch_ + "_" + std::to_string(last_);
        listener = listener_;
    });
    // Runs from a copy after mutex_ is released, so the listener may read the log or unregister
    // without a deadlock. A listener removed in that moment can still get one last call.
    if (cursor && listener) listener();
    return cursor;
}

std::vector<EventLog::Entry> EventLog::entries() const {
    std::lock_guard held(mutex_);
    return {entries_.begin(), entries_.end()};
}

// Dropped entries leave no sign: with 3, 4 and 5 kept, asking after 1 returns those three.
std::vector<EventLog::Entry> EventLog::entries_after(std::uint64_t sequence) const {
    std::lock_guard held(mutex_);
    std::vector<Entry> out;
    for (const auto& entry : entries_)
        if (entry.sequence > sequence) out.push_back(entry);
    return out;
}

std::optional<std::uint64_t> EventLog::sequence_of(std::string_view cursor) const {
    if (epoch_.empty() || cursor.size() <= epoch_.size() + 1 || !cursor.starts_with(epoch_) ||
        cursor[epoch_.size()] != '_')
        return std::nullopt;
    const std::string_view digits = cursor.substr(epoch_.size() + 1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Refuses overflow, trailing text and spellings append would not write: "ab_012" parses as 12,
    // but "12" differs from "012".
    if (error != std::errc() || end != digits.data() + digits.size() || std::to_string(value) != digits)
        return std::nullopt;
    return value;
}

// There is one listener slot, so a new listener replaces the earlier one.
std::uint64_t EventLog::listen(std::function<void()> listener) {
    std::lock_guard held(mutex_);
    listener_ = std::move(listener);
    return ++listener_id_;
}

void EventLog::unlisten(std::uint64_t id) {
    std::lock_guard held(mutex_);
    // An outdated id is ignored. If listener 7 was replaced by 8, unlisten(7) leaves 8 in place.
    if (id == listener_id_) listener_ = nullptr;
}

// begin_open returns a lease beside a pass that does not carry it, so the two are joined here
// before the test.
bool ChannelAdmission::is_current() const {
    return session_gate::pass_is_current(lease ? pass.with_lease(lease) : pass);
}

ChannelsState::ChannelsState(SessionGate gate, EventSink events) : gate_(std::move(gate)), events_(std::move(events)) {}

// Once poisoned_ is set this gives no lock, and callers report events_unavailable, return no pass
// or do nothing. sync_admission, register_open and close_handle put the flag under a
// PoisonOnUnwind while they work.
std::optional<std::unique_lock<std::mutex>> ChannelsState::lock() {
    std::unique_lock held(mutex_);
    if (poisoned_) return std::nullopt;
    return held;
}

// The caller holds mutex_. The lease is closed first, so that happens even when the gate gives no
// pass for the event.
void ChannelsState::append_closed(const OpenChannel& channel, std::string_view reason) {
    channel.lease->close();
    const auto pass = gate_.enter();
    // A refused event is dropped: the channel is closed either way.
    if (pass && events_) (void)events_("channel.closed", closed_payload(channel.handle_id, reason), *pass);
}

void ChannelsState::sync_admission(const std::optional<Admission>& admission) {
    auto held = lock();
    if (!held) return;
    PoisonOnUnwind poison(poisoned_);
    // Syncing the same admission again changes nothing and keeps the channels open.
    if (admission_ == admission) return;
    admission_lease_->close();
    admission_lease_ = std::make_shared<ChannelLease>();
    const std::string_view reason = admission ? "admission_replaced" : "admission_ended";
    // The channels leave the map before their events go out. The clear is needed because a
    // moved-from map has unspecified contents.
    auto closing = std::move(open_channels_);
    open_channels_.clear();
    for (const auto& [handle, channel] : closing) append_closed(channel, reason);
    admission_ = admission;
    changed_.notify_all();
}

// Reserves nothing; another open may take the slot before register_open.
std::expected<void, HostProblem> ChannelsState::open_slot() {
    auto held = lock();
    if (!held) return std::unexpected(events_unavailable());
    if (open_channels_.size() >= kMaxOpenChannels) return std::unexpected(channel_limit());
    return {};
}

std::expected<ChannelAdmission, HostProblem> ChannelsState::begin_open() {
    auto held = lock();
    if (!held) return std::unexpected(events_unavailable());
    if (!admission_) return std::unexpected(admission_changed());
    auto pass = gate_.enter_with_generation();
    if (!pass) return std::unexpected(admission_changed());
    // The handle id and channel key stay empty, as no handle exists yet.
    return ChannelAdmission{*admission_, std::move(*pass), {}, {}, admission_lease_};
}

std::expected<json::Value, HostProblem> ChannelsState::register_open(const ChannelAdmission& admitted,
                                                                     std::string_view channel_key, const State& state) {
    if (!state_is_valid(state) || !is_channel_key(channel_key)) return std::unexpected(invalid_request());
    auto held = lock();
    if (!held) return std::unexpected(events_unavailable());
    PoisonOnUnwind poison(poisoned_);
    if (open_channels_.size() >= kMaxOpenChannels) return std::unexpected(channel_limit());
    if (!admission_ || *admission_ != admitted.admission) return std::unexpected(admission_changed());
    // One more increment would wrap to 0 and let handle names repeat.
    if (handle_counter_ == UINT64_MAX) return std::unexpected(events_unavailable());
    const std::string handle = "channel_" + std::to_string(++handle_counter_);
    std::uint64_t revision = state.revision;
    // A new snapshot is never numbered below an open channel's: a state at revision 5 beside a
    // channel at 9 is reported as 9.
    for (const auto& [_, open] : open_channels_) revision = std::max(revision, open.snapshot_revision);
    auto lease = std::make_shared<ChannelLease>();
    auto pass = gate_.enter_with_generation();
    if (!pass) return std::unexpected(admission_changed());
    GatePass leased = pass->with_lease(lease);
    const json::Value payload(
        json::Object{{"handleId", json::Value(handle)}, {"revision", json::Value::from_u64(revision)}});
    auto cursor = events_ ? events_("channel.snapshot", payload, leased) : std::nullopt;
    // The channel is stored only after its snapshot event has a cursor, so a refused event leaves
    // nothing open. The handle number stays spent.
    if (!cursor) return std::unexpected(events_unavailable());
    open_channels_.emplace(handle, OpenChannel{handle, std::string(channel_key), *admission_, state, revision,
                                               std::move(leased), std::move(lease)});
    changed_.notify_all();
    return json::Value(json::Object{
        {"handleId", json::Value(handle)},
        {"worldId", json::Value(admission_->world_id)},
        {"channelKey", json::Value(std::string(channel_key))},
        {"snapshot", json::Value(json::Object{{"revision", json::Value::from_u64(revision)},
                                              {"cursor", json::Value(std::move(*cursor))}})},
    });
}

std::expected<void, HostProblem> ChannelsState::close_handle(std::string_view handle_id) {
    auto held = lock();
    if (!held) return std::unexpected(events_unavailable());
    PoisonOnUnwind poison(poisoned_);
    const auto found = open_channels_.find(handle_id);
    // An unknown handle counts as closed already, so closing twice succeeds.
    if (found == open_channels_.end()) return {};
    OpenChannel channel = std::move(found->second);
    open_channels_.erase(found);
    channel.lease->close();
    const auto pass = gate_.enter();
    // The channel is already removed and its lease closed, so this error does not mean it is still
    // open.
    if (!pass) return std::unexpected(admission_changed());
    if (events_) (void)events_("channel.closed", closed_payload(channel.handle_id, "closed"), *pass);
    return {};
}

std::expected<ChannelAdmission, HostProblem> ChannelsState::admit(std::string_view handle_id) {
    if (gate_.is_closed()) return std::unexpected(admission_changed());
    ChannelAdmission admitted;
    {
        // The fields are copied under the lock because another thread may erase the channel
        // afterwards. The lease is shared, so closing the handle later closes the one this
        // admission carries.
        auto held = lock();
        if (!held) return std::unexpected(events_unavailable());
        const auto found = open_channels_.find(handle_id);
        if (found == open_channels_.end()) return std::unexpected(admission_changed());
        admitted.admission = found->second.admission;
        admitted.handle_id = found->second.handle_id;
        admitted.channel_key = found->second.channel_key;
        admitted.lease = found->second.lease;
    }
    auto pass = gate_.enter_with_generation();
    if (!pass) return std::unexpected(admission_changed());
    admitted.pass = pass->with_lease(admitted.lease);
    return admitted;
}

std::optional<GatePass> ChannelsState::admit_current() {
    auto held = lock();
    if (!held) return std::nullopt;
    auto pass = gate_.enter_with_generation();
    if (!pass) return std::nullopt;
    // Tied to the world admission and not to a handle, so closing a single channel leaves this
    // lease alone.
    return pass->with_lease(admission_lease_);
}

std::size_t ChannelsState::open_count() {
    std::lock_guard held(mutex_);
    return open_channels_.size();
}

bool ChannelsState::wait_for(std::chrono::milliseconds timeout, const std::function<bool(std::size_t)>& done) {
    std::unique_lock held(mutex_);
    // The condition runs with mutex_ held, so it must not call this object's locking methods. On
    // timeout its last result is returned.
    return changed_.wait_for(held, timeout, [&] { return done(open_channels_.size()); });
}

void ChannelsState::set_handle_counter(std::uint64_t value) {
    std::lock_guard held(mutex_);
    // The next handle gets value + 1.
    handle_counter_ = value;
}

}  // namespace vantor::host::channels
