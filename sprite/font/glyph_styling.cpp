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

// The glyph's alpha with what makes the edge's fold quick, row by row:
// folding 255 gives 255 whatever came before, and folding 0 into v gives
// v − 1 (0 stays 0), so a fold may start at the last 255 of its window and
// pass a run of zeros in one step.
class FoldTables {
public:
    // Lanes folded side by side, and the zeros after each row that let the
    // last group of lanes read past the row's end.
    static constexpr std::int32_t kLanes = 16;

    explicit FoldTables(IKBg* glyph)
        : m_width(glyph->GetExtent()->width), m_height(glyph->GetExtent()->height),
          m_alpha(Cells()), m_last255(Cells()), m_zeroRun(Cells()),
          m_padded(static_cast<std::size_t>(PaddedStride()) * static_cast<std::size_t>(m_height)) {
        const std::uint32_t* const* rows = glyph->GetLines();
        for (std::int32_t y = 0; y < m_height; ++y) {
            std::int32_t last255 = -1;
            for (std::int32_t x = 0; x < m_width; ++x) {
                const auto a = static_cast<std::uint8_t>(rows[y][x] >> 24);
                m_alpha[At(x, y)] = a;
                m_padded[static_cast<std::size_t>(y) * PaddedStride() + x] = a;
                if (a == 255) last255 = x;
                m_last255[At(x, y)] = last255;
            }
            std::int32_t run = 0;
            for (std::int32_t x = m_width - 1; x >= 0; --x) {
                run = m_alpha[At(x, y)] == 0 ? run + 1 : 0;
                m_zeroRun[At(x, y)] = run;
            }
        }
    }

    // The fold of glyph rows firstRow … lastRow, columns firstColumn …
    // lastColumn (all inside the glyph), row by row.
    // Row y of the alpha with kLanes zeros after it.
    const std::uint8_t* PaddedRow(std::int32_t y) const {
        return m_padded.data() + static_cast<std::size_t>(y) * PaddedStride();
    }

    std::int32_t Fold(std::int32_t firstRow, std::int32_t lastRow, std::int32_t firstColumn,
                      std::int32_t lastColumn) const {
        std::int32_t v = 0;
        std::int32_t row = firstRow;
        std::int32_t column = firstColumn;
        for (std::int32_t y = lastRow; y >= firstRow; --y) {
            const std::int32_t last255 = m_last255[At(lastColumn, y)];
            if (last255 >= firstColumn) {
                v = 255;
                row = y;
                column = last255 + 1;
                break;
            }
        }
        for (; row <= lastRow; ++row, column = firstColumn) {
            while (column <= lastColumn) {
                const std::int32_t a = m_alpha[At(column, row)];
                if (a == 0) {
                    const std::int32_t run = std::min(m_zeroRun[At(column, row)], lastColumn - column + 1);
                    v = std::max(v - run, 0);
                    column += run;
                } else {
                    v = a + ((255 - a) * v) / 256;
                    ++column;
                }
            }
        }
        return v;
    }

private:
    std::int32_t PaddedStride() const { return m_width + kLanes; }
    std::size_t Cells() const { return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height); }
    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }

    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint8_t> m_alpha;
    std::vector<std::int32_t> m_last255;  // the last column of 255 at or before each, else −1
    std::vector<std::int32_t> m_zeroRun;  // zeros from each column on, in its row
    std::vector<std::uint8_t> m_padded;
};

// Folds the windows of kLanes neighbouring mask columns at once: lane i
// folds glyph columns first + i … first + i + reach of rows firstRow …
// lastRow. Every value stays within 0 … 255, so the products fit 16 bits and
// the 16-bit lanes compute exactly what the fold of one column computes.
void FoldLanes(const FoldTables& tables, std::int32_t first, std::int32_t reach, std::int32_t firstRow,
               std::int32_t lastRow, std::uint8_t* out) {
    static_assert(FoldTables::kLanes == 16);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    __m128i low = zero;
    __m128i high = zero;
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::uint8_t* alphas = tables.PaddedRow(row) + first;
        for (std::int32_t tap = 0; tap <= reach; ++tap) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphas + tap));
            const __m128i a0 = _mm_unpacklo_epi8(bytes, zero);
            const __m128i a1 = _mm_unpackhi_epi8(bytes, zero);
            low = _mm_add_epi16(a0, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, a0), low), 8));
            high = _mm_add_epi16(a1, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, a1), high), 8));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
