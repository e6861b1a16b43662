#pragma once

// Settling the matchmaking ticket a stopped game left searching: some time
// after the game stopped the ticket is read, cancelled while it still
// searches, and read again until it has settled. The task runs on the run
// time; its handle lives on the launch's thread and stops it when dropped,
// unless the launch lets it go at its end: it then runs on until the ticket
// has settled, the client's shutdown signal ends or the player's session
// gate closes.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "host/player_host.h"

namespace vantor::game {

struct GameClient;

namespace left_search {

class Task {
public:
    Task() = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) = delete;
    // Raises its stop and waits for it; never on the run time's thread.
    ~Task();
    // Lets the task run on by itself, its stop never raised; the handle is
    // then empty.
    void release();
    struct Shared;

private:
    friend std::optional<Task> start(std::optional<host::SearchTicket>, std::string_view, std::string_view, GameClient,
                                     std::chrono::nanoseconds);
    std::shared_ptr<Shared> shared_;
};

// None unless `pending` names the ticket `ticket_id`; otherwise logs
// "left_search_pending" and starts the task, whose first read comes 60,000
// units later and whose retries 5,000 units apart.
std::optional<Task> start(std::optional<host::SearchTicket> pending, std::string_view ticket_id,
                          std::string_view game_id, GameClient client, std::chrono::nanoseconds unit);

}  // namespace left_search

}  // namespace vantor::game
