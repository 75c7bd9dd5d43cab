// BlendByMask: a source blended into a destination through an 8-bit mask.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/alpha_map.h"
#include "sprite/picture/stx_file.h"

namespace {

// The place cut to what a picture (or map) of the extent placed at its
// top-left corner covers.
KLibRect Covered(const KLibRect& place, const KLibSize& extent) {
    const std::int64_t right = static_cast<std::int64_t>(place.left) + extent.width;
    const std::int64_t bottom = static_cast<std::int64_t>(place.top) + extent.height;
    return KLibRect{place.left, place.top, static_cast<std::int32_t>(std::min<std::int64_t>(place.right, right)),
                    static_cast<std::int32_t>(std::min<std::int64_t>(place.bottom, bottom))};
}

std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t s, std::int32_t m) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::int32_t db = static_cast<std::int32_t>((d >> shift) & 0xFF);
        const std::int32_t sb = static_cast<std::int32_t>((s >> shift) & 0xFF);
        // floor((s - d) x m x 128 / 65536): an arithmetic shift floors.
        const std::int32_t step = ((sb - db) * m * 128) >> 16;
        out |= static_cast<std::uint32_t>(std::clamp(db + 2 * step, 0, 255)) << shift;
    }
    return out;
}

// BlendPixel along a row: d[i] from d[i], s[i] and m[i].
void BlendRow(std::uint32_t* d, const std::uint32_t* s, const std::uint8_t* m, std::int32_t count) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: the signed high product of the
    // difference with m x 128 is floor((s - d) x m x 128 / 65536) exactly
    // (m x 128 fits a signed lane), and narrowing clamps to 0 ... 255.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        std::int32_t masks;
        std::memcpy(&masks, m + i, 4);
        const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(masks), zero);
        const __m128i pairs = _mm_slli_epi16(_mm_unpacklo_epi16(m16, m16), 7);
        const __m128i weightLow = _mm_unpacklo_epi32(pairs, pairs);
        const __m128i weightHigh = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dLow = _mm_unpacklo_epi8(dv, zero);
        const __m128i dHigh = _mm_unpackhi_epi8(dv, zero);
        const __m128i stepLow = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(sv, zero), dLow), weightLow);
        const __m128i stepHigh = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(sv, zero), dHigh), weightHigh);
        const __m128i low = _mm_add_epi16(dLow, _mm_add_epi16(stepLow, stepLow));
        const __m128i high = _mm_add_epi16(dHigh, _mm_add_epi16(stepHigh, stepHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i) d[i] = BlendPixel(d[i], s[i], m[i]);
}

}  // namespace

HRESULT BlendByMask(IKBg* destination, const KLibRect* destinationPlace, IKAlphaMap* mask,
                    const KLibRect* maskPlace, IKBg* source, const KLibRect* sourcePlace) {
    if (!destination || !destinationPlace || !mask || !maskPlace || !source || !sourcePlace) return S_OK;
    if (!destination->GetPixels() || !source->GetPixels() || !mask->GetPixels()) return S_OK;
    KLibRect area;
    if (!RectIntersect(area, Covered(*destinationPlace, *destination->GetExtent()),
                       Covered(*maskPlace, *mask->GetExtent())) ||
        !RectIntersect(area, area, Covered(*sourcePlace, *source->GetExtent())))
        return S_OK;
    std::uint32_t* const* destinationRows = destination->GetLines();
    const std::uint32_t* const* sourceRows = static_cast<const IKBg&>(*source).GetLines();
    const std::uint8_t* maskBytes = mask->GetPixels();
    const std::int64_t maskPitch = mask->GetPitch();
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint32_t* d = destinationRows[y - destinationPlace->top];
        const std::uint32_t* s = sourceRows[y - sourcePlace->top];
        const std::uint8_t* m = maskBytes + (y - maskPlace->top) * maskPitch;
        BlendRow(d + (area.left - destinationPlace->left), s + (area.left - sourcePlace->left),
                 m + (area.left - maskPlace->left), area.right - area.left);
    }
    return S_OK;
}
