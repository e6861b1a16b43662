// Loaded into the daemon with LD_PRELOAD by tests, never linked into a
// program. While the file named by VANTOR_TEST_ACCEPT_FAILS exists, accept4
// fails with EINVAL when a client waits, as it does on a listener that is no
// longer one (with none waiting it answers as ever: a wake-up that finds
// nothing stays harmless). While
// the file named by VANTOR_TEST_LINGER exists, the process, once its main
// has returned, waits before it ends: as one that still finishes work of its
// own.

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool exists(const char* variable) {
    const char* path = std::getenv(variable);
    return path && ::access(path, F_OK) == 0;
}

}  // namespace

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    using Accept4 = int (*)(int, sockaddr*, socklen_t*, int);
    static const auto real = reinterpret_cast<Accept4>(::dlsym(RTLD_NEXT, "accept4"));
    pollfd waiting{fd, POLLIN, 0};
    if (exists("VANTOR_TEST_ACCEPT_FAILS") && ::poll(&waiting, 1, 0) == 1) {
        errno = EINVAL;
        return -1;
    }
    return real(fd, address, length, flags);
}

__attribute__((destructor)) static void linger() {
    for (int i = 0; i < 3000 && exists("VANTOR_TEST_LINGER"); ++i) ::usleep(10'000);
}
