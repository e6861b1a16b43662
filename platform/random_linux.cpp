#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace vantor::platform {

void fill_random(std::span<std::uint8_t> out) noexcept {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Only ENOSYS (kernels before 3.17) is left; there is no safe fallback.
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace vantor::platform
