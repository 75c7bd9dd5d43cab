#include "sprite/font/glyph_styling.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/bg.h"
#include "pixel/cpu_features.h"
#include "platform/system/cpu.h"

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

// The fold v := a + (255 − a) × v / 256 of a tap inside the glyph, and one
// that leaves v as it is for a tap outside, are the one step
// v := a + k × v / 256 with k = 255 − a inside and a = 0, k = 256 outside:
// the taps carry their k, so every lane runs the same steps and no lane
// needs a mask. Every value stays within 0 … 255 and k × v below 2^16, so
// 16-bit lanes compute exactly what the fold of one column computes.
//
// The glyph's rows are laid out padded: `reach` outside taps before each
// row and enough after it that any group of lanes reads inside; tap t of mask
// column x reads padded column x + t.
class FoldTaps {
public:
    static constexpr std::int32_t kSpareLanes = 48;  // the widest group of lanes a step reads

    // Rows firstRow … lastRow of the glyph.
    FoldTaps(const GlyphAlpha& glyph, std::int32_t reach, std::int32_t firstRow, std::int32_t lastRow)
        : m_firstRow(firstRow), m_stride(glyph.width + 2 * reach + kSpareLanes) {
        const std::int32_t width = glyph.width;
        const std::size_t size = static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(lastRow - firstRow + 1);
        std::vector<std::uint16_t>& alphas = Buffers().alphas;
        std::vector<std::uint16_t>& keeps = Buffers().keeps;
        alphas.assign(size, 0);
        keeps.assign(size, 256);
        for (std::int32_t y = firstRow; y <= lastRow; ++y) {
            const std::size_t at = static_cast<std::size_t>(y - firstRow) * m_stride + reach;
            std::uint16_t* a = alphas.data() + at;
            std::uint16_t* k = keeps.data() + at;
            if (glyph.coverage) {
                const std::uint8_t* row = glyph.coverage + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                for (std::int32_t x = 0; x < width; ++x) {
                    a[x] = row[x];
                    k[x] = static_cast<std::uint16_t>(255 - row[x]);
                }
            } else {
                const std::uint32_t* row = glyph.rows[y];
                for (std::int32_t x = 0; x < width; ++x) {
                    a[x] = static_cast<std::uint16_t>(row[x] >> 24);
                    k[x] = static_cast<std::uint16_t>(255 - (row[x] >> 24));
                }
            }
        }
        m_alphas = alphas.data();
        m_keeps = keeps.data();
    }

    // Lets a thread's buffers go when a large glyph grew them.
    static void Trim() {
        constexpr std::size_t kKept = 128u << 10;
        if (Buffers().alphas.capacity() > kKept) Buffers() = TapBuffers{};
    }

    const std::uint16_t* Alphas(std::int32_t row) const { return m_alphas + Offset(row); }
    const std::uint16_t* Keeps(std::int32_t row) const { return m_keeps + Offset(row); }

private:
    struct TapBuffers {
        std::vector<std::uint16_t> alphas;
        std::vector<std::uint16_t> keeps;
    };
    // Kept per thread: a page's glyphs take turns on the workers.
    static TapBuffers& Buffers() {
        thread_local TapBuffers buffers;
        return buffers;
    }

    std::size_t Offset(std::int32_t row) const { return static_cast<std::size_t>(row - m_firstRow) * m_stride; }

    std::int32_t m_firstRow;
    std::int32_t m_stride;
    const std::uint16_t* m_alphas = nullptr;
    const std::uint16_t* m_keeps = nullptr;
};

// Mask columns first … first + count − 1 (count ≤ kSpareLanes) of one mask
// row, folding rows firstRow … lastRow.
struct FoldRow {
    const FoldTaps& taps;
    std::int32_t reach;
    std::int32_t firstRow;
    std::int32_t lastRow;
};

