// The gradient layers of a styled glyph.
#include "image/bg.h"
#include "sprite/font/glyph_styling.h"

void LayMaskGradient(IKBg*, std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t, std::int32_t,
                     std::uint32_t, std::uint32_t) {}

void LayGlyphGradient(IKBg*, std::int32_t, std::int32_t, IKBg*, std::uint32_t, std::uint32_t) {}
