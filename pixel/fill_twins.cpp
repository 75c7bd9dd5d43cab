/*
 * SSE2 row fills for x86-64: solid fills, constant-opacity blends and fills through a 65-level
 * coverage mask. The solid fills write single pixels up to an aligned address, then blocks, then
 * the rest. The blends widen bytes to 16-bit lanes, compute there and narrow back, so each formula
 * has to keep its products within 16 bits. The mask fills share one pair-walking template that
 * hands each blend one or two pixels. The only shared data are lookup tables read by the over
 * blends, which must be filled before those run.
 */
#include "pixel/fill_twins.h"

#if defined(__x86_64__)

#include <xmmintrin.h>

#include <algorithm>
#include <cstddef>

#include "pixel/opacity.h"
#include "pixel/pixel_tables.h"
#include "pixel/sse2_pixels.h"

using namespace sse2;

namespace {

// Single pixels until the address is a multiple of `boundary` bytes (or
// the row ends); returns how many.
int LeadToBoundary(std::uint32_t* row, int count, std::uint32_t value, std::uintptr_t boundary) {
    // The address moves 4 bytes a step, so a row at 56 bytes past a 64-byte boundary takes two
    // single pixels. A row not aligned to 4 bytes never meets the boundary; the loop then fills it
    // all and leaves no aligned stores to do.
    int i = 0;
    while (i < count && reinterpret_cast<std::uintptr_t>(row + i) % boundary != 0) row[i++] = value;
    return i;
}

// Pixels two at a time in one register of 16-bit lanes: the pair's results
// from blend(d lanes, mask of the first, mask of the second) stored whole;
// a last odd pixel alone.
template <bool kPrefetch, typename Pair>
void ForEachMaskPair(std::uint32_t* dst, const std::uint8_t* mask, int count, Pair pair) {
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        // The hinted address can lie past the end of the mask; a prefetch does not fault, so no
        // bound is needed.
        if constexpr (kPrefetch) _mm_prefetch(reinterpret_cast<const char*>(mask + i + 8), _MM_HINT_T0);
        pair(dst + i, 2, mask[i], mask[i + 1]);
    }
    // The odd pixel's mask is passed twice to fill both arguments. The callback must look at n
    // before it touches d[1], which may lie outside the row.
    if (i < count) pair(dst + i, 1, mask[i], mask[i]);
}

__m128i LoadPixels(const std::uint32_t* p, int n) { return n == 2 ? Load2(p) : Load1(p); }
void StorePixels(std::uint32_t* p, int n, __m128i v) { n == 2 ? Store2(p, v) : Store1(p, v); }

// Two pixels' weights in the 16-bit lanes of their channels.
__m128i PairLanes(int first, int second) {
    // The intrinsic takes the highest lane first, so the first pixel's weight lands in lanes 0 to
    // 3, where WidenLow puts that pixel's channels.
    return _mm_set_epi16(static_cast<short>(second), static_cast<short>(second), static_cast<short>(second),
                         static_cast<short>(second), static_cast<short>(first), static_cast<short>(first),
                         static_cast<short>(first), static_cast<short>(first));
}

int Coverage65(std::uint8_t m) { return m > 64 ? 64 : m; }

// d + floor((c - d) * m / 64) per lane (the product fits 16 signed bits).
__m128i Blend64(__m128i d, __m128i c, __m128i m) {
    // The shift must be arithmetic because c - d can be negative. With d 200, c 100 and m 32,
    // -3200 >> 6 is -50 and the result 150; with d 10, c 9 and m 1, -1 >> 6 is -1, giving 9. At m
    // 64 the result is exactly c.
    return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(c, d), m), 6));
}

template <bool kPrefetch>
void FillMask65Twin(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    const __m128i c = WidenLow(_mm_set1_epi32(static_cast<int>(colour)));
    ForEachMaskPair<kPrefetch>(dst, mask, count, [&](std::uint32_t* d, int n, std::uint8_t m0, std::uint8_t m1) {
        const __m128i m = PairLanes(Coverage65(m0), Coverage65(m1));
        StorePixels(d, n, Narrow(Blend64(WidenLow(LoadPixels(d, n)), c, m), _mm_setzero_si128()));
    });
}

