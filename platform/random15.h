// The 15-bit pseudo-random generator the engine uses wherever its behaviour
// depends on that range (the C runtime's rand() on the engine's first
// platform): values 0 to 32767, the same sequence for the same seed.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kRandom15Max = 32767;

// One generator of the process, shared by every thread (each call is atomic).
// Seed 1 at start.
int Random15();
void SeedRandom15(std::uint32_t seed);

}  // namespace platform
