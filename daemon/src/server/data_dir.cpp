/*
 * Claims a data directory in two steps: `lock_data_dir` creates and checks the directory and takes
 * its lock file, then `bind_desktop_pipe` derives the socket's path from the directory and listens
 * there.
 */
#include "server/data_dir.h"

#include <cerrno>

#include "desktop_dir/desktop_dir.h"
#include "platform/directories.h"
#include "platform/file_kind.h"
#include "platform/local_socket.h"
#include "platform/try.h"

namespace vantor::server {

using platform::ErrorKind;
using platform::fail;

platform::IoResult<platform::FileLock> lock_data_dir(const std::filesystem::path& data_dir) {
    if (!data_dir.is_absolute()) return fail(ErrorKind::Other, "desktop directory must be absolute");
    // Something else in the way is named by the check below.
    if (auto made = platform::create_private_directories(data_dir);
        !made && made.error().kind() != ErrorKind::AlreadyExists && made.error().kind() != ErrorKind::NotADirectory) {
        return std::unexpected(made.error());
    }
    if (auto valid = desktop_dir::validate_desktop_dir(data_dir); !valid) return std::unexpected(valid.error());

    auto path = data_dir / "daemon.lock";
    // A link or a folder in the lock's place is refused rather than followed.
    if (auto kind = platform::entry_kind_no_follow(path)) {
        if (*kind != platform::EntryKind::regular) return fail(ErrorKind::Other, "desktop lock must be a regular file");
    }
    // Also reached when the entry's kind could not be read; the lock attempt then decides the
    // outcome.
    auto lock = platform::FileLock::try_lock_exclusive(path);
    if (!lock) {
        // An entry swapped in after the check can still surface as ELOOP (a link) or EISDIR (a
        // folder) and gets the same message; other errors pass through unchanged.
        int code = lock.error().os_code();
        if (code == ELOOP || code == EISDIR) return fail(ErrorKind::Other, "desktop lock must be a regular file");
    }
    return lock;
}

platform::IoResult<DesktopPipe> bind_desktop_pipe(const std::filesystem::path& data_dir) {
    auto name = VANTOR_TRY(desktop_dir::desktop_pipe_name(data_dir));
    auto path = VANTOR_TRY(platform::local_socket_path(name));
    // Binding a Unix socket fails while its path exists, so a leftover file has to go before
    // listening.
    VANTOR_TRY(platform::remove_stale_socket(path));
    auto fd = VANTOR_TRY(platform::listen_owner_only(path, 64));
    return DesktopPipe{std::move(fd), std::move(path)};
}

}  // namespace vantor::server
