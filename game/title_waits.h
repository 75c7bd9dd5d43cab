// Two small waits of the game shell.
#pragma once

#include <cstdint>

// Runs application frames until the milliseconds have passed on a fresh
// stopwatch; 0 or less runs none.
void WaitMs(std::int32_t milliseconds);
// Fades the music out over 4000 ms and cross-fades the screen over 2000 ms;
// the screen reached is then the start of the next transition.
void FadeOutGameScene();
