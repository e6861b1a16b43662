#pragma once

// The social service: the published snapshot of the signed-in player's
// friends, requests, parties and conversations, kept current by one player
// session at a time.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/response.h"
#include "runtime/open_count.h"
#include "runtime/watch.h"

namespace vantor::auth {
class AuthService;
class Clock;
}  // namespace vantor::auth
namespace vantor::game_page {
class AccountSessions;
}
namespace vantor::http {
class Client;
}
namespace vantor::library {
class Library;
}

namespace vantor::social {

using std::chrono_literals::operator""s;

struct SocialTimings {
    std::chrono::milliseconds presence_interval = 50s;
    std::chrono::milliseconds refresh_interval = 60s;
    std::chrono::milliseconds realtime_ping_interval = 25s;
    std::chrono::milliseconds realtime_renewal_cap = 45s;
    std::chrono::milliseconds refresh_wait = 20s;
    std::chrono::milliseconds refresh_spacing = 2s;
    std::chrono::milliseconds send_retry_first = 1s;
    std::chrono::milliseconds send_retry_cap = 30s;
    std::chrono::milliseconds send_retry_window = 120s;
    std::chrono::milliseconds reply_wait = 20s;
    // The realtime connection's limit on its handshake and on every frame
    // it sends, the wait after the server asks for a fresh start, and the
    // unit its back-off counts in.
    std::chrono::milliseconds realtime_io_limit = 10s;
    std::chrono::milliseconds realtime_resync_wait = 1s;
    std::chrono::milliseconds realtime_backoff_unit = 1s;
};

// Everything the service is built from; tests give their own account,
// clock and addresses.
struct SocialSetup {
    std::shared_ptr<game_page::AccountSessions> sessions{};
    // None: nobody ever signs in here.
    std::optional<runtime::Watch<protocol::Response>::Receiver> account{};
    std::shared_ptr<auth::Clock> clock{};
    std::shared_ptr<http::Client> client{};
    std::string api_base{};
    std::optional<std::filesystem::path> data_dir{};
    boost::asio::any_io_executor executor{};
    SocialTimings timings{};
    // The library's snapshots, for the game the player is playing.
    std::optional<runtime::Watch<protocol::Response>::Receiver> library{};
    // The CA bundle the realtime connection trusts in place of the
    // system's store (test builds only); empty: the system's.
    std::string ca_bundle{};
    // Tests only: the base the realtime WebSocket's address is made from in
    // place of `api_base`, so that a test peer can stand where the platform
    // would; none: `api_base`.
    std::optional<std::string> realtime_base{};
    // Where the realtime back-off takes its jitter from; none: fresh
    // idempotency keys.
    std::function<std::string()> jitter_keys{};
};

struct Core;

class Social : public std::enable_shared_from_this<Social> {
public:
    static std::shared_ptr<Social> create(std::shared_ptr<auth::AuthService> account,
                                          std::shared_ptr<library::Library> library, std::filesystem::path data_dir);
    // Starts the supervisor that follows the account.
    static std::shared_ptr<Social> create_with(SocialSetup setup);
    ~Social();

    runtime::Watch<protocol::Response>& snapshots() { return snapshots_; }
    const Snapshot& snapshot() const;
    // One open `social_watch` stream, counted while the hold lives.
    runtime::Hold subscribe() { return streams_.take(shared_from_this()); }
    std::size_t open_streams() const { return streams_.open(); }
    // Shutdown step: the state is closed, presence shown for the player
    // withdrawn (3 s at most) and the session ended.
    boost::asio::awaitable<void> stop();
    // The social step of a sign-out everywhere: the player's queued messages
    // and outbox file go and presence counts as no longer shown, but no
    // request is made: the platform has ended every session already.
    boost::asio::awaitable<void> drop_outgoing();
    // The social step of a sign-out, before the account's: the player's
    // queued messages and outbox file go, and presence shown for the player
    // is withdrawn (3 s at most, the outcome ignored).
    boost::asio::awaitable<void> handle_sign_out();
    // The `social` command.
    boost::asio::awaitable<protocol::Response> handle_command(std::string player_id, Action action);

    Core& core() { return *core_; }

    explicit Social(SocialSetup setup);
    // Signed out for good: no account to follow.
    Social();

private:
    runtime::Watch<protocol::Response> snapshots_;
    runtime::OpenCount streams_;
    std::unique_ptr<Core> core_;
};

}  // namespace vantor::social
