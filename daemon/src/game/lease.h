#pragma once

// A running game's presence lease: renewed while the game runs, released
// once when it ends. The task runs on the run time; its handle lives on the
// launch's thread.

#include <chrono>
#include <memory>

namespace vantor::game {

struct GameClient;

namespace lease {

class Lease {
public:
    Lease() = default;
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    // Dropping it stops it as stop() does.
    ~Lease();

    // Raises the stop and waits for the task to end (its release sent).
    // Never call it from the run time's thread.
    void stop();
    struct Shared;

private:
    friend Lease spawn(GameClient client, std::chrono::nanoseconds unit);
    std::shared_ptr<Shared> shared_;
};

// Every wait of the task is a whole number of `unit`s: renewals 15,000
// apart, a retry 5,000 after a failure, at once after a first conflict.
Lease spawn(GameClient client, std::chrono::nanoseconds unit);

}  // namespace lease

// The launch's name for it.
lease::Lease spawn_session_task(GameClient client, std::chrono::nanoseconds unit);

}  // namespace vantor::game