void FoldPortable(const FoldRow& fold, std::int32_t first, std::int32_t count, std::uint8_t* out) {
    std::uint32_t values[FoldTaps::kSpareLanes] = {};
    for (std::int32_t row = fold.firstRow; row <= fold.lastRow; ++row) {
        const std::uint16_t* a = fold.taps.Alphas(row) + first;
        const std::uint16_t* k = fold.taps.Keeps(row) + first;
        for (std::int32_t tap = 0; tap <= fold.reach; ++tap)
            for (std::int32_t i = 0; i < count; ++i) values[i] = a[tap + i] + ((k[tap + i] * values[i]) >> 8);
    }
    for (std::int32_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(values[i]);
}

#if defined(__SSE2__)
// Vectors groups of eight lanes side by side, so that the processor runs one
// group's dependent step while another's waits.
template <int Vectors>
void FoldSse2(const FoldRow& fold, std::int32_t first, std::uint8_t* out) {
    __m128i v[Vectors];
    for (int g = 0; g < Vectors; ++g) v[g] = _mm_setzero_si128();
    for (std::int32_t row = fold.firstRow; row <= fold.lastRow; ++row) {
        const std::uint16_t* a = fold.taps.Alphas(row) + first;
        const std::uint16_t* k = fold.taps.Keeps(row) + first;
        for (std::int32_t tap = 0; tap <= fold.reach; ++tap)
            for (int g = 0; g < Vectors; ++g) {
                const __m128i alpha = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + tap + 8 * g));
                const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + tap + 8 * g));
                v[g] = _mm_add_epi16(alpha, _mm_srli_epi16(_mm_mullo_epi16(keep, v[g]), 8));
            }
    }
    for (int g = 0; g < Vectors; ++g)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * g), _mm_packus_epi16(v[g], v[g]));
}

void FoldRowSse2(const FoldRow& fold, std::int32_t first, std::int32_t last, std::uint8_t* out) {
    std::uint8_t lanes[FoldTaps::kSpareLanes];
    while (first <= last) {
        const std::int32_t count = std::min(last - first + 1, 32);
        if (count > 24)
            FoldSse2<4>(fold, first, lanes);
        else if (count > 16)
            FoldSse2<3>(fold, first, lanes);
        else if (count > 8)
            FoldSse2<2>(fold, first, lanes);
        else
            FoldSse2<1>(fold, first, lanes);
        std::copy_n(lanes, count, out + first);
        first += count;
    }
}
#endif

#if defined(__x86_64__)
#define GLYPH_AVX2 __attribute__((target("avx2")))

// As FoldSse2, sixteen lanes to a vector.
template <int Vectors>
GLYPH_AVX2 void FoldAvx2(const FoldRow& fold, std::int32_t first, std::uint8_t* out) {
    __m256i v[Vectors];
    for (int g = 0; g < Vectors; ++g) v[g] = _mm256_setzero_si256();
    for (std::int32_t row = fold.firstRow; row <= fold.lastRow; ++row) {
        const std::uint16_t* a = fold.taps.Alphas(row) + first;
        const std::uint16_t* k = fold.taps.Keeps(row) + first;
        for (std::int32_t tap = 0; tap <= fold.reach; ++tap)
            for (int g = 0; g < Vectors; ++g) {
                const __m256i alpha = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + tap + 16 * g));
                const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + tap + 16 * g));
                v[g] = _mm256_add_epi16(alpha, _mm256_srli_epi16(_mm256_mullo_epi16(keep, v[g]), 8));
            }
    }
    for (int g = 0; g < Vectors; ++g)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g),
                         _mm_packus_epi16(_mm256_castsi256_si128(v[g]), _mm256_extracti128_si256(v[g], 1)));
}

GLYPH_AVX2 void FoldRowAvx2(const FoldRow& fold, std::int32_t first, std::int32_t last, std::uint8_t* out) {
    std::uint8_t lanes[FoldTaps::kSpareLanes];
    while (first <= last) {
        const std::int32_t count = std::min(last - first + 1, 48);
        if (count > 32)
            FoldAvx2<3>(fold, first, lanes);
        else if (count > 16)
            FoldAvx2<2>(fold, first, lanes);
        else
            FoldAvx2<1>(fold, first, lanes);
        std::copy_n(lanes, count, out + first);
        first += count;
    }
}

