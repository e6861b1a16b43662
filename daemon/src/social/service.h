#pragma once

// The social service's inside, for its own sources only: the state behind
// the state lock, the player session and the handle its task carries.

#include <boost/asio/cancellation_signal.hpp>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/async_mutex.h"
#include "runtime/watch.h"
#include "social/prompts.h"
#include "social/refresh.h"
#include "social/social.h"
#include "social/wire.h"

namespace vantor::social {

struct RefreshOutcome {
    std::uint64_t generation = 0;
    // None: the pass succeeded.
    std::optional<wire::Failure> failure{};
    std::string cursor{};
    std::uint64_t messaging_revision = 0;
};

// Shared by the session, its task and the actions.
struct RefreshRecord {
    runtime::Watch<RefreshOutcome> outcomes{RefreshOutcome{}};
    std::uint64_t generation = 0;
    bool pending = false;
    // A wake-up nobody waits for is kept: the next wait sees a newer version.
    runtime::Watch<std::uint64_t> wake{0};
};

struct SocialSession {
    std::string player_id{};
    std::shared_ptr<runtime::Watch<bool>> stop{};
    std::shared_ptr<boost::asio::cancellation_signal> abort{};
    std::shared_ptr<bool> done{};
    std::shared_ptr<RefreshRecord> refresh{};
    // A wake-up of the outbox sender nobody waits for is kept for its next
    // wait.
    std::shared_ptr<runtime::Watch<std::uint64_t>> messages_wake{};
    std::uint64_t generation = 0;
    bool ended = false;
};

struct SocialState {
    std::vector<Outgoing> outbox{};
    // The outbox file could not be read and stays: not written this session.
    bool outbox_saves_refused = false;
    std::optional<SocialSession> session{};
    std::uint64_t generation = 0;  // never reset
    std::uint64_t messaging_revision = 0;
    PartyChats party_chats{};
    // Mutation label → its idempotency key, until the change has a final
    // outcome.
    std::map<std::string, std::string, std::less<>> mutation_keys{};
    bool closed = false;
    bool presence_published = false;
    // Message ids a send or retry waits for, and the outcomes the sender
    // left for them.
    std::set<std::string, std::less<>> send_waiters{};
    std::map<std::string, std::expected<DirectMessage, Problem>, std::less<>> send_results{};
};

struct RefreshGate {
    std::string player_id{};
    std::chrono::steady_clock::time_point not_before{};
    bool rate_limited = false;
};

struct Core {
    explicit Core(SocialSetup given) : setup(std::move(given)) {}
    SocialSetup setup;
    runtime::AsyncMutex state_lock{};
    SocialState state{};
    std::optional<RefreshGate> gate{};
    // At most one delivery pass at a time; taken before the state lock.
    runtime::AsyncMutex send_lock{};
    // Raised after the sender left outcomes in `send_results`.
    runtime::Watch<std::uint64_t> send_results_ready{0};
    std::shared_ptr<boost::asio::cancellation_signal> supervisor{};
    PromptSlots prompts{};
};

// What a session's task and the commands carry.
struct SocialHandle {
    std::string player_id{};
    std::shared_ptr<Social> social{};
    std::shared_ptr<RefreshRecord> refresh{};
    std::shared_ptr<runtime::Watch<std::uint64_t>> messages_wake{};
    runtime::Watch<bool>::Receiver stop;
    std::uint64_t generation = 0;
    wire::Caller caller{};

    static SocialHandle clone(Social& social, const SocialSession& session);
};

// The state lock, held: released when dropped.
struct LockedState {
    runtime::AsyncMutex::Guard guard{};
    SocialState* state = nullptr;
    SocialState* operator->() const { return state; }
};

// One publication: the change, `revision` + 1, every subscriber woken.
template <typename F>
void modify_snapshot(Social& social, F&& change) {
    auto next = std::get<protocol::response::Social>(social.snapshots().current());
    change(next.social);
    ++next.social.revision;
    social.snapshots().publish(std::move(next));
}

// Ends the session in the state and empties the per-session bookkeeping;
// publishes nothing.
void reset(SocialState& state);
// Starts a session for the player under the held state lock.
void restore_outgoing_messages(Social& social, SocialState& state, const std::string& player_id);
// The locked state when it still has the handle's session.
boost::asio::awaitable<std::optional<LockedState>> current_state(const SocialHandle& handle);
boost::asio::awaitable<void> end_session(const SocialHandle& handle, Availability availability);
// One DELETE of the player's presence, given up after 3 s, its outcome
// ignored.
boost::asio::awaitable<void> withdraw_presence(const Core& core, const std::string& player);

// The key of the labelled change, made at its first attempt; none when the
// handle's session is gone.
boost::asio::awaitable<std::expected<std::string, Problem>> mutation_key(const SocialHandle& handle,
                                                                         std::string_view label);
// A final outcome (anything but a transient problem) forgets the key.
boost::asio::awaitable<void> forget_mutation_key(const SocialHandle& handle, std::string_view label,
                                                 std::optional<Problem> outcome);

std::uint64_t bump_generation(RefreshRecord& refresh);
std::optional<std::uint64_t> take_refresh_request(RefreshRecord& refresh);
bool is_rate_limited(Core& core, const SocialHandle& handle);

boost::asio::awaitable<void> wait_refreshed(const SocialHandle& handle, std::uint64_t number);
boost::asio::awaitable<void> refresh(const SocialHandle& handle);
// A success or a problem that shows the client's view out of date asks for
// a refresh and waits for it; the outcome comes back unchanged.
boost::asio::awaitable<std::expected<void, Problem>> refresh_after_change(const SocialHandle& handle,
                                                                          std::expected<void, Problem> outcome);
// The snapshot's presence settings, for the handle's session only.
boost::asio::awaitable<bool> publish_presence_settings(const SocialHandle& handle, PresenceSettings settings);

// The player's new outbox: saved first (when there is a data directory),
// then the state's and the snapshot's; a failed save changes nothing.
std::expected<void, Problem> store_outbox(Social& social, SocialState& state, const std::string& player,
                                          std::vector<Outgoing> list);

// The session's background task: its activities until the stop signal.
boost::asio::awaitable<void> run_social_task(SocialHandle handle);

namespace home {
// Never ends of itself: one pass per request, behind the refresh gate.
boost::asio::awaitable<void> fetch_home(const SocialHandle& handle);
}  // namespace home

}  // namespace vantor::social
