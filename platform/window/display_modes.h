// The display modes a display offers, as SDL lists them: size, depth and
// refresh rate. Depths are 15 for RGB555, 16 for RGB565 and 32 for the 24-
// and 32-bit formats (SDL cannot set 16-bit modes on current systems, but it
// may list them). Tests inject the list. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct DisplayModeInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t refreshRate = 0;  // Hz; 0 when unknown
};

// The modes of a display (0 is the primary), in SDL's order; empty without
// video or for a display that does not exist.
std::vector<DisplayModeInfo> DisplayModes(int display);

// Tests: the modes every display offers from now on (empty: SDL's again).
void SetDisplayModesForTesting(std::vector<DisplayModeInfo> modes);

}  // namespace platform
