// Loaded into the daemon (LD_PRELOAD) by tests, never linked into a program.
// While the file named by VANTOR_TEST_NAMESPACES_FULL exists, the next
// clone that asks for a user namespace fails with ENOSPC, as when every
// namespace the user may have is taken, and removes the file: one refusal,
// then namespaces are given again.

#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

namespace {

bool asks_for_user_namespace(long number, long first) {
    if (number == SYS_clone) return (static_cast<unsigned long>(first) & CLONE_NEWUSER) != 0;
    // clone3's first argument points at its flags.
    if (number == SYS_clone3 && first != 0)
        return (*reinterpret_cast<const std::uint64_t*>(first) & CLONE_NEWUSER) != 0;
    return false;
}

}  // namespace

extern "C" long syscall(long number, ...) {
    using Syscall = long (*)(long, ...);
    static const auto real = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
    va_list list;
    va_start(list, number);
    long a[6];
    for (long& argument : a) argument = va_arg(list, long);
    va_end(list);
    if (asks_for_user_namespace(number, a[0])) {
        const char* token = std::getenv("VANTOR_TEST_NAMESPACES_FULL");
        if (token && ::unlink(token) == 0) {
            errno = ENOSPC;
            return -1;
        }
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