bool DilationRunsAvx2() {
    static const bool avx2 = platform::SupportsAvx2();
    return avx2 && (CpuFeatureFlags & kCpuSse2) != 0;
}
#endif

void FoldRowPortable(const FoldRow& fold, std::int32_t first, std::int32_t last, std::uint8_t* out) {
    while (first <= last) {
        const std::int32_t count = std::min(last - first + 1, FoldTaps::kSpareLanes);
        FoldPortable(fold, first, count, out + first);
        first += count;
    }
}

// The rows and columns of the glyph that hold ink (alpha above 0); empty
// (right < left) when none does. Inclusive.
struct InkSpan {
    std::int32_t left, top, right, bottom;
};

// The first and last of `count` items that `Marked` finds set (kept in
// `first` and `last`; first = count when none is). Marked(p) answers for the
// kStep items from p as a bit mask, item i in bit i.
template <std::int32_t kStep, class Item, class Marked, class One>
void MarkedEnds(const Item* items, std::int32_t count, Marked marked, One one, std::int32_t& first,
                std::int32_t& last) {
    first = 0;
    for (; first + kStep <= count; first += kStep) {
        const std::uint32_t bits = marked(items + first);
        if (bits != 0) {
            first += std::countr_zero(bits);
            break;
        }
    }
    if (first + kStep > count)
        while (first < count && !one(items[first])) ++first;
    if (first == count) return;
    last = count - 1;
    for (; last + 1 - kStep >= first; last -= kStep) {
        const std::uint32_t bits = marked(items + last + 1 - kStep);
        if (bits != 0) {
            last = last + 1 - kStep + (31 - std::countl_zero(bits));
            return;
        }
    }
    while (!one(items[last])) --last;
}

#if defined(__SSE2__)
// Bytes of 16 items that are not 0, a bit each.
std::uint32_t NonZeroBytes(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & 0xFFFFu;
}

// Of 4 pixels, those whose bits under `mask` are not all 0, a bit each.
std::uint32_t NonZeroPixels(const std::uint32_t* p, std::uint32_t mask) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_set1_epi32(static_cast<int>(mask)));
    return ~static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, _mm_setzero_si128())))) &
           0xFu;
}
#endif

// The first and last pixel of a row whose bits under `mask` are not all 0.
void PixelEnds(const std::uint32_t* row, std::int32_t count, std::uint32_t mask, std::int32_t& first,
               std::int32_t& last) {
    auto one = [mask](std::uint32_t pixel) { return (pixel & mask) != 0; };
#if defined(__SSE2__)
    MarkedEnds<4>(row, count, [mask](const std::uint32_t* p) { return NonZeroPixels(p, mask); }, one, first, last);
#else
    MarkedEnds<1>(row, count, [one](const std::uint32_t* p) { return one(*p) ? 1u : 0u; }, one, first, last);
#endif
}

InkSpan InkOf(const GlyphAlpha& glyph) {
    const std::int32_t w = glyph.width;
    const std::int32_t h = glyph.height;
    InkSpan ink{w, h, -1, -1};
    for (std::int32_t y = 0; y < h; ++y) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (glyph.coverage) {
            const std::uint8_t* row = glyph.coverage + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            auto one = [](std::uint8_t alpha) { return alpha != 0; };
#if defined(__SSE2__)
            MarkedEnds<16>(row, w, NonZeroBytes, one, first, last);
#else
            MarkedEnds<1>(row, w, [](const std::uint8_t* p) { return *p != 0 ? 1u : 0u; }, one, first, last);
#endif
        } else {
            PixelEnds(glyph.rows[y], w, 0xFF000000u, first, last);
        }
        if (first == w) continue;
        ink.left = std::min(ink.left, first);
        ink.right = std::max(ink.right, last);
        ink.top = std::min(ink.top, y);
        ink.bottom = y;
    }
    return ink;
}

}  // namespace

GlyphAlpha GlyphAlpha::Of(IKBg* glyph) {
    GlyphAlpha alpha;
    alpha.width = glyph->GetExtent()->width;
    alpha.height = glyph->GetExtent()->height;
    if (glyph->GetPixels()) alpha.rows = glyph->GetLines();
    return alpha;
}

