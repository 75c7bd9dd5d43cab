// The pieces of a styled glyph: where the glyph sits in the styled picture,
// the edge's dilated coverage, and the layers laid over the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/rect.h"
#include "sprite/font/font_maker.h"

struct IKBg;

// Edge sizes and blur extents are cut to 0 … this many pixels.
inline constexpr std::int32_t kLargestStyleExtent = 64;
// Styled pictures larger than this either way are refused.
inline constexpr std::int64_t kLargestStyledSide = 16384;

// The margins around a w × h glyph in its styled picture, and what the style
// asks for, with its extents cut to 0 … kLargestStyleExtent.
struct GlyphMargins {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    std::int32_t edge = 0;  // 0 without the edge bit
    std::int32_t blurX = 0;
    std::int32_t blurY = 0;

    static GlyphMargins Of(const FontStyle& style);
    std::int64_t Width(std::int32_t glyphWidth) const { return left + glyphWidth + right; }
    std::int64_t Height(std::int32_t glyphHeight) const { return top + glyphHeight + bottom; }
};

// A glyph's alpha, read from a picture's pixels (alpha in the top byte) or
// from coverage bytes (rows of `width` bytes).
struct GlyphAlpha {
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* const* rows = nullptr;
    const std::uint8_t* coverage = nullptr;

    // A picture's alpha; empty for a picture without pixels.
    static GlyphAlpha Of(IKBg* glyph);
    bool Empty() const { return width <= 0 || height <= 0 || (!rows && !coverage); }
    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        return coverage ? coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x] : rows[y][x] >> 24;
    }
};

// The glyph's coverage grown by `edge` pixels on every side: (w + 2e) ×
// (h + 2e) bytes. Each byte folds the glyph alpha values a of the glyph
// columns x − 2e … x and rows y − 2e … y that lie in the glyph, row by row,
// as v := a + (255 − a) × v / 256 from v = 0. Without an edge it is the
// glyph's alpha.
std::vector<std::uint8_t> DilatedCoverage(IKBg* glyph, std::int32_t edge);
// The same of a glyph's alpha into a buffer the caller keeps between glyphs.
void DilateCoverage(const GlyphAlpha& glyph, std::int32_t edge, std::vector<std::uint8_t>& mask);

// A style colour (red in bits 0-7 … alpha in 24-31) as the gradient kernels
// take it (0xAARRGGBB).
constexpr std::uint32_t KernelColor(std::uint32_t styleColor) {
    return (styleColor & 0xFF00FF00u) | ((styleColor & 0xFFu) << 16) | ((styleColor >> 16) & 0xFFu);
}

// Lays a vertical gradient from `top` to `bottom` over the picture at
// (x, y): through the mask's bytes, or through the glyph's alpha (its whole
// box when it has none). The rectangle lies inside the picture.
void LayMaskGradient(IKBg* picture, std::int32_t x, std::int32_t y, const std::uint8_t* mask, std::int32_t width,
                     std::int32_t height, std::uint32_t top, std::uint32_t bottom);
void LayGlyphGradient(IKBg* picture, std::int32_t x, std::int32_t y, IKBg* glyph, std::uint32_t top,
                      std::uint32_t bottom);
// As LayGlyphGradient lays a glyph picture with alpha made from these
// coverage bytes (width × height, rows in order).
void LayCoverageGradient(IKBg* picture, std::int32_t x, std::int32_t y, const std::uint8_t* coverage,
                         std::int32_t width, std::int32_t height, std::uint32_t top, std::uint32_t bottom);

// Blurs the whole picture: one pass (bx, by, bx, by) when both are below 2,
// else (bx / 2, by / 2, …) and then the rest.
void BlurStyledGlyph(IKBg* picture, std::int32_t blurX, std::int32_t blurY);
