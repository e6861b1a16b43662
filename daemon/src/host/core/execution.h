#pragma once

// A game's operations on its host: the host's own state (gate, counters,
// replay table, adapters present), admission through the session gate, the
// one run of an operation with its checks, and the table that hands a
// repeated request its first answer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/launch_table.h"
#include "host/core/matchmaking_state.h"
#include "host/model/values.h"
#include "host/player_host.h"
#include "host/records.h"
#include "host/session_gate.h"
#include "json/value.h"

namespace vantor::host::channels {
class ChannelsState;
}

namespace vantor::host::core {

class CheckoutPresenter;
class SparksPurchasePresenter;
class PartyPresenter;

enum class AnswerBodyKind : std::uint8_t { json, protobuf, opaque_launch, private_json, private_protobuf };

// A successful operation's answer. Bodies that may hold a credential or
// private content (opaque_launch, private_json, private_protobuf) are
// overwritten with zeros, spare capacity included, when released.
class OperationAnswer {
public:
    OperationAnswer() = default;
    OperationAnswer(std::uint16_t status_code, std::string type, AnswerBodyKind kind, std::vector<std::uint8_t> bytes)
        : status(status_code), content_type(std::move(type)), body_kind(kind), body(std::move(bytes)) {}
    OperationAnswer(const OperationAnswer&) = default;
    OperationAnswer(OperationAnswer&& other) noexcept;
    OperationAnswer& operator=(const OperationAnswer& other);
    OperationAnswer& operator=(OperationAnswer&& other) noexcept;
    ~OperationAnswer() { release(); }

    bool sensitive() const;
    // Wipes the body when its kind asks for it, then empties it.
    void release();

    std::uint16_t status = 200;
    std::string content_type;
    AnswerBodyKind body_kind = AnswerBodyKind::json;
    std::vector<std::uint8_t> body;
};

using Outcome = std::expected<OperationAnswer, HostProblem>;

// Finished answers by (operation, idempotency key), most recently stored or
// found at the back; the front goes when the table is over capacity.
class IdempotencyTable {
public:
    enum class Begin : std::uint8_t { replay, absent, rerun, conflict };
    struct BeginOutcome {
        Begin kind = Begin::absent;
        std::optional<OperationAnswer> answer;  // with replay
    };

    explicit IdempotencyTable(std::size_t capacity) : capacity_(capacity) {}

    BeginOutcome begin(std::string_view operation, std::string_view key, std::string_view fingerprint);
    void record(std::string_view operation, std::string_view key, std::string fingerprint, OperationAnswer answer);
    void forget_matchmaking_answers();
    void forget_launch_answers();
    void clear() { entries_.clear(); }
    std::size_t len() const { return entries_.size(); }

private:
    struct Entry {
        std::string operation;
        std::string key;
        std::string fingerprint;
        OperationAnswer answer;
    };
    std::list<Entry>::iterator locate(std::string_view operation, std::string_view key);
    void forget(std::initializer_list<std::string_view> operations);

    std::size_t capacity_;
    std::list<Entry> entries_;  // at most 64 by default: a scan is cheaper than an index
};

// The version a launch declares: major, minor, patch and whether it is a
// release (no "-suffix").
struct ReleaseVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    bool is_release = true;
    bool operator==(const ReleaseVersion&) const = default;
};
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// A consent presenter's answer: a failed call, or the outcome (0 presented,
// 1 dismissed, 2 unavailable).
struct ConsentReply {
    bool failed = false;
    std::uint8_t outcome = 2;
};
// Blocks the calling thread until the player decides or the prompt ends.
using ConsentPresent = std::function<ConsentReply(const model::UpstreamIdentity& identity,
                                                  const std::vector<Permission>& permissions, std::string_view key)>;

// The part of a game's host that execution and dispatch read and change.
// One request runs at a time under the launch's lock; only the gate is
// shared with other threads.
enum class NewHostError : std::uint8_t { interface_mismatch, identity_mismatch, capacity_out_of_range, session_ended };

class HostState {
public:
    HostState(SessionGate gate, GameBinding binding, std::size_t table_capacity = 64);

    // A launched game's host from its bootstrap object: interface version 6
    // (the number's text), the binding's game and Build ids, a capacity in
    // 8..512 and an open gate, checked in that order; the object gets the
    // gate's user id, the display name and guest false.
    static std::expected<HostState, NewHostError> make(json::Value bootstrap, GameBinding binding, SessionGate gate,
                                                       std::string_view display_name, std::size_t table_capacity);
    const json::Value& bootstrap() const { return bootstrap_; }

