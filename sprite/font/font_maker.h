// The font service: named font sets (a font with a text style) and styled
// glyphs.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/wintypes.h"

struct IKFont;

// How a text is drawn: sixteen 32-bit words. A zero word means none or 0.
struct FontStyle {
    // Flag bits: text colours (1 one, 3 two), shadow (0x10, 0x30), second
    // shadow (0x100, 0x300), edge (0x1000, 0x3000), blur (0x10000).
    std::uint32_t flags = 0;
    std::uint32_t textColor = 0;
    std::uint32_t textColor2 = 0;
    std::int32_t shadowX = 0;
    std::int32_t shadowY = 0;
    std::uint32_t shadowColor = 0;
    std::uint32_t shadowColor2 = 0;
    std::int32_t shadow2X = 0;
    std::int32_t shadow2Y = 0;
    std::uint32_t shadow2Color = 0;
    std::uint32_t shadow2Color2 = 0;
    std::uint32_t edgeSize = 0;
    std::uint32_t edgeColor = 0;
    std::uint32_t edgeColor2 = 0;
    std::uint32_t blurX = 0;
    std::uint32_t blurY = 0;
};
static_assert(sizeof(FontStyle) == 16 * 4);

struct IKFontMaker : IUnknown {
    // Stores (or replaces) the font set: a reference to the font and a copy of
    // the style. 0.
    virtual HRESULT SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) = 0;
};
