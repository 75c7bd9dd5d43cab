// One value of the system's random source, for seeding the engine's own
// generators where a pick must differ from one run to the next.
#pragma once

#include <cstdint>

namespace platform {

// 32 bits from the system's random source; when it cannot answer, bits of
// the performance counter stand in (a seed, never a secret).
std::uint32_t SystemRandom32();

}  // namespace platform
