/*
 * Queries SIGHUP's disposition without changing it; a failed query counts as not ignored.
 */
#include "platform/hang_up.h"

#include <signal.h>

namespace vantor::platform {

bool hang_up_ignored() {
    struct sigaction current {};
    return ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace vantor::platform
