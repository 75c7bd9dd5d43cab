#include "sprite/font/glyph_styling.h"

#include <algorithm>

#include "image/bg.h"

namespace {

std::int32_t CutExtent(std::int32_t value) { return std::clamp(value, 0, kLargestStyleExtent); }

}  // namespace

GlyphMargins GlyphMargins::Of(const FontStyle& style) {
    GlyphMargins m;
    m.edge = (style.flags & kFontEdge) ? CutExtent(style.edgeSize) : 0;
    const std::int64_t e = m.edge;
    if (style.flags & kFontShadow) {
        m.left = std::max<std::int64_t>(e - style.shadowX, 0);
        m.top = std::max<std::int64_t>(e - style.shadowY, 0);
        m.right = std::max<std::int64_t>(e + style.shadowX, 0);
        m.bottom = std::max<std::int64_t>(e + style.shadowY, 0);
    }
    if (style.flags & kFontShadow2) {
        m.left = std::max<std::int64_t>(m.left, -static_cast<std::int64_t>(style.shadow2X));
        m.top = std::max<std::int64_t>(m.top, -static_cast<std::int64_t>(style.shadow2Y));
        m.right = std::max<std::int64_t>(m.right, style.shadow2X);
        m.bottom = std::max<std::int64_t>(m.bottom, style.shadow2Y);
    }
    m.left = std::max(m.left, e);
    m.top = std::max(m.top, e);
    m.right = std::max(m.right, e);
    m.bottom = std::max(m.bottom, e);
    if (style.flags & kFontBlur) {
        m.blurX = CutExtent(style.blurX);
        m.blurY = CutExtent(style.blurY);
        m.left += m.blurX;
        m.right += m.blurX;
        m.top += m.blurY;
        m.bottom += m.blurY;
    }
    return m;
}

std::vector<std::uint8_t> DilatedCoverage(IKBg* glyph, std::int32_t edge) {
    const std::int32_t w = glyph->GetExtent()->width;
    const std::int32_t h = glyph->GetExtent()->height;
    const std::int32_t maskWidth = w + 2 * edge;
    const std::int32_t maskHeight = h + 2 * edge;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(std::max(maskWidth, 0)) *
                                   static_cast<std::size_t>(std::max(maskHeight, 0)));
    if (mask.empty() || !glyph->GetPixels()) return mask;
    const std::uint32_t* const* rows = glyph->GetLines();
    auto alpha = [&](std::int32_t x, std::int32_t y) { return static_cast<std::int32_t>(rows[y][x] >> 24); };
    if (edge == 0) {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) mask[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(alpha(x, y));
        return mask;
    }
    const std::int32_t reach = 2 * edge;
    for (std::int32_t y = 0; y < maskHeight; ++y) {
        const std::int32_t firstRow = std::max(y - reach, 0);
        const std::int32_t lastRow = std::min(y, h - 1);
        for (std::int32_t x = 0; x < maskWidth; ++x) {
            const std::int32_t firstColumn = std::max(x - reach, 0);
            const std::int32_t lastColumn = std::min(x, w - 1);
            std::int32_t v = 0;
            for (std::int32_t gy = firstRow; gy <= lastRow; ++gy)
                for (std::int32_t gx = firstColumn; gx <= lastColumn; ++gx) {
                    const std::int32_t a = alpha(gx, gy);
                    v = a + ((255 - a) * v) / 256;
                }
            mask[static_cast<std::size_t>(y) * maskWidth + x] = static_cast<std::uint8_t>(std::min(v, 255));
        }
    }
    return mask;
}

void BlurStyledGlyph(IKBg* picture, std::int32_t blurX, std::int32_t blurY) {
    if (blurX < 2 && blurY < 2) {
        picture->BoxBlur(blurX, blurY, blurX, blurY, nullptr);
        return;
    }
    const std::int32_t halfX = blurX / 2;
    const std::int32_t halfY = blurY / 2;
    picture->BoxBlur(halfX, halfY, halfX, halfY, nullptr);
    picture->BoxBlur(blurX - halfX, blurY - halfY, blurX - halfX, blurY - halfY, nullptr);
}
