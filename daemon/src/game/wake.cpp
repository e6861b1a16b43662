/*
 * Wakes a sleeping thread through an eventfd counter: each ring adds one, and a single drain
 * resets it to zero.
 */
#include "game/wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vantor::game {

Wake::Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Wake::ring() const {
    const std::uint64_t one = 1;
    (void)!::write(fd_.get(), &one, sizeof one);
}

void Wake::drain() const {
    std::uint64_t count = 0;
    (void)!::read(fd_.get(), &count, sizeof count);
}

}  // namespace vantor::game
