#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace vantor::platform {

// Owner-only local stream sockets: the stand-in for named pipes whose
// security descriptor admits only their owner. The socket file lives in the
// user's private runtime folder with mode 0600, and both ends check the
// other's user id, so the file mode is never the only guard.

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// $XDG_RUNTIME_DIR when set; otherwise /tmp/vantor-<uid>, created 0700.
// Either must be a real directory owned by this user that no one else can
// enter, or the call fails with kind PermissionDenied.
IoResult<std::filesystem::path> runtime_dir();

// Where the socket of the given name lives: runtime_dir()/name.
IoResult<std::filesystem::path> local_socket_path(std::string_view name);

// Binds and listens on a new socket file (mode 0600). An existing file at the
// path makes it fail with kind AddrInUse; see remove_stale_socket.
IoResult<UniqueFd> listen_owner_only(const std::filesystem::path& socket_path, int backlog);

// Removes a socket file left by an earlier listener. Only a socket owned by
// this user is removed; nothing at the path is fine; anything else is refused
// with kind AlreadyExists. The caller must hold the lock that proves no live
// listener uses it.
IoResult<void> remove_stale_socket(const std::filesystem::path& socket_path);

// The process, user and group of the other end of a connected socket.
IoResult<PeerCredentials> peer_credentials(int fd);

// The peer's credentials when its user is ours; else kind PermissionDenied.
IoResult<PeerCredentials> check_peer_is_owner(int fd);

// Connects a non-blocking socket to a listener and checks that the listener
// belongs to this user. No listener gives kind NotFound (no socket file) or
// ConnectionRefused (a stale file); a full backlog gives WouldBlock, after
// which the caller may try again.
IoResult<UniqueFd> connect_owner_only(const std::filesystem::path& socket_path);

// Bytes waiting to be read on a connected socket: a count (0 when the peer is
// still there but quiet), or nothing once the peer has closed its end.
IoResult<std::optional<std::size_t>> peek_available(int fd);

}  // namespace vantor::platform