    // 503 "host_closed": "player session has ended" (the host shuts itself
    // down) or, retryable, "development Player Host is closed".
    std::expected<void, HostProblem> check_open();
    // For good; running it twice is harmless.
    void shutdown();
    // Hands the current world session to the channels; nothing without a
    // channel adapter.
    void sync_channel_admission();

    const SessionGate& gate() const { return gate_; }
    const GameBinding& binding() const { return binding_; }
    bool closed() const { return closed_; }
    std::uint64_t request_count(std::string_view name) const;
    std::uint64_t failure_count(std::string_view name) const;
    // One {"calls", "errors"} object per operation, names in byte order.
    json::Value operation_counters() const;
    // Grows with every count of either kind: the counters are unchanged
    // while it is.
    std::uint64_t counts_revision() const { return counts_revision_; }

    IdempotencyTable replays;
    LaunchDeliveryTable launch_deliveries;
    // What the launch installed and switched on; dispatch and the capability
    // list read them.
    bool channel_adapter = false;
    bool messaging_adapter = false;
    bool party_adapter = false;
    bool checkout_presenter = false;
    bool sparks_presenter = false;
    bool consent_presenter = false;
    bool analytics_enabled = true;
    bool player_data_enabled = true;
    bool rankings_enabled = true;
    bool router_enabled = false;
    bool prepare_enabled = false;
    std::optional<ReleaseVersion> declared_version;
    // The party screens' presenter, when the daemon installed one; and
    // whether a party operation has passed the party test, shared with the
    // player-event path.
    std::shared_ptr<PartyPresenter> party_presenter;
    std::shared_ptr<std::atomic<bool>> party_watch = std::make_shared<std::atomic<bool>>(false);
    // "as_" and the digest of the first capture's key, kept for good.
    std::optional<std::string> analytics_session_id;
    // The ticket the host follows; reset at shutdown.
    MatchmakingState matchmaking;
    std::optional<LeftSession> left_session;
    // The purchase screens the launch installed, each with its flag above
    // set; shutdown takes them out and closes them.
    std::shared_ptr<CheckoutPresenter> checkout;
    std::shared_ptr<SparksPurchasePresenter> sparks_purchase;
    // The messaging adapter's identity toward the platform, the consent
    // prompt the launch installed with consent_presenter, and the friends
    // watch the player-event path reads.
    std::optional<model::UpstreamIdentity> messaging_identity;
    ConsentPresent present_consent;
    std::shared_ptr<std::atomic<bool>> friends_watch = std::make_shared<std::atomic<bool>>(false);
    // The world channels open under the current world admission; shared with
    // the admission of the game's requests, which runs outside the launch's
    // lock.
    std::shared_ptr<channels::ChannelsState> channels;

    void count_request(std::string_view name);
    void count_failure(std::string_view name);

private:
    SessionGate gate_;
    GameBinding binding_;
    json::Value bootstrap_ = json::Value(json::Object{});
    bool closed_ = false;
    std::map<std::string, std::uint64_t, std::less<>> request_counts_;
    std::map<std::string, std::uint64_t, std::less<>> failure_counts_;
    std::uint64_t counts_revision_ = 0;
};

bool is_messaging_operation(std::string_view name);
// The six operations of the character router.
bool is_router_operation(std::string_view name);

// A pass for the operation's whole run: messaging and world-channel
// operations keep the gate's generation; none when the gate is closed.
std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view name);

std::string sha256_hex(std::span<const std::uint8_t> bytes);
// SHA-256 of the request's canonical compact JSON (keys in byte order at
// every depth), as 64 lower-case hexadecimal digits.
std::string request_fingerprint(const json::Value& request);
// Every answer but a cancel_search that has not settled.
bool replay_cacheable(std::string_view name, const OperationAnswer& answer);

// Zeros the whole buffer, spare capacity included, and empties it.
void wipe_bytes(std::vector<std::uint8_t>& bytes);

// What runs an operation once admitted and found new.
using Dispatch = std::function<Outcome(HostState& host, std::string_view name, json::Value request,
                                       std::string_view idempotency_key)>;

// Counts, size-checks, fingerprints, replays or runs `dispatch` once, checks
// the answer and keeps it for replay; the session is checked before and
// after.
Outcome execute_operation(HostState& host, std::string_view name, json::Value request, std::string_view idempotency_key,
                          const Dispatch& dispatch);

}  // namespace vantor::host::core
