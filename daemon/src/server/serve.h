#pragma once

// The daemon's serve loop. Include only in the daemon's entry and its
// features' wiring: it brings in Asio.

#include <sys/types.h>

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/file_lock.h"
#include "platform/io_error.h"
#include "runtime/watch.h"

namespace vantor::server {

class Dispatcher;

// Set once, from the standard-input watcher (through the run time), when the
// daemon's input has ended.
using EndOfInput = runtime::Watch<bool>;

inline constexpr std::size_t kMaxConnections = 16;

// Why the socket refuses a process of this user: it runs in another PID
// namespace than the daemon's, it is a game's (or what a game left), or it
// cannot be told while it lives. `not_yet` is none yet: descriptors or
// memory ran short for the check, which is made again in a moment.
enum class PeerRefusal : std::uint8_t { another_pid_namespace, game, unreadable, not_yet };

// What the features say of a peer at once: refused and why, served (both
// empty), or to be looked at by `look`, which may block and runs on the
// blocking pool before the connection is served or refused.
struct PeerCheck {
    std::optional<PeerRefusal> refused;
    std::function<std::optional<PeerRefusal>()> look;
};

// The features the loop serves: started once the data directory is locked
// and the socket bound, with their handlers in the dispatcher; stopped after
// the last connection was accepted.
class Features {
public:
    virtual ~Features() = default;
    virtual boost::asio::awaitable<void> stop() = 0;
    // Whether the peer of a connected socket (`pid` as it connected, a
    // process of this user) is closed without an answer: a process that the
    // features keep from this socket. Asked on the loop's thread for every
    // connection, so it answers at once what a few system calls tell.
    virtual PeerCheck check_peer(int /*socket*/, pid_t /*pid*/) const { return {}; }
};
using StartFeatures = std::function<platform::IoResult<std::unique_ptr<Features>>(const std::filesystem::path& data_dir,
                                                                                  Dispatcher& dispatcher)>;

// The data directory's lock, kept where the entry can reach it. A normal
// end lets it go as the loop's last step; after a failure it stays until
// the process ends, so no second daemon takes the folder while anything of
// this one may still run.
struct HeldLock {
    std::optional<platform::FileLock> lock;
};

// Locks the data directory, listens on its socket and serves connections
// until the end of input or the `shutdown` command; then stops in order.
// When accepting fails, every connection is aborted and the failure
// returned at once: nothing is stopped in order, and the entry stops the
// run time.
boost::asio::awaitable<platform::IoResult<void>> serve(std::filesystem::path data_dir,
                                                       std::shared_ptr<EndOfInput> end_of_input,
                                                       StartFeatures start_features, HeldLock& held);

}  // namespace vantor::server
