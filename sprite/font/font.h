// One font face at one pixel size.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/wintypes.h"

// The metrics of one glyph in pixels: seven signed 16-bit fields, the same
// fourteen bytes a fixed-font file stores.
struct KLibGlyphInfo {
    std::int16_t advance = 0;     // also the glyph picture's width
    std::int16_t cellHeight = 0;  // the glyph picture's height
    std::int16_t size = 0;        // the pixel size the font was made for
    std::int16_t ascent = 0;
    std::int16_t leftBearing = 0;    // x of the glyph origin
    std::int16_t blackBoxWidth = 0;  // width of the inked part
    std::int16_t internalLeading = 0;
};
static_assert(sizeof(KLibGlyphInfo) == 14);

struct IKFont : IUnknown {
    // Makes the font for the face (null: "ＭＳ ゴシック") at the pixel size;
    // glyphs are rasterised at the size times the factor (the engine passes 4).
    virtual HRESULT Create(std::int32_t size, const char* face, std::int32_t factor) = 0;
};
