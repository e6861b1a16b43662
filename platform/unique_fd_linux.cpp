/*
 * Closes the held descriptor before taking over the new one.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

namespace vantor::platform {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace vantor::platform
