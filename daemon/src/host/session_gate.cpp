#include "host/session_gate.h"

namespace vantor::host {

SessionGate::SessionGate(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {}

std::uint64_t SessionGate::generation() const {
    std::lock_guard lock(state_->mutex);
    return state_->generation;
}

bool SessionGate::is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

void SessionGate::close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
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
