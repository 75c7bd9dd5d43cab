// One piece of one pixel line of the screen in a strip wipe: a rectangle
// one pixel thick across the line that fades from the old picture to the new
// over its own time window.
#pragma once

#include <cstdint>

#include "kernel/rect.h"

struct WipeStrip {
    std::int32_t start = 0;  // ms
    std::int32_t end = 0;    // ms
    KLibRect source{};       // in the new picture
    KLibPoint position{};    // the rectangle's left and top
    std::uint8_t startLevel = 0;
    std::uint8_t endLevel = 255;
    std::uint8_t level = 0;   // computed each step
    KLibPoint drawPosition{};  // computed each step
};
