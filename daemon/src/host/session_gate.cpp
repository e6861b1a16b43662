#include "host/session_gate.h"

#include "host/poison_on_unwind.h"

namespace vantor::host {

SessionGate::SessionGate(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {}

void ChannelLease::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

bool ChannelLease::is_open() const {
    std::lock_guard lock(mutex_);
    return open_ && !poisoned_;
}

GatePass GatePass::with_lease(std::shared_ptr<ChannelLease> lease) const {
    GatePass pass = *this;
    pass.lease_ = std::move(lease);
    return pass;
}

std::uint64_t SessionGate::generation() const {
    std::lock_guard lock(state_->mutex);
    return state_->generation;
}

void SessionGate::set_generation(std::uint64_t generation) {
    std::lock_guard lock(state_->mutex);
    state_->generation = generation;
}

bool SessionGate::is_closed() const { return state_->closed.load(std::memory_order_acquire); }

void SessionGate::close() {
    std::vector<std::weak_ptr<const std::function<void()>>> told;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed.store(true, std::memory_order_release);
        told.swap(state_->on_close);
    }
    // Outside the lock: a listener may look at the gate.
    for (const auto& listener : told)
        if (const auto closed = listener.lock()) (*closed)();
}

std::shared_ptr<const void> SessionGate::when_closed(std::function<void()> closed) const {
    auto held = std::make_shared<const std::function<void()>>(std::move(closed));
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->closed.load(std::memory_order_relaxed)) {
            std::erase_if(state_->on_close, [](const auto& listener) { return listener.expired(); });
            state_->on_close.push_back(held);
            return held;
        }
    }
    (*held)();
    return held;
}

std::optional<GatePass> SessionGate::enter(bool with_generation) const {
    std::lock_guard lock(state_->mutex);
    if (state_->poisoned || state_->closed.load(std::memory_order_relaxed)) return std::nullopt;
    GatePass pass;
    if (with_generation) pass.generation_ = state_->generation;
    pass.label_ = label_;
    pass.state_ = state_;
    return pass;
}

std::optional<GatePass> SessionGate::enter() const { return enter(false); }

std::optional<GatePass> SessionGate::enter_with_generation() const { return enter(true); }

bool SessionGate::deliver(const GatePass& pass, const std::function<void()>& write) {
    if (!pass.state_) return false;
    auto& state = *static_cast<State*>(pass.state_.get());
    std::lock_guard lock(state.mutex);
    if (state.poisoned || state.closed.load(std::memory_order_relaxed)) return false;
    if (pass.generation_ && *pass.generation_ != state.generation) return false;
    PoisonOnUnwind gate_poison(state.poisoned);
    if (!pass.lease_) {
        write();
        return true;
    }
    // Gate lock first, then the lease's.
    std::lock_guard lease_lock(pass.lease_->mutex_);
    if (pass.lease_->poisoned_ || !pass.lease_->open_) return false;
    PoisonOnUnwind lease_poison(pass.lease_->poisoned_);
    write();
    return true;
}

bool SessionGate::is_valid_label(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return false;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (b == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
        if ((b & 0xC0) != 0x80) ++characters;
    }
    return characters >= 1 && characters <= 160;
}

platform::IoResult<SessionGate> SessionGate::relabelled(std::string_view player_id) const {
    if (!is_valid_label(player_id)) {
        return platform::fail(platform::ErrorKind::InvalidInput, "canonical player identity is invalid");
    }
    return SessionGate(std::string(player_id), state_);
}

bool SessionGate::is_canonical_player_id(std::string_view user_id) {
    if (user_id.size() <= 4 || user_id.size() > 160 || !user_id.starts_with("usr_")) return false;
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    for (char c : user_id) {
        if (!alnum(c) && c != '.' && c != '_' && c != ':' && c != '-') return false;
    }
    return alnum(user_id.front());
}

platform::IoResult<SessionGate> SessionGate::for_player(std::string_view user_id, std::string_view display_name) {
    if (!is_canonical_player_id(user_id) || !is_valid_label(display_name)) {
        return platform::fail(platform::ErrorKind::InvalidInput, "canonical player identity is invalid");
    }
    SessionGate gate{std::string(display_name)};
    gate.owner_ = std::string(user_id);
    return gate;
}

platform::IoResult<SessionGate> validate_canonical_player_id(const SessionGate& gate, std::string_view player_id) {
    return gate.relabelled(player_id);
}

}  // namespace vantor::host
