#pragma once

// A hosted game's private socket and the endpoint the launch takes its
// requests from. Only processes of the game's own job reach the host (its
// PID namespace, or its session where it has none): its wrappers and helpers
// pass and every other process of the user is closed without a word.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/peer_sessions.h"
#include "game/transport.h"
#include "game/wake.h"
#include "host/player_host.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace vantor::game {

struct GamePipe {
    platform::UniqueFd listener;
    std::filesystem::path path;  // what the game gets in VANTOR_PLAYER_HOST_SOCKET
};

// "vantor-game-{pid}-{32 hex digits}" from a token's digest.
std::string game_pipe_name(pid_t daemon_pid, std::string_view digest_hex);
// A new socket file of that name in the private runtime folder (0600); an
// existing file of the name fails.
platform::IoResult<GamePipe> create_game_pipe();

// The next connection of the game's job; WouldBlock when none waits,
// PermissionDenied ("game pipe requires its owned child") for another
// process, which is closed.
// With `sessions`, a peer's identity is read once while its process lives.
platform::IoResult<transport::Connection> accept_owned_child(int listener, pid_t child,
                                                             PeerSessions* sessions = nullptr);

struct QueuedRequest {
    transport::Connection connection;
    host::HostRequest request;
    std::chrono::steady_clock::time_point queued_at;
    std::uint64_t received_bytes = 0;
};

namespace endpoint {

inline constexpr std::string_view kStoppedAccepting = "the Game endpoint stopped accepting";
inline constexpr std::string_view kClosed = "the Game endpoint closed";

// A connection taken whose request had not come whole yet.
struct Arriving {
    transport::Connection connection;
    std::chrono::steady_clock::time_point arrived;
};

// Shared by the accept thread, its readers and the launch. The launch takes
// connections itself while it waits with nothing queued, so that a request
// crosses no thread; the kernel gives a new connection to the accept thread
// whenever the launch is not waiting.
struct Shared {
    std::mutex mutex;
    std::deque<QueuedRequest> queue;
    bool sender_gone = false;
    // While set, the launch waits on `launch_wake`: whoever queues a request
    // or ends the accept thread signals it and clears the flag.
    bool launch_waiting = false;
    // Connections the launch took whose request was still coming: the accept
    // thread reads them, woken through `accept_wake`.
    std::vector<Arriving> handed;
    std::atomic<std::uint32_t> in_progress{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> stop{false};
    // While accepting waits out a lack of descriptors or memory (the steady
    // clock's count until when): the socket stays readable meanwhile, so
    // neither thread waits on it. Said once a run.
    std::atomic<std::int64_t> short_until{0};
    std::atomic<bool> short_said{false};

    pid_t child = 0;
    std::shared_ptr<host::PlayerHost> host;
    PeerSessions sessions;
    // Open until the endpoint is stopped, so neither thread ever accepts on a
    // number reused meanwhile.
    platform::UniqueFd listener;
    // The launch's wait (the socket, exclusively and registered first, and
    // its wake) and the accept thread's (the socket, exclusively, after it).
    platform::UniqueFd launch_wait;
    Wake launch_wake;
    platform::UniqueFd accept_wait;
    Wake accept_wake;
    // The launch's own: descriptors that end its wait too.
    std::vector<int> launch_also;

    // Under `mutex`: wakes the launch when it waits.
    void wake_launch();
    // Sets the stop and wakes the accept thread, which waits on nothing else.
    void stop_accepting();
};

class GameEndpoint {
public:
    GameEndpoint() = default;
    GameEndpoint(GameEndpoint&&) noexcept = default;
    GameEndpoint& operator=(GameEndpoint&&) noexcept;
    ~GameEndpoint();

    // A request, none when `timeout` passed or a descriptor of `wake_on`
    // reads ready, or why the endpoint is gone. Called by the launch alone:
    // with nothing queued it takes a new connection itself.
    platform::IoResult<std::optional<QueuedRequest>> next_request(std::chrono::milliseconds timeout);
    // Whenever `fd` reads ready, a wait for the next request ends with
    // none. The launch's; it keeps `fd` open while it waits here.
    platform::IoResult<void> wake_on(int fd);
    // Ends the accept thread and its readers, then removes the socket file
    // and closes the socket.
    void stop();

    const std::shared_ptr<Shared>& shared() const { return shared_; }

private:
    friend platform::IoResult<GameEndpoint> start(GamePipe pipe, pid_t child, std::shared_ptr<host::PlayerHost> host);
    std::shared_ptr<Shared> shared_;
    std::thread accept_;
};

// Starts the thread "game-accept" on the pipe.
platform::IoResult<GameEndpoint> start(GamePipe pipe, pid_t child, std::shared_ptr<host::PlayerHost> host);

}  // namespace endpoint

}  // namespace vantor::game