void DilateCoverage(const GlyphAlpha& glyph, std::int32_t edge, std::vector<std::uint8_t>& mask) {
    const std::int32_t w = glyph.width;
    const std::int32_t h = glyph.height;
    const std::int32_t maskWidth = w + 2 * edge;
    const std::int32_t maskHeight = h + 2 * edge;
    mask.assign(static_cast<std::size_t>(std::max(maskWidth, 0)) * static_cast<std::size_t>(std::max(maskHeight, 0)),
                0);
    if (mask.empty() || glyph.Empty()) return;
    if (edge == 0) {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                mask[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(glyph.At(x, y));
        return;
    }
    // A window without ink folds nothing but zeros and stays 0: only mask
    // rows and columns whose window reaches an inked row and column are
    // folded (their windows' empty taps inside the glyph still count).
    const InkSpan ink = InkOf(glyph);
    if (ink.right < ink.left) return;
    const std::int32_t reach = 2 * edge;
    const std::int32_t lastMaskRow = std::min(ink.bottom + reach, maskHeight - 1);
    const std::int32_t firstColumn = ink.left;
    const std::int32_t lastColumn = std::min(ink.right + reach, maskWidth - 1);
    const FoldTaps taps(glyph, reach, std::max(ink.top - reach, 0), std::min(lastMaskRow, h - 1));
    auto foldRow = FoldRowPortable;
#if defined(__SSE2__)
    foldRow = FoldRowSse2;
#endif
#if defined(__x86_64__)
    if (DilationRunsAvx2()) foldRow = FoldRowAvx2;
#endif
    for (std::int32_t y = ink.top; y <= lastMaskRow; ++y) {
        const FoldRow fold{taps, reach, std::max(y - reach, 0), std::min(y, h - 1)};
        foldRow(fold, firstColumn, lastColumn, mask.data() + static_cast<std::size_t>(y) * maskWidth);
    }
    FoldTaps::Trim();
}

std::vector<std::uint8_t> DilatedCoverage(IKBg* glyph, std::int32_t edge) {
    std::vector<std::uint8_t> mask;
    DilateCoverage(GlyphAlpha::Of(glyph), edge, mask);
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
        std::int32_t first = 0;
        std::int32_t last = 0;
        PixelEnds(rows[y], width, 0xFFFFFFFFu, first, last);
        if (first == width) continue;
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

// Any area holding the pixels a pass changes gives the same picture, so the
// area's columns are widened (by at most three on each side, within the
// picture) where that lets the blur's vector bodies cover whole rows: the
// columns its sums follow a multiple of four, the pixels whose window lies
// inside across an even count. Their odd ends otherwise run as SSE2 code
// right after 256-bit code, which costs this processor family far more than
// a few more pixels of zeros.
void WidenToWholeVectors(KLibRect& area, std::int32_t reach, std::int32_t width) {
    auto fits = [&](std::int32_t left, std::int32_t right) {
        const std::int32_t spanLeft = std::max(0, left - reach);
        const std::int32_t spanRight = std::min(width, right + reach);
        const std::int32_t leftEdge = std::max(0, reach - left);
        const std::int32_t rightEdge = std::max(0, right + reach - width);
        const std::int32_t middle = std::max(0, right - left - leftEdge - rightEdge);
        return (spanRight - spanLeft) % 4 == 0 && middle % 2 == 0;
    };
    for (std::int32_t grow = 0; grow <= 6; ++grow)
        for (std::int32_t before = std::max(0, grow - 3); before <= std::min(grow, 3); ++before) {
            const std::int32_t left = area.left - before;
            const std::int32_t right = area.right + grow - before;
            if (left >= 0 && right <= width && fits(left, right)) {
                area.left = left;
                area.right = right;
                return;
            }
        }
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
        KLibRect area = drawn;
        WidenToWholeVectors(area, x, picture->GetExtent()->width);
        picture->BoxBlur(x, y, x, y, &area);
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
