// Mode 14 of the picture blit: the source composed onto the destination
// with the pixel library's overlay layer mode, through its stretch driver.
#pragma once

#include <cstdint>

#include "kernel/rect.h"

struct IKBg;

void OverlayBlt(IKBg& destination, IKBg& source, std::int32_t x, std::int32_t y, std::uint32_t opacity,
                const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip);
