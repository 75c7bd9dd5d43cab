// Whether the cursor wants the menu bar in full screen: the band at the top
// of the screen where resting the cursor shows the bar, and what keeps a
// shown bar up once the cursor has left the band.
#pragma once

#include <cstdint>

#include "device/menubar.h"

struct KLibMenubarBand {
    std::int32_t topMargin = 40;   // the band starts this far above the client area
    std::int32_t bandHeight = 20;  // and reaches this far into it
    std::int32_t sideMargin = 40;  // and this far beyond each side
};

// What one frame knows: the client width, the cursor in client and in screen
// coordinates, whether the bar is shown, and what its showing recorded (the
// height it took, the cursor then, whether a drop-down is open).
struct KLibMenubarCursorFacts {
    std::int32_t clientWidth = 0;
    std::int32_t clientX = 0;
    std::int32_t clientY = 0;
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    bool barShown = false;
    KLibMenubarInfo info;
};

// Whether the cursor counts as in the band (the bar is wanted, and input is
// the menu's this frame). The band is the client rectangle widened by the
// side margin, from the top margin above the client's top to the band height
// below it, moved up by the bar's height while the bar is shown (the bar
// then lies above the client area). Out of the band a shown bar still counts
// while a drop-down is open, or while the cursor has not moved since the bar
// appeared (the bar pushed the client area down under a still cursor).
bool IsMenubarCursorInBand(const KLibMenubarCursorFacts& facts, const KLibMenubarBand& band);
