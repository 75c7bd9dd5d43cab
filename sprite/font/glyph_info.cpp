/*
 * Scales a glyph's enlarged metrics down to pixels; cell height and size are copied undivided.
 */
#include "sprite/font/glyph_info.h"

KLibGlyphInfo GlyphInfoFromOutline(const platform::GlyphOutlineMetrics& outline, const GlyphInfoFrame& frame) {
    const std::int64_t f = frame.factor;
    const std::int64_t half = f / 2;
    // With factor 4, 10 becomes 12 / 4 = 3 and -10 becomes -8 / 4 = -2. The factor must not be 0.
    auto divide = [&](std::int64_t value) { return static_cast<std::int16_t>((value + half) / f); };
    KLibGlyphInfo info;
    info.advance = divide(outline.cellIncX);
    info.cellHeight = static_cast<std::int16_t>(frame.cellHeight);
    info.size = static_cast<std::int16_t>(frame.size);
    info.ascent = divide(frame.ascent);
    info.leftBearing = divide(outline.originX);
    info.blackBoxWidth = divide(outline.blackBoxX);
    info.internalLeading = divide(frame.internalLeading);
    return info;
}
