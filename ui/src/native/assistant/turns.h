#pragma once

// The assistant's turn streams of the main page: at most one turn runs, on a
// connection of its own, until its last event, its rejection, a stop by its
// key or a newer turn.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/records.h"
#include "platform/io_error.h"

namespace vantor::ui::assistant {

using vantor::assistant::Problem;
using vantor::assistant::TurnEvent;
using vantor::assistant::TurnRequest;

inline constexpr std::chrono::seconds kConnectLimit{2};
inline constexpr std::chrono::seconds kTurnLimit{90};

// Ends a turn's task at its next wait: its connection is shut down under
// it, and it reports nothing more.
class TurnAbort {
public:
    void abort();
    bool aborted() const;
    // The connection a wait may be under; false when the turn was aborted
    // already (the caller then gives up).
    bool attach(int fd);
    void detach();

private:
    mutable std::mutex mutex_;
    bool aborted_ = false;
    int fd_ = -1;
};

struct Turns {
    struct Running {
        std::string key;
        std::shared_ptr<TurnAbort> abort;
    };
    std::mutex mutex;
    std::optional<Running> current;
    std::optional<std::string> stopped;
};

// Aborts the running turn when it has this key, else remembers the key so
// that the turn it names is refused when it starts.
void stop_turn(Turns& turns, std::string key);

// A new turn's handle, after the stop slot is taken and any earlier turn
// aborted; none when a stop named this key first.
std::shared_ptr<TurnAbort> begin_turn(Turns& turns, std::string_view key);
// The turn's own entry leaves the running slot, if it is still there.
void end_turn(Turns& turns, std::string_view key);

// Each event, as the page receives it; false when it could not go.
using SendEvent = std::function<bool(const TurnEvent& event)>;
using DataDir = std::function<platform::IoResult<std::filesystem::path>()>;

// One turn through the daemon: none after a `done` or `error` event, the
// daemon's problem when it rejects the turn, `unavailable` for anything
// else (no directory, 2 s to connect and write, 90 s in all, a bad frame,
// an event that cannot go, an abort).
std::optional<Problem> stream_turn(const DataDir& data_dir, const std::string& player_id, const TurnRequest& turn,
                                   const SendEvent& send, TurnAbort& abort);

}  // namespace vantor::ui::assistant
