#include "sprite/font/glyph_styling.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Lanes folded side by side.
constexpr std::int32_t kLanes = 16;

// The glyph's alpha, every row with `reach` zeros before it and enough after
// that any group of lanes reads inside; and one row of the same layout that
// marks the glyph's columns with 255. Mask column x's window starts at
// padded column x, so tap t of a group of mask columns g … reads padded
// columns g + t ….
class PaddedAlpha {
public:
    PaddedAlpha(IKBg* glyph, std::int32_t reach)
        : m_width(glyph->GetExtent()->width), m_stride(m_width + 3 * reach + 2 * kLanes),
          m_alpha(static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(glyph->GetExtent()->height)),
          m_inside(static_cast<std::size_t>(m_stride)) {
        const std::uint32_t* const* rows = glyph->GetLines();
        const std::int32_t height = glyph->GetExtent()->height;
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* out = m_alpha.data() + static_cast<std::size_t>(y) * m_stride + reach;
            for (std::int32_t x = 0; x < m_width; ++x) out[x] = static_cast<std::uint8_t>(rows[y][x] >> 24);
        }
        std::fill_n(m_inside.begin() + reach, m_width, std::uint8_t{255});
    }

    const std::uint8_t* Row(std::int32_t y) const { return m_alpha.data() + static_cast<std::size_t>(y) * m_stride; }
    const std::uint8_t* Inside() const { return m_inside.data(); }

private:
    std::int32_t m_width;
    std::int32_t m_stride;
    std::vector<std::uint8_t> m_alpha;
    std::vector<std::uint8_t> m_inside;
};

// Folds `Groups` groups of kLanes neighbouring mask columns from `first` at
// once: lane i folds the taps first + i + t (t = 0 … reach) of rows firstRow
// … lastRow, in row order. Where the window reaches past the glyph's sides
// (Masked), a tap outside leaves the lane as it was, as the rule skips it.
// Every value stays within 0 … 255, so the products fit 16 bits and the
// 16-bit lanes compute exactly what the fold of one column computes; with
// two groups the processor runs one group's dependent step while the
// other's waits.
template <int Groups, bool Masked>
void FoldGroups(const PaddedAlpha& padded, std::int32_t first, std::int32_t reach, std::int32_t firstRow,
                std::int32_t lastRow, std::uint8_t* out) {
    constexpr int kVectors = 2 * Groups;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    __m128i v[kVectors];
    for (int k = 0; k < kVectors; ++k) v[k] = zero;
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::uint8_t* alphas = padded.Row(row) + first;
        const std::uint8_t* inside = padded.Inside() + first;
        for (std::int32_t tap = 0; tap <= reach; ++tap) {
            for (int group = 0; group < Groups; ++group) {
                const std::int32_t at = tap + group * kLanes;
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphas + at));
                const __m128i a[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
                __m128i keep[2] = {zero, zero};
                if constexpr (Masked) {
                    const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inside + at));
                    keep[0] = _mm_unpacklo_epi8(marks, marks);
                    keep[1] = _mm_unpackhi_epi8(marks, marks);
                }
                for (int half = 0; half < 2; ++half) {
                    __m128i& lane = v[2 * group + half];
                    const __m128i folded = _mm_add_epi16(
                        a[half], _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, a[half]), lane), 8));
                    if constexpr (Masked)
                        lane = _mm_or_si128(_mm_and_si128(keep[half], folded), _mm_andnot_si128(keep[half], lane));
                    else
                        lane = folded;
                }
            }
        }
    }
    for (int group = 0; group < Groups; ++group)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + group * kLanes),
                         _mm_packus_epi16(v[2 * group], v[2 * group + 1]));
#else
    std::uint16_t values[Groups * kLanes] = {};
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::uint8_t* alphas = padded.Row(row) + first;
        const std::uint8_t* inside = padded.Inside() + first;
        for (std::int32_t tap = 0; tap <= reach; ++tap)
            for (std::int32_t i = 0; i < Groups * kLanes; ++i) {
                if (Masked && inside[tap + i] == 0) continue;
                const std::uint32_t a = alphas[tap + i];
                values[i] = static_cast<std::uint16_t>(a + (((255 - a) * values[i]) >> 8));
            }
    }
    for (std::int32_t i = 0; i < Groups * kLanes; ++i) out[i] = static_cast<std::uint8_t>(values[i]);
#endif
}

}  // namespace

