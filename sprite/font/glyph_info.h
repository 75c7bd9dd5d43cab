// The metrics of an outline glyph, divided down from the factor's scale.
#pragma once

#include <cstdint>

#include "platform/fonts/font_service.h"
#include "sprite/font/font.h"

// What a font knows of itself at the factor's scale (ascent and internal
// leading not yet divided).
struct GlyphInfoFrame {
    std::int32_t factor = 4;
    std::int32_t cellHeight = 0;  // already in pixels
    std::int32_t size = 0;
    std::int32_t ascent = 0;
    std::int32_t internalLeading = 0;
};

// Every division by the factor rounds to nearest by adding factor / 2 first
// (and truncates, as integer division does, for negative values).
KLibGlyphInfo GlyphInfoFromOutline(const platform::GlyphOutlineMetrics& outline, const GlyphInfoFrame& frame);
