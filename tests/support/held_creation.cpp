// Loaded into the daemon with LD_PRELOAD by tests, never linked into a
// program. While the file named by VANTOR_TEST_HOLD_ARMED exists, the
// creation of a new file named VANTOR_TEST_HOLD_NAME (in any folder) waits
// until that file is gone, having made the file VANTOR_TEST_HOLD_SEEN: an
// unpack held at that entry, with what came before it written.

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

OpenAt real_openat() {
    static const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    return real;
}

bool exists(const char* path) { return ::access(path, F_OK) == 0; }

void hold(const char* path, int flags) {
    if ((flags & O_CREAT) == 0 || path == nullptr) return;
    const char* name = std::getenv("VANTOR_TEST_HOLD_NAME");
    const char* armed = std::getenv("VANTOR_TEST_HOLD_ARMED");
    const char* seen = std::getenv("VANTOR_TEST_HOLD_SEEN");
    if (name == nullptr || armed == nullptr || seen == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash ? slash + 1 : path, name) != 0 || !exists(armed)) return;
    const int marker = real_openat()(AT_FDCWD, seen, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (marker >= 0) ::close(marker);
    const timespec tick{0, 10'000'000};
    while (exists(armed)) ::nanosleep(&tick, nullptr);
}

mode_t mode_of(int flags, va_list arguments) {
    if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE) return 0;
    return va_arg(arguments, mode_t);
}

}  // namespace

namespace {

int held_openat(int dir, const char* path, int flags, va_list arguments) {
    const mode_t mode = mode_of(flags, arguments);
    hold(path, flags);
    return real_openat()(dir, path, flags, mode);
}

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = held_openat(dir, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = held_openat(dir, path, flags, arguments);
    va_end(arguments);
    return fd;
}
