/*
 * Asks the kernel for four random bytes without blocking and falls back to a clock reading.
 */
#include "platform/system/random_seed.h"

#include <sys/random.h>

#include "platform/system/clock.h"

namespace platform {

std::uint32_t SystemRandom32() {
    std::uint32_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
    const std::int64_t ticks = PerformanceCounter();
    // Folds the upper half in, so both halves of the counter affect the seed.
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

}  // namespace platform