#else
    std::uint16_t values[FoldTables::kLanes] = {};
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::uint8_t* alphas = tables.PaddedRow(row) + first;
        for (std::int32_t tap = 0; tap <= reach; ++tap)
            for (std::int32_t i = 0; i < FoldTables::kLanes; ++i) {
                const std::uint32_t a = alphas[tap + i];
                values[i] = static_cast<std::uint16_t>(a + (((255 - a) * values[i]) >> 8));
            }
    }
    for (std::int32_t i = 0; i < FoldTables::kLanes; ++i) out[i] = static_cast<std::uint8_t>(values[i]);
#endif
}

// FoldLanes at `first` and at first + kLanes, into 2 x kLanes bytes. Each
// lane's fold is a chain of dependent steps; with the two groups' chains
// side by side the processor runs one group's step while the other's waits.
void FoldLanePair(const FoldTables& tables, std::int32_t first, std::int32_t reach, std::int32_t firstRow,
                  std::int32_t lastRow, std::uint8_t* out) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    __m128i v[4] = {zero, zero, zero, zero};
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::uint8_t* alphas = tables.PaddedRow(row) + first;
        for (std::int32_t tap = 0; tap <= reach; ++tap) {
            const __m128i near = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphas + tap));
            const __m128i far = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphas + tap + FoldTables::kLanes));
            const __m128i a[4] = {_mm_unpacklo_epi8(near, zero), _mm_unpackhi_epi8(near, zero),
                                  _mm_unpacklo_epi8(far, zero), _mm_unpackhi_epi8(far, zero)};
            for (int k = 0; k < 4; ++k)
                v[k] = _mm_add_epi16(a[k], _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, a[k]), v[k]), 8));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v[0], v[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + FoldTables::kLanes), _mm_packus_epi16(v[2], v[3]));
#else
    FoldLanes(tables, first, reach, firstRow, lastRow, out);
    FoldLanes(tables, first + FoldTables::kLanes, reach, firstRow, lastRow, out + FoldTables::kLanes);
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
    const FoldTables tables(glyph);
    const std::int32_t reach = 2 * edge;
    // Mask columns whose whole window lies inside the glyph's columns fold
    // side by side, one tap for all of them at a time (the compiler's
    // vectors); the columns near the sides fold one by one.
    const std::int32_t firstInner = reach;
    const std::int32_t innerCount = std::max(w - reach, 0);
    std::uint8_t lanes[2 * FoldTables::kLanes];
    for (std::int32_t y = 0; y < maskHeight; ++y) {
        const std::int32_t firstRow = std::max(y - reach, 0);
        const std::int32_t lastRow = std::min(y, h - 1);
        if (firstRow > lastRow) continue;
        std::uint8_t* out = mask.data() + static_cast<std::size_t>(y) * maskWidth;
        for (std::int32_t i = 0; i < innerCount;) {
            // Lanes past the inner columns read the row's padding; their
            // values are dropped. Two groups go together while the second
            // still holds an inner column.
            const bool pair = i + FoldTables::kLanes < innerCount;
            if (pair)
                FoldLanePair(tables, i, reach, firstRow, lastRow, lanes);
            else
                FoldLanes(tables, i, reach, firstRow, lastRow, lanes);
            const std::int32_t group = pair ? 2 * FoldTables::kLanes : FoldTables::kLanes;
            std::copy_n(lanes, std::min(group, innerCount - i), out + firstInner + i);
            i += group;
        }
        for (std::int32_t x = 0; x < maskWidth; ++x) {
            if (x >= firstInner && x < firstInner + innerCount) continue;
            const std::int32_t firstColumn = std::max(x - reach, 0);
            const std::int32_t lastColumn = std::min(x, w - 1);
            if (firstColumn > lastColumn) continue;
            out[x] = static_cast<std::uint8_t>(std::min(tables.Fold(firstRow, lastRow, firstColumn, lastColumn), 255));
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
