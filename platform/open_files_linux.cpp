#include "platform/open_files.h"

#include <sys/resource.h>

#include <cerrno>

namespace vantor::platform {

namespace {

// Written once before any thread and read only after: a child reads it
// between its fork and its exec, where nothing may lock.
rlimit given{};
bool raised = false;

}  // namespace

void raise_open_files_limit() {
    if (raised || ::getrlimit(RLIMIT_NOFILE, &given) != 0) return;
    raised = true;
    if (given.rlim_cur >= given.rlim_max) return;
    rlimit wanted = given;
    wanted.rlim_cur = given.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &wanted);
}

void give_back_open_files_limit() {
    if (!raised) return;
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return;
    // A hard limit lowered since bounds what is given back.
    now.rlim_cur = given.rlim_cur < now.rlim_max ? given.rlim_cur : now.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &now);
}

bool descriptors_short(int code) { return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM; }

}  // namespace vantor::platform
