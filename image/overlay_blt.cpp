#include "image/overlay_blt.h"

#include "image/bg.h"

// Draws nothing until the pixel library's blit drivers are built.
void OverlayBlt(IKBg&, IKBg&, std::int32_t, std::int32_t, std::uint32_t, const KLibRect*, const KLibSize*,
                const KLibRect*) {}