std::vector<std::uint8_t> DilatedCoverage(IKBg* glyph, std::int32_t edge) {
    const std::int32_t w = glyph->GetExtent()->width;
    const std::int32_t h = glyph->GetExtent()->height;
    const std::int32_t maskWidth = w + 2 * edge;
    const std::int32_t maskHeight = h + 2 * edge;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(std::max(maskWidth, 0)) *
                                   static_cast<std::size_t>(std::max(maskHeight, 0)));
    if (mask.empty() || w <= 0 || h <= 0 || !glyph->GetPixels()) return mask;
    if (edge == 0) {
        const std::uint32_t* const* rows = glyph->GetLines();
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                mask[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(rows[y][x] >> 24);
        return mask;
    }
    const std::int32_t reach = 2 * edge;
    const PaddedAlpha padded(glyph, reach);
    // Groups whose every used column's window lies inside the glyph's
    // columns (x − reach ≥ 0 and x ≤ w − 1) fold without the marks; lanes
    // past the mask's width fold padding and are dropped.
    auto inner = [&](std::int32_t first, std::int32_t used) { return first >= reach && first + used - 1 <= w - 1; };
    std::uint8_t lanes[2 * kLanes];
    for (std::int32_t y = 0; y < maskHeight; ++y) {
        const std::int32_t firstRow = std::max(y - reach, 0);
        const std::int32_t lastRow = std::min(y, h - 1);
        if (firstRow > lastRow) continue;
        std::uint8_t* out = mask.data() + static_cast<std::size_t>(y) * maskWidth;
        for (std::int32_t first = 0; first < maskWidth;) {
            const bool pair = first + kLanes < maskWidth;
            const std::int32_t group = pair ? 2 * kLanes : kLanes;
            const std::int32_t used = std::min(group, maskWidth - first);
            if (pair) {
                if (inner(first, used))
                    FoldGroups<2, false>(padded, first, reach, firstRow, lastRow, lanes);
                else
                    FoldGroups<2, true>(padded, first, reach, firstRow, lastRow, lanes);
            } else {
                if (inner(first, used))
                    FoldGroups<1, false>(padded, first, reach, firstRow, lastRow, lanes);
                else
                    FoldGroups<1, true>(padded, first, reach, firstRow, lastRow, lanes);
            }
            std::copy_n(lanes, used, out + first);
            first += group;
        }
    }
    return mask;
}

namespace {

// The smallest rectangle holding every pixel that is not 0 (right and bottom
// exclusive); empty (right <= left) when there is none.
KLibRect NonZeroBox(IKBg* picture) {
    const std::int32_t width = picture->GetExtent()->width;
    const std::int32_t height = picture->GetExtent()->height;
    KLibRect box{width, height, 0, 0};
    if (!picture->GetPixels()) return box;
    const std::uint32_t* const* rows = picture->GetLines();
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = rows[y];
        std::int32_t first = 0;
        while (first < width && row[first] == 0) ++first;
        if (first == width) continue;
        std::int32_t last = width - 1;
        while (row[last] == 0) --last;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last + 1);
        box.top = std::min(box.top, y);
        box.bottom = y + 1;
    }
    return box;
}

// The box grown by (x, y) on every side and cut to the picture.
KLibRect Grown(const KLibRect& box, std::int32_t x, std::int32_t y, IKBg* picture) {
    return KLibRect{std::max(box.left - x, 0), std::max(box.top - y, 0),
                    std::min(box.right + x, picture->GetExtent()->width),
                    std::min(box.bottom + y, picture->GetExtent()->height)};
}

}  // namespace

void BlurStyledGlyph(IKBg* picture, std::int32_t blurX, std::int32_t blurY) {
    // A pixel whose window holds only pixels of 0 averages to 0 and was 0, so
    // each pass runs over the drawn pixels' box grown by its reach only: the
    // margins the blur leaves around a glyph, and the cell's empty rows and
    // columns, are not averaged.
    KLibRect drawn = NonZeroBox(picture);
    if (drawn.right <= drawn.left) return;
    auto pass = [&](std::int32_t x, std::int32_t y) {
        drawn = Grown(drawn, x, y, picture);
        picture->BoxBlur(x, y, x, y, &drawn);
    };
    if (blurX < 2 && blurY < 2) {
        pass(blurX, blurY);
        return;
    }
    const std::int32_t halfX = blurX / 2;
    const std::int32_t halfY = blurY / 2;
    pass(halfX, halfY);
    pass(blurX - halfX, blurY - halfY);
}
