#pragma once

// A hosted game's private socket and the endpoint the launch takes its
// requests from. Only processes of the game's own session reach the host:
// the game leads a session of its own, so its wrappers and helpers pass and
// every other process of the user is closed without a word.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "game/sessions.h"
#include "game/transport.h"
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

// The next connection of the game's session; WouldBlock when none waits,
// PermissionDenied ("game pipe requires its owned child") for another
// process, which is closed.
// With `sessions`, a peer's session is read once while its process lives.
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

// Shared by the accept thread, its readers and the launch.
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<QueuedRequest> queue;
    bool sender_gone = false;
    std::atomic<std::uint32_t> in_progress{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> stop{false};
};

class GameEndpoint {
public:
    GameEndpoint() = default;
    GameEndpoint(GameEndpoint&&) noexcept = default;
    GameEndpoint& operator=(GameEndpoint&&) noexcept;
    ~GameEndpoint();

    // A request, none when `timeout` passed, or why the endpoint is gone.
    platform::IoResult<std::optional<QueuedRequest>> next_request(std::chrono::milliseconds timeout);
    // Ends the accept thread and its readers, then removes the socket file.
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
