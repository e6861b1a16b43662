#pragma once

// The handle on one player session that every daemon feature and every
// Player Host checks before acting. Gates made from the same state open and
// close together; closing it ends everything of that player.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/io_error.h"

namespace vantor::host {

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
    bool is_closed() const;
    void close();

    // 1 to 160 characters, none a C0 or C1 control character.
    static bool is_valid_label(std::string_view text);
    // The same session under a new canonical player identity.
    platform::IoResult<SessionGate> relabelled(std::string_view player_id) const;

private:
    struct State {
        mutable std::mutex mutex;
        std::uint64_t generation = 0;
        bool closed = false;
    };
    SessionGate(std::string label, std::shared_ptr<State> state) : label_(std::move(label)), state_(std::move(state)) {}

    std::string label_;
    std::shared_ptr<State> state_;
    std::string owner_;
};

// Admits a new canonical identity for a session; the gate state is shared.
platform::IoResult<SessionGate> validate_canonical_player_id(const SessionGate& gate, std::string_view player_id);

}  // namespace vantor::host
