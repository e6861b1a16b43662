// Loaded into the daemon with LD_PRELOAD by tests, never linked into a
// program. While the file named by VANTOR_TEST_THREADS_LEFT exists,
// pthread_create makes as many more threads as the number the file holds
// (none when it is empty), counting it down in the file, and then fails with
// EAGAIN, as on a system out of threads.

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex counting;

// Whether one more thread may be made; takes it from the file's count.
bool may_start() {
    const char* path = std::getenv("VANTOR_TEST_THREADS_LEFT");
    if (path == nullptr) return true;
    std::lock_guard lock(counting);
    std::FILE* file = std::fopen(path, "r+");
    if (file == nullptr) return true;
    long left = 0;
    if (std::fscanf(file, "%ld", &left) != 1) left = 0;
    const bool allowed = left > 0;
    if (allowed) {
        std::rewind(file);
        std::fprintf(file, "%ld\n", left - 1);
    }
    std::fclose(file);
    return allowed;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (!may_start()) return EAGAIN;
    return real(thread, attributes, start, argument);
}
