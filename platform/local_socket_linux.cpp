/*
 * Builds both ends of an owner-only Unix stream socket. A path comes from local_socket_path, which
 * places a name in the verified runtime folder; listen_owner_only and connect_owner_only both turn
 * it into an address through socket_address. The connecting side checks the listener's user
 * itself, while an accepting caller has to pass each accepted descriptor to check_peer_is_owner. A
 * listener restarting over a leftover file calls remove_stale_socket before listening, since bind
 * refuses an existing path.
 */
#include "platform/local_socket.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantor::platform {

namespace {

constexpr std::string_view kNotPrivate = "runtime directory is not private to this user";

IoResult<void> check_private_dir(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail_last_os_error();
    // The mask 077 covers every group and other permission: mode 0750 leaves 050 and is refused,
    // 0700 leaves 0 and passes.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        return fail(ErrorKind::PermissionDenied, std::string(kNotPrivate));
    }
    return {};
}

// A socket's address. A path longer than an address holds (a deep runtime
// folder) is reached through the folder's descriptor under /proc/self/fd,
// which `folder` then keeps open for as long as the address is used.
IoResult<sockaddr_un> socket_address(const std::filesystem::path& socket_path, UniqueFd& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = socket_path.native();
    // A path-bound socket only: an empty name would mean the abstract namespace.
    if (text.empty() || text.find('\0') != std::string::npos) return fail(ErrorKind::InvalidInput);
    if (text.size() >= sizeof address.sun_path) {
        // O_PATH is enough to resolve names below the folder; it is not opened for reading.
        folder.reset(::open(socket_path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder) return fail_last_os_error();
        text = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + socket_path.filename().native();
        if (text.size() >= sizeof address.sun_path) {
            // The 20 bytes are the 14 of "/proc/self/fd/", a slash and up to five descriptor
            // digits. With a 108-byte sun_path, a name shorter than 88 bytes fits even then.
            return fail(ErrorKind::InvalidInput,
                        "socket name must be shorter than " + std::to_string(sizeof address.sun_path - 20) + " bytes");
        }
    }
    // The address was zeroed and the text is shorter than sun_path, so a terminating zero always
    // follows the copy.
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

}  // namespace

IoResult<std::filesystem::path> runtime_dir() {
    // A relative or empty value counts as unset. An absolute one that fails the check is an error,
    // with no fall-back to /tmp, so both ends never silently settle on different folders for that
    // reason.
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"); env != nullptr && env[0] == '/') {
        std::filesystem::path dir(env);
        if (auto ok = check_private_dir(dir); !ok) return std::unexpected(ok.error());
        return dir;
    }
    std::filesystem::path dir = "/tmp/vantor-" + std::to_string(::getuid());
    // An existing entry is accepted here only to be judged by the check below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail_last_os_error();
    // Someone else may have made it first: it must be ours and closed to others.
    if (auto ok = check_private_dir(dir); !ok) return std::unexpected(ok.error());
    return dir;
}

IoResult<std::filesystem::path> local_socket_path(std::string_view name) {
    // Tested before runtime_dir(), so a bad name fails without creating a folder. Refusing '/'
    // keeps the name to a single path component.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return fail(ErrorKind::InvalidInput);
    }
    auto dir = runtime_dir();
    if (!dir) return dir;
    return *dir / std::string(name);
}

IoResult<UniqueFd> listen_owner_only(const std::filesystem::path& socket_path, int backlog) {
    UniqueFd folder;
    auto address = socket_address(socket_path, folder);
    if (!address) return std::unexpected(address.error());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail_last_os_error();
    // On failure the path is left alone: the file there may belong to another listener.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return fail_last_os_error();
    }
    // bind() honours the umask; narrow the file to the owner before anyone can
    // be accepted (peers are checked on accept as well).
    if (::chmod(socket_path.c_str(), 0600) != 0 || ::listen(fd.get(), backlog) != 0) {
        // Taken before the unlink, which could overwrite errno. The file is ours by now, as bind
        // created it, so it is removed; left behind, it would make the next bind fail with
        // AddrInUse.
        IoError error = IoError::last_os_error();
        ::unlink(socket_path.c_str());
        return std::unexpected(error);
    }
    return fd;
}

IoResult<void> remove_stale_socket(const std::filesystem::path& socket_path) {
    struct stat st {};
    // lstat judges the entry itself, so a symbolic link to a socket is refused rather than
    // followed.
    if (::lstat(socket_path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return fail_last_os_error();
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
        return fail(ErrorKind::AlreadyExists, "socket path is taken by something else");
    }
    // Someone else removing the file after the lstat gives the wanted result too, so ENOENT is no
    // failure.
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) return fail_last_os_error();
    return {};
}

IoResult<PeerCredentials> peer_credentials(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return fail_last_os_error();
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

IoResult<PeerCredentials> check_peer_is_owner(int fd) {
    auto cred = peer_credentials(fd);
    if (!cred) return cred;
    // The process never changes its user: asked once.
    static const uid_t own = ::getuid();
    if (cred->uid != own) return fail(ErrorKind::PermissionDenied, "peer belongs to another user");
    return cred;
}

IoResult<UniqueFd> connect_owner_only(const std::filesystem::path& socket_path) {
    UniqueFd folder;
    auto address = socket_address(socket_path, folder);
    if (!address) return std::unexpected(address.error());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fail_last_os_error();
    // A full backlog fails with EAGAIN on this non-blocking socket, which becomes WouldBlock; only
    // an interrupted call is repeated here. The returned descriptor stays non-blocking.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        if (errno != EINTR) return fail_last_os_error();
    }
    // The listener's credentials were recorded when it called listen().
    if (auto owner = check_peer_is_owner(fd.get()); !owner) return std::unexpected(owner.error());
    return fd;
}

// The one-byte peek comes first because FIONREAD alone reports 0 both for a quiet peer and for a
// closed one. MSG_PEEK leaves the byte in the queue, so it is still part of the count.
IoResult<std::optional<std::size_t>> peek_available(int fd) {
    char probe;
    ssize_t n;
    do {
        n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // End of stream shows only after the queued bytes are read: a peer that sent 5 bytes and
    // closed still gives 5 until they are consumed.
    if (n == 0) return std::optional<std::size_t>{};
    if (n < 0) {
        // An optional holding 0, unlike the empty one that stands for a closed peer.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::size_t>{0};
        // A broken connection is reported as closed, not as an error.
        if (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE) return std::optional<std::size_t>{};
        return fail_last_os_error();
    }
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) != 0) return fail_last_os_error();
    return std::optional<std::size_t>{static_cast<std::size_t>(available)};
}

}  // namespace vantor::platform
