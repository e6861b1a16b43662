#pragma once

// The handle on one player session that every daemon feature and every
// Player Host checks before acting. Gates made from the same state open and
// close together; closing it ends everything of that player.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"

namespace vantor::host {

// What a world channel's admission adds to a pass: closing it makes every
// pass that carries it stale without touching the gate.
class ChannelLease {
public:
    void close();
    bool is_open() const;

private:
    friend class SessionGate;
    mutable std::mutex mutex_;
    bool open_ = true;
    bool poisoned_ = false;
};

class SessionGate;

// The proof of a successful entry into a gate.
class GatePass {
public:
    const std::optional<std::uint64_t>& generation() const { return generation_; }
    const std::string& label() const { return label_; }
    // The same pass, stale once `lease` closes.
    GatePass with_lease(std::shared_ptr<ChannelLease> lease) const;

private:
    friend class SessionGate;
    std::optional<std::uint64_t> generation_;
    std::string label_;
    std::shared_ptr<void> state_;  // the gate's state
    std::shared_ptr<ChannelLease> lease_;
};

class SessionGate {
public:
    explicit SessionGate(std::string label);

    // A gate for a signed-in player: the player id must be canonical
    // ("usr_" and more, at most 160 characters of [A-Za-z0-9._:-], starting
    // with a letter or digit) and the name a valid label.
    static platform::IoResult<SessionGate> for_player(std::string_view user_id, std::string_view display_name);
    static bool is_canonical_player_id(std::string_view user_id);

    const std::string& label() const { return label_; }
    // The player the gate was opened for; empty for a gate made otherwise.
    const std::string& owner() const { return owner_; }
    std::uint64_t generation() const;
    // Set by the account session that owns the gate.
    void set_generation(std::uint64_t generation);
    // The closed flag without the lock: a quick look; entering or delivering
    // has the final word.
    bool is_closed() const;
    // For good; waits for an answer being delivered. Closing twice is harmless.
    void close();
    // Calls `closed` once, on the thread that closes the gate (at once when
    // it is closed), unless the returned handle is dropped before.
    [[nodiscard]] std::shared_ptr<const void> when_closed(std::function<void()> closed) const;

    // A pass while the gate is open and its lock not poisoned.
    std::optional<GatePass> enter() const;
    // The same, and the pass keeps the gate's generation: it goes stale when
    // the generation changes.
    std::optional<GatePass> enter_with_generation() const;
    // Runs `write` under the gate's lock (and the pass's lease's) when the pass
    // is still current; false, with nothing run, when it is not. A `write`
    // that throws poisons the lock, which then counts as closed.
    static bool deliver(const GatePass& pass, const std::function<void()>& write);

    // 1 to 160 characters, none a C0 or C1 control character.
    static bool is_valid_label(std::string_view text);
    // The same session under a new canonical player identity.
    platform::IoResult<SessionGate> relabelled(std::string_view player_id) const;

private:
    struct State {
        mutable std::mutex mutex;
        std::uint64_t generation = 0;
        // Written under the mutex only.
        std::atomic<bool> closed{false};
        bool poisoned = false;
        std::vector<std::weak_ptr<const std::function<void()>>> on_close;
    };
    std::optional<GatePass> enter(bool with_generation) const;
    SessionGate(std::string label, std::shared_ptr<State> state) : label_(std::move(label)), state_(std::move(state)) {}

    std::string label_;
    std::shared_ptr<State> state_;
    std::string owner_;
};

// Admits a new canonical identity for a session; the gate state is shared.
platform::IoResult<SessionGate> validate_canonical_player_id(const SessionGate& gate, std::string_view player_id);

}  // namespace vantor::host