template <bool kPrefetch>
void FillMask65DaTwin(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    const __m128i c = WidenLow(_mm_set1_epi32(static_cast<int>(colour)));
    const std::uint32_t opaqueColour = (colour & 0x00ffffffu) | 0xff000000u;
    ForEachMaskPair<kPrefetch>(dst, mask, count, [&](std::uint32_t* d, int n, std::uint8_t m0, std::uint8_t m1) {
        // The test is on the raw bytes, before clamping: a pair of 64s is full coverage too but
        // goes through the tables below.
        if (n == 2 && m0 == 255 && m1 == 255) {
            d[0] = d[1] = opaqueColour;
            return;
        }
        if (n == 2 && m0 == 0 && m1 == 0) return;
        const int k0 = Coverage65(m0), k1 = Coverage65(m1);
        // For a lone pixel d[1] is not read; a1 becomes 0 only to give the unused second half a
        // valid table index.
        const std::uint32_t a0 = d[0] >> 24, a1 = n == 2 ? d[1] >> 24 : 0;
        const __m128i w = PairLanes(OverWeight65Table[k0][a0], OverWeight65Table[k1][a1]);
        const __m128i mixed = Narrow(MixLanes(WidenLow(LoadPixels(d, n)), c, w), _mm_setzero_si128());
        const __m128i alpha = _mm_set_epi32(0, 0, static_cast<int>(std::uint32_t{OverAlpha65Table[k1][a1]} << 24),
                                            static_cast<int>(std::uint32_t{OverAlpha65Table[k0][a0]} << 24));
        // The blend also ran over the alpha lane, so that byte is masked away and replaced by the
        // table's alpha.
        StorePixels(d, n, _mm_or_si128(_mm_and_si128(mixed, ColourBytes()), alpha));
    });
}

template <bool kPrefetch>
void FillMask65PmTwin(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    // The colour's lanes with 256 in the alpha lane: 256 m / 64 = 4m.
    const __m128i c = _mm_insert_epi16(_mm_insert_epi16(WidenLow(_mm_set1_epi32(static_cast<int>(colour))), 256, 3),
                                       256, 7);
    // Colour lanes cannot exceed 255, but alpha can reach 256: at m 64 the old alpha cancels and
    // 4m adds 256. Narrow has to bring that back to 255, so it must saturate and not just drop the
    // high byte.
    ForEachMaskPair<kPrefetch>(dst, mask, count, [&](std::uint32_t* d, int n, std::uint8_t m0, std::uint8_t m1) {
        if (n == 2 && m0 == 255 && m1 == 255) {
            d[0] = d[1] = colour;
            return;
        }
        if (n == 2 && m0 == 0 && m1 == 0) return;
        const __m128i m = PairLanes(Coverage65(m0), Coverage65(m1));
        const __m128i dl = WidenLow(LoadPixels(d, n));
        const __m128i kept = _mm_sub_epi16(dl, _mm_srli_epi16(_mm_mullo_epi16(dl, m), 6));
        const __m128i added = _mm_srli_epi16(_mm_mullo_epi16(c, m), 6);
        StorePixels(d, n, Narrow(_mm_add_epi16(kept, added), _mm_setzero_si128()));
    });
}

}  // namespace

void FillLineMmx(std::uint32_t* row, int count, std::uint32_t value) {
    if (count <= 0) return;
    // 64 bytes are 16 pixels, so each block of the main loop starts on a 64-byte boundary.
    int i = LeadToBoundary(row, count, value, 64);
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 16 <= count; i += 16)
        for (int j = 0; j < 16; j += 2) Store2(row + i + j, v);
    for (; i < count; ++i) row[i] = value;
}

void FillLineSse(std::uint32_t* row, int count, std::uint32_t value) {
    if (count <= 0) return;
    int i = LeadToBoundary(row, count, value, 64);
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    // _mm_store_si128 faults on an address that is not a multiple of 16. The lead-in guarantees
    // alignment whenever any pixels remain for this loop.
    for (; i + 16 <= count; i += 16)
        for (int j = 0; j < 16; j += 4) _mm_store_si128(reinterpret_cast<__m128i*>(row + i + j), v);
    for (; i < count; ++i) row[i] = value;
}

void FillLargeLineSse(std::uint32_t* row, int count, std::uint32_t value) {
    if (count <= 0) return;
    int i = LeadToBoundary(row, count, value, 16);
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    // Streaming stores also demand 16-byte alignment, hence the shorter lead-in here.
    for (; i + 4 <= count; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(row + i), v);
    for (; i < count; ++i) row[i] = value;
    // Streaming stores are weakly ordered; the fence makes them visible before any store that
    // follows the call.
    _mm_sfence();
}

void FillDaLineMmx(std::uint32_t* row, int count, std::uint32_t colour) {
    // The colour's top byte is cleared so that the OR cannot disturb the alpha kept from the row.
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour & 0x00ffffffu));
    const auto keepAlpha = [&](__m128i d) { return _mm_or_si128(_mm_and_si128(d, AlphaBytes()), c); };
    int i = 0;
    for (; i + 4 <= count; i += 4) Store4(row + i, keepAlpha(Load4(row + i)));
    for (; i < count; ++i) Store1(row + i, keepAlpha(Load1(row + i)));
}

