/*
 * Relays an assistant turn from a daemon connection to a callback while letting other threads
 * break it off. A caller gets a handle from begin_turn, passes it to stream_turn and then calls
 * end_turn with the same key; stop_turn or a newer begin_turn reaches the stream through that
 * shared handle. Where both locks are held, the Turns mutex is taken before the handle's.
 */
#include "native/assistant/turns.h"

#include <sys/socket.h>

#include <utility>
#include <variant>

#include "client/exchange.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::ui::assistant {

void TurnAbort::abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // Shut down, not closed: a wait blocked on the socket ends, while the connection keeps
    // ownership of the descriptor. With none attached yet, the flag alone makes the later attach
    // fail.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool TurnAbort::aborted() const {
    std::lock_guard lock(mutex_);
    return aborted_;
}

bool TurnAbort::attach(int fd) {
    std::lock_guard lock(mutex_);
    if (aborted_) return false;
    fd_ = fd;
    return true;
}

void TurnAbort::detach() {
    std::lock_guard lock(mutex_);
    fd_ = -1;
}

void stop_turn(Turns& turns, std::string key) {
    std::lock_guard lock(turns.mutex);
    if (turns.current && turns.current->key == key) {
        turns.current->abort->abort();
        turns.current.reset();
        return;
    }
    turns.stopped = std::move(key);
}

std::shared_ptr<TurnAbort> begin_turn(Turns& turns, std::string_view key) {
    std::lock_guard lock(turns.mutex);
    // The slot is emptied even when it names another key, so a stop counts against the next start
    // only: after a stop for "a", starting "b" and then "a" refuses neither.
    auto stopped = std::exchange(turns.stopped, std::nullopt);
    if (stopped && *stopped == key) return nullptr;
    auto handle = std::make_shared<TurnAbort>();
    if (turns.current) turns.current->abort->abort();
    turns.current = Turns::Running{std::string(key), handle};
    return handle;
}

void end_turn(Turns& turns, std::string_view key) {
    std::lock_guard lock(turns.mutex);
    if (turns.current && turns.current->key == key) turns.current.reset();
}

std::optional<Problem> stream_turn(const DataDir& data_dir, const std::string& player_id, const TurnRequest& turn,
                                   const SendEvent& send, TurnAbort& abort) {
    const auto started = client::Clock::now();
    const auto overall = started + kTurnLimit;
    auto dir = data_dir();
    if (!dir) return Problem::unavailable;
    const auto connect_by = std::min(overall, started + kConnectLimit);
    auto connection = client::connect_pipe(*dir, connect_by);
    if (!connection) return Problem::unavailable;
    if (!abort.attach(connection->fd())) return Problem::unavailable;
    // Declared after the connection, so destroyed before it: the handle forgets the descriptor
    // while it is still open, and a late abort cannot shut down a reused number.
    struct Detach {
        TurnAbort& abort;
        ~Detach() { abort.detach(); }
    } detach{abort};

    const protocol::Command command = protocol::command::AssistantTurn{.player_id = player_id, .turn = turn};
    if (!client::write_frame(*connection, command, connect_by)) return Problem::unavailable;
    for (;;) {
        auto response = client::read_frame(*connection, overall);
        // An abort can land just after a frame was read, so the flag is tested before the event is
        // passed on.
        if (!response || abort.aborted()) return Problem::unavailable;
        if (auto* event = std::get_if<protocol::response::AssistantEvent>(&*response)) {
            if (!send(event->event)) return Problem::unavailable;
            if (std::holds_alternative<vantor::assistant::event::Done>(event->event) ||
                std::holds_alternative<vantor::assistant::event::Error>(event->event))
                return std::nullopt;
            continue;
        }
        if (auto* rejected = std::get_if<protocol::response::AssistantRejected>(&*response)) return rejected->problem;
        return Problem::unavailable;
    }
}

}  // namespace vantor::ui::assistant