void FillKeepOpaLineMmx(std::uint32_t* dst, int count, std::uint32_t colour, int opacity) {
    const short op = static_cast<short>(ClampOpacity(opacity));
    // Colour lanes: d (255 - op) + c op, at most 65025; the alpha lane d x 256.
    const __m128i keep = _mm_set_epi16(256, static_cast<short>(255 - op), static_cast<short>(255 - op),
                                       static_cast<short>(255 - op), 256, static_cast<short>(255 - op),
                                       static_cast<short>(255 - op), static_cast<short>(255 - op));
    const __m128i cl = WidenLow(_mm_set1_epi32(static_cast<int>(colour & 0x00ffffffu)));
    const __m128i added = _mm_mullo_epi16(cl, _mm_set_epi16(0, op, op, op, 0, op, op, op));
    const auto blend = [&](__m128i wide) {
        // The sum can exceed 32767, so the lanes count as unsigned and the shift must be logical.
        // With d 100, c 200 and op 128, 12700 + 25600 = 38300, and the shift gives 149. In the
        // alpha lane d x 256 shifts back to d.
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(wide, keep), added), 8);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = Load4(dst + i);
        Store4(dst + i, Narrow(blend(WidenLow(d)), blend(WidenHigh(d))));
    }
    for (; i < count; ++i) Store1(dst + i, Narrow(blend(WidenLow(Load1(dst + i))), _mm_setzero_si128()));
}

void FillDaOpaLineMmx(std::uint32_t* dst, int count, std::uint32_t colour, int opacity) {
    const std::uint32_t op = ClampOpacity(opacity);
    const __m128i c = WidenLow(_mm_set1_epi32(static_cast<int>(colour)));
    // n is 1 for the last pixel of an odd count, and the loads, stores and alpha reads below
    // follow it to stay inside the row.
    for (int i = 0; i < count; i += 2) {
        const int n = std::min(2, count - i);
        const std::uint32_t a0 = dst[i] >> 24, a1 = n == 2 ? dst[i + 1] >> 24 : 0;
        const __m128i w = PairLanes(OverWeightTable[op][a0], OverWeightTable[op][a1]);
        const __m128i mixed = Narrow(MixLanes(WidenLow(LoadPixels(dst + i, n)), c, w), _mm_setzero_si128());
        const __m128i alpha = _mm_set_epi32(0, 0, static_cast<int>(std::uint32_t{OverAlphaTable[op][a1]} << 24),
                                            static_cast<int>(std::uint32_t{OverAlphaTable[op][a0]} << 24));
        StorePixels(dst + i, n, _mm_or_si128(_mm_and_si128(mixed, ColourBytes()), alpha));
    }
}

void FillPmOpaLineMmx(std::uint32_t* dst, int count, std::uint32_t colour, int opacity) {
    const std::uint32_t op = ClampOpacity(opacity);
    // Stretches 0..255 to 0..256 so that full opacity divides out exactly: 127 stays 127, 128
    // becomes 129 and 255 becomes 256. The largest product, 255 x 256 = 65280, still fits an
    // unsigned lane.
    const short o = static_cast<short>(op + (op >> 7));
    const __m128i ol = _mm_set1_epi16(o);
    // floor(c o / 256) in the colour lanes and o in the alpha lane, per pixel.
    const __m128i cl = WidenLow(_mm_set1_epi32(static_cast<int>(colour & 0x00ffffffu)));
    // The OR can stand in for an addition because the colour's alpha was masked off, leaving that
    // lane 0. The alpha byte of the colour argument therefore has no effect.
    const __m128i added =
        _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(cl, ol), 8), _mm_set_epi16(o, 0, 0, 0, o, 0, 0, 0));
    const auto blend = [&](__m128i d) {
        // With d 100, c 200 and o 129 this is 100 - 50 + 100 = 150. At o 256 the alpha lane comes
        // to 256 and relies on Narrow to limit it to 255.
        return _mm_add_epi16(_mm_sub_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(d, ol), 8)), added);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = Load4(dst + i);
        Store4(dst + i, Narrow(blend(WidenLow(d)), blend(WidenHigh(d))));
    }
    for (; i < count; ++i) Store1(dst + i, Narrow(blend(WidenLow(Load1(dst + i))), _mm_setzero_si128()));
}

void FillMask65LineMmx(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    FillMask65Twin<false>(dst, mask, count, colour);
}
void FillMask65LineMmxExt(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    FillMask65Twin<true>(dst, mask, count, colour);
}
// Pairs are counted from dst[0], so splitting a row at an odd pixel changes which masks meet in a
// pair, and with it which pixels take the 255 and 0 shortcuts.
void FillMask65DaLineMmx(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    FillMask65DaTwin<false>(dst, mask, count, colour);
}
void FillMask65DaLineMmxExt(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    FillMask65DaTwin<true>(dst, mask, count, colour);
}
void FillMask65PmLineMmx(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    FillMask65PmTwin<false>(dst, mask, count, colour);
}
// The template argument switches only the prefetch; a change to the blend in the shared template
// reaches both forms.
void FillMask65PmLineMmxExt(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    FillMask65PmTwin<true>(dst, mask, count, colour);
}

#endif
