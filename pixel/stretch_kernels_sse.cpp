// SSE2 bodies of the scaled row twins: two destination pixels per step in
// 16-bit lanes (blue lowest, alpha highest), then one alone. Source pixels
// are gathered one by one at their 16.16 positions; the bilinear forms load
// each neighbour pair with one 8-byte load, which the caller keeps inside the
// source. No load or store reaches past the count given.
#include "pixel/stretch_kernels_simd.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "pixel/avx2_pixels.h"
#include "pixel/opacity.h"
#include "pixel/stretch_rows.h"

namespace {

__m128i LoadLow(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
void StoreLow(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
__m128i Widen(__m128i pixels) { return _mm_unpacklo_epi8(pixels, _mm_setzero_si128()); }
__m128i Narrow(__m128i lanes) { return _mm_packus_epi16(lanes, lanes); }
__m128i PixelPair(std::uint32_t first, std::uint32_t second) {
    return _mm_set_epi32(0, 0, static_cast<int>(second), static_cast<int>(first));
}

// d + floor((s - d) * w / 256) per lane, w 0..256: (256 d + (s - d) w)
// modulo 65536, shifted down.
__m128i Lerp(__m128i d, __m128i s, __m128i w) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(d, 8), _mm_mullo_epi16(_mm_sub_epi16(s, d), w)), 8);
}

// Each pixel's alpha lane copied to its four lanes.
__m128i BroadcastAlpha(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }

// min(255, s + d - floor(d * sA / 256)); the saturation comes with the
// narrowing.
__m128i AddScaled(__m128i d, __m128i s) {
    const __m128i kept = _mm_sub_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(d, BroadcastAlpha(s)), 8));
    return _mm_add_epi16(kept, s);
}

// Runs math(d, s) on 16-bit lanes for each destination pixel and its point
// sample.
template <typename Math>
void PointRow(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, Math math) {
    auto position = static_cast<std::uint32_t>(x);
    const auto next = [&] {
        const std::uint32_t pixel = src[static_cast<std::int32_t>(position) >> 16];
        position += static_cast<std::uint32_t>(step);
        return pixel;
    };
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const std::uint32_t first = next();
        const std::uint32_t second = next();
        StoreLow(dst + i, Narrow(math(Widen(LoadLow(dst + i)), Widen(PixelPair(first, second)))));
    }
    if (i < count) {
        const __m128i d = Widen(_mm_cvtsi32_si128(static_cast<int>(dst[i])));
        const __m128i s = Widen(_mm_cvtsi32_si128(static_cast<int>(next())));
        dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Narrow(math(d, s))));
    }
}

// The bilinear samples at two positions (the second pixel's lanes are
// ignored when only one is wanted).
__m128i Sample(const std::uint32_t* upper, const std::uint32_t* lower, std::int32_t first, std::int32_t second,
               __m128i wy) {
    const std::int32_t i0 = first >> 16, i1 = second >> 16;
    const __m128i u0 = Widen(LoadLow(upper + i0)), u1 = Widen(LoadLow(upper + i1));
    const __m128i l0 = Widen(LoadLow(lower + i0)), l1 = Widen(LoadLow(lower + i1));
    // Each position's fraction (bits 8 to 15) in the four lanes of its pixel.
    __m128i fx = _mm_and_si128(_mm_srli_epi32(PixelPair(static_cast<std::uint32_t>(first),
                                                        static_cast<std::uint32_t>(second)), 8),
                               _mm_set1_epi32(255));
    fx = _mm_shuffle_epi32(_mm_unpacklo_epi16(fx, fx), _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i top = Lerp(_mm_unpacklo_epi64(u0, u1), _mm_unpackhi_epi64(u0, u1), fx);
    // One row given twice: the vertical lerp of equal rows is that row.
    if (upper == lower) return top;
    const __m128i bottom = Lerp(_mm_unpacklo_epi64(l0, l1), _mm_unpackhi_epi64(l0, l1), fx);
    return Lerp(top, bottom, wy);
}

template <typename Math>
void BilinearRow(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                 int x, int step, Math math) {
    const __m128i wy = _mm_set1_epi16(static_cast<short>(fy + (fy >> 7)));
    if (step == 65536 && (x & 0xFFFF) == 0) {
        // One pixel a step from a whole pixel: no horizontal weight, each
        // sample the vertical lerp of the two rows' pixels.
        const std::uint32_t* u = upper + (x >> 16);
        const std::uint32_t* l = lower + (x >> 16);
        int i = 0;
        for (; i + 2 <= count; i += 2) {
            const __m128i sample = Lerp(Widen(LoadLow(u + i)), Widen(LoadLow(l + i)), wy);
            StoreLow(dst + i, Narrow(math(Widen(LoadLow(dst + i)), sample)));
        }
        if (i < count) {
            const __m128i sample = Lerp(Widen(_mm_cvtsi32_si128(static_cast<int>(u[i]))),
                                        Widen(_mm_cvtsi32_si128(static_cast<int>(l[i]))), wy);
            const __m128i d = Widen(_mm_cvtsi32_si128(static_cast<int>(dst[i])));
            dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Narrow(math(d, sample))));
        }
        return;
    }
    auto position = static_cast<std::uint32_t>(x);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const auto first = static_cast<std::int32_t>(position);
        const auto second = static_cast<std::int32_t>(position + static_cast<std::uint32_t>(step));
        position += 2 * static_cast<std::uint32_t>(step);
        const __m128i s = Sample(upper, lower, first, second, wy);
        StoreLow(dst + i, Narrow(math(Widen(LoadLow(dst + i)), s)));
    }
    if (i < count) {
        const auto only = static_cast<std::int32_t>(position);
        const __m128i s = Sample(upper, lower, only, only, wy);
        const __m128i d = Widen(_mm_cvtsi32_si128(static_cast<int>(dst[i])));
        dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Narrow(math(d, s))));
    }
}

// o = op + (op >> 7), the opacity brought into 0..255 first.
__m128i OpacityWeight(int opacity) {
    const std::uint32_t op = ClampOpacity(opacity);
    return _mm_set1_epi16(static_cast<short>(op + (op >> 7)));
}

// Per byte floor((a + b) / 2): the rounded-up average less the odd bit.
__m128i FloorAverage(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

std::uint32_t FloorAverage(std::uint32_t a, std::uint32_t b) { return ((a ^ b) >> 1 & 0x7F7F7F7F) + (a & b); }

}  // namespace

void CopyStretchLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    auto position = static_cast<std::uint32_t>(x);
    for (int i = 0; i < count; ++i) {
        dst[i] = src[static_cast<std::int32_t>(position) >> 16];
        position += static_cast<std::uint32_t>(step);
    }
}

void CopyStretchOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity) {
    const __m128i w = _mm_set1_epi16(static_cast<short>(ClampOpacity(opacity)));
    PointRow(dst, count, src, x, step, [w](__m128i d, __m128i s) { return Lerp(d, s, w); });
}

void AlphaStretchLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, [](__m128i d, __m128i s) { return Lerp(d, s, BroadcastAlpha(s)); });
}

void PremulAlphaStretchLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, AddScaled);
}

void CopyBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                         int fy, int x, int step) {
    BilinearRow(dst, count, upper, lower, fy, x, step, [](__m128i, __m128i s) { return s; });
}

namespace {

// The SSE2 Lerp's d + floor((s - d) * w / 256), given the doubled weight
// w2 = 2w (w 0..256). (s - d) * 128 fits a signed lane, and the high half of
// its product with 2w is floor((s - d) * w / 256) exactly: four operations
// where the widened form takes five, two of them shifts on the busy ports.
PIXEL_AVX2 inline __m256i Lerp8(__m256i d, __m256i s, __m256i w2) {
    return _mm256_add_epi16(d, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(s, d), 7), w2));
}

// Doubled fractions (bits 8 to 15 of positions, times two) in both 16-bit
// halves of each lane.
PIXEL_AVX2 inline __m256i FractionLanes(__m256i positions) {
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(positions, 7), _mm256_set1_epi32(255 << 1));
    return _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
}

// The vertical weight fy + (fy >> 7), doubled, in every lane.
PIXEL_AVX2 inline __m256i RowWeight(int fy) { return _mm256_set1_epi16(static_cast<short>(2 * (fy + (fy >> 7)))); }

// What the kernels do with the destination lanes d and the sample lanes s,
// as their SSE2 forms do. kZeroKeeps: a sample of zeros leaves d as it is,
// so eight such samples need neither the destination read nor written (the
// clear pixels around a figure).
struct CopySample8 {
    static constexpr bool kReadsDestination = false;
    static constexpr bool kZeroKeeps = false;
    PIXEL_AVX2 __m256i operator()(__m256i, __m256i s) const { return s; }
};

// min(255, s + d - floor(d * sA / 256)) is d for s = 0.
struct AddScaled8 {
    static constexpr bool kReadsDestination = true;
    static constexpr bool kZeroKeeps = true;
    PIXEL_AVX2 __m256i operator()(__m256i d, __m256i s) const {
        const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
        return _mm256_add_epi16(_mm256_sub_epi16(d, _mm256_srli_epi16(_mm256_mullo_epi16(d, alpha), 8)), s);
    }
};

using BilinearRowKernel = void (*)(std::uint32_t*, int, const std::uint32_t*, const std::uint32_t*, int, int, int);

// The horizontal lerps of eight samples of one row, as two halves widened
// within each 128-bit half: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7. The left
// and right pixels come in with one gather each (the pair loads and their
// unpacking kept the shuffle port busy), and the halves keep the pixels in
// order through the final pack without a permute.
struct Halves {
    __m256i low;
    __m256i high;
};

PIXEL_AVX2 inline Halves HorizontalLerps(const std::uint32_t* row, __m256i index, __m256i fxLow, __m256i fxHigh) {
    const auto* pixels = reinterpret_cast<const int*>(row);
    const __m256i l = _mm256_i32gather_epi32(pixels, index, 4);
    const __m256i r = _mm256_i32gather_epi32(pixels + 1, index, 4);
    const __m256i zero = _mm256_setzero_si256();
    return {Lerp8(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(r, zero), fxLow),
            Lerp8(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(r, zero), fxHigh)};
}

// Where the eight samples of a step find their pixels when their left
// pixels lie 7 to 14 columns apart (steps of one to two pixels): two loads,
// the eight pixels from the first column read and the eight up to the last
// (the right pixel of the rightmost sample), which between them hold every
// pixel the samples read and nothing outside those columns. Each sample's
// left and right pixels are permuted out of whichever load holds them:
// cheaper than two gathers, whose lanes are loaded one by one.
struct NearColumns {
    std::int32_t first;  // the first column read
    std::int32_t last;   // first + 8 <= last <= first + 15
    __m256i leftInFirst, leftInLast, leftPastFirst;
    __m256i rightInFirst, rightInLast, rightPastFirst;
};

PIXEL_AVX2 inline NearColumns NearColumnsOf(__m256i index, std::int32_t firstLeft, std::int32_t lastLeft) {
    const std::int32_t first = firstLeft < lastLeft ? firstLeft : lastLeft;
    const std::int32_t last = (firstLeft < lastLeft ? lastLeft : firstLeft) + 1;
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i leftInFirst = _mm256_sub_epi32(index, _mm256_set1_epi32(first));
    const __m256i leftInLast = _mm256_sub_epi32(index, _mm256_set1_epi32(last - 7));
    const __m256i rightInFirst = _mm256_add_epi32(leftInFirst, one);
    return {first,
            last,
            leftInFirst,
            leftInLast,
            _mm256_cmpgt_epi32(leftInFirst, seven),
            rightInFirst,
            _mm256_add_epi32(leftInLast, one),
            _mm256_cmpgt_epi32(rightInFirst, seven)};
}

PIXEL_AVX2 inline Halves HorizontalLerpsNear(const std::uint32_t* row, const NearColumns& near, __m256i fxLow,
                                             __m256i fxHigh) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + near.first));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + near.last - 7));
    const __m256i l = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(head, near.leftInFirst),
                                         _mm256_permutevar8x32_epi32(tail, near.leftInLast), near.leftPastFirst);
    const __m256i r = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(head, near.rightInFirst),
                                         _mm256_permutevar8x32_epi32(tail, near.rightInLast), near.rightPastFirst);
    const __m256i zero = _mm256_setzero_si256();
    return {Lerp8(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(r, zero), fxLow),
            Lerp8(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(r, zero), fxHigh)};
}

// Whether every step of eight samples has its left pixels 7 to 14 columns
// apart: a step of one pixel or more, below two.
bool StepsNear(int step) { return (step >= 65536 && step < 2 * 65536) || (step <= -65536 && step > -2 * 65536); }

// The same for left pixels 14 to 22 columns apart (steps of two pixels to
// just past three) from three loads: the first eight columns, the next
// eight and the eight up to the last, each sample's pixels permuted out of
// the first of them that holds them.
struct WideColumns {
    std::int32_t first;  // the first column read
    std::int32_t last;   // first + 15 <= last <= first + 23
    __m256i leftInLast, leftPastFirst, leftPastMiddle;
    __m256i rightInLast, rightPastFirst, rightPastMiddle;
    // Columns from `first`; in the middle load too, whose lanes are the
    // same columns less eight.
    __m256i leftInFirst, rightInFirst;
};

PIXEL_AVX2 inline WideColumns WideColumnsOf(__m256i index, std::int32_t firstLeft, std::int32_t lastLeft) {
    const std::int32_t first = firstLeft < lastLeft ? firstLeft : lastLeft;
    const std::int32_t last = (firstLeft < lastLeft ? lastLeft : firstLeft) + 1;
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i fifteen = _mm256_set1_epi32(15);
    const __m256i leftInFirst = _mm256_sub_epi32(index, _mm256_set1_epi32(first));
    const __m256i leftInLast = _mm256_sub_epi32(index, _mm256_set1_epi32(last - 7));
    const __m256i rightInFirst = _mm256_add_epi32(leftInFirst, one);
    WideColumns wide;
    wide.first = first;
    wide.last = last;
    wide.leftInFirst = leftInFirst;
    wide.leftInLast = leftInLast;
    wide.leftPastFirst = _mm256_cmpgt_epi32(leftInFirst, seven);
    wide.leftPastMiddle = _mm256_cmpgt_epi32(leftInFirst, fifteen);
    wide.rightInFirst = rightInFirst;
    wide.rightInLast = _mm256_add_epi32(leftInLast, one);
    wide.rightPastFirst = _mm256_cmpgt_epi32(rightInFirst, seven);
    wide.rightPastMiddle = _mm256_cmpgt_epi32(rightInFirst, fifteen);
    return wide;
}

PIXEL_AVX2 inline Halves HorizontalLerpsWide(const std::uint32_t* row, const WideColumns& wide, __m256i fxLow,
                                             __m256i fxHigh) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + wide.first));
    const __m256i middle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + wide.first + 8));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + wide.last - 7));
    const auto pick = [&](__m256i inFirst, __m256i inLast, __m256i pastFirst, __m256i pastMiddle) PIXEL_AVX2 {
        const __m256i early = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(head, inFirst),
                                                 _mm256_permutevar8x32_epi32(middle, inFirst), pastFirst);
        return _mm256_blendv_epi8(early, _mm256_permutevar8x32_epi32(tail, inLast), pastMiddle);
    };
    const __m256i l = pick(wide.leftInFirst, wide.leftInLast, wide.leftPastFirst, wide.leftPastMiddle);
    const __m256i r = pick(wide.rightInFirst, wide.rightInLast, wide.rightPastFirst, wide.rightPastMiddle);
    const __m256i zero = _mm256_setzero_si256();
    return {Lerp8(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(r, zero), fxLow),
            Lerp8(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(r, zero), fxHigh)};
}

// Left pixels 14 to 22 columns apart: a step of two pixels or more, with
// seven steps short of 22 pixels.
bool StepsWide(int step) {
    constexpr int kLongest = 22 * 65536 / 7;  // 7 x kLongest < 22 pixels
    return (step >= 2 * 65536 && step <= kLongest) || (step <= -2 * 65536 && step >= -kLongest);
}

// Asks for the lines of a row ahead from the column `from` on: two lines,
// as much as eight samples read while the step stays within four pixels.
// The address is made as an integer: it may lie past the row's end, where
// a prefetch is harmless.
PIXEL_AVX2 inline void AskAhead(const std::uint32_t* row, std::int32_t from) {
    const std::uintptr_t at =
        reinterpret_cast<std::uintptr_t>(row) + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(from) * 4);
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(at + 64), _MM_HINT_T0);
}

// kOneRow: the same row above and below, whose vertical lerp gives its
// horizontal lerps back unchanged. kAhead: the stepper named the rows of
// the next destination row (g_bilinearRowsAhead); each step asks for their
// lines at the columns it reads. kLoads: 2 for a step of StepsNear's, 3 for
// one of StepsWide's, else 0 (gathers).
template <bool kOneRow, bool kAhead, int kLoads, typename Math>
PIXEL_AVX2 void BilinearRowAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                const std::uint32_t* lower, int fy, int x, int step, Math math,
                                BilinearRowKernel rest) {
    [[maybe_unused]] const BilinearRowsAhead ahead = kAhead ? g_bilinearRowsAhead : BilinearRowsAhead{};
    const __m256i wy = RowWeight(fy);
    const auto stride = static_cast<std::uint32_t>(step);
    const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(x), steps);
    const __m256i advance = _mm256_set1_epi32(static_cast<int>(8 * stride));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i index = _mm256_srai_epi32(positions, 16);
        const std::uint32_t first = static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(i) * stride;
        const std::int32_t a = static_cast<std::int32_t>(first) >> 16;
        const std::int32_t b = static_cast<std::int32_t>(first + 7 * stride) >> 16;
        if constexpr (kAhead) {
            const std::int32_t from = a < b ? a : b;
            AskAhead(ahead.upper, from);
            if (ahead.lower != ahead.upper) AskAhead(ahead.lower, from);
        }
        const __m256i fx = FractionLanes(positions);
        // Each weight over its pixel's four lanes, in the halves' order.
        const __m256i fxLow = _mm256_unpacklo_epi32(fx, fx);
        const __m256i fxHigh = _mm256_unpackhi_epi32(fx, fx);
        Halves sample;
        if constexpr (kLoads == 2) {
            const NearColumns near = NearColumnsOf(index, a, b);
            sample = HorizontalLerpsNear(upper, near, fxLow, fxHigh);
            if constexpr (!kOneRow) {
                const Halves bottom = HorizontalLerpsNear(lower, near, fxLow, fxHigh);
                sample = {Lerp8(sample.low, bottom.low, wy), Lerp8(sample.high, bottom.high, wy)};
            }
        } else if constexpr (kLoads == 3) {
            const WideColumns wide = WideColumnsOf(index, a, b);
            sample = HorizontalLerpsWide(upper, wide, fxLow, fxHigh);
            if constexpr (!kOneRow) {
                const Halves bottom = HorizontalLerpsWide(lower, wide, fxLow, fxHigh);
                sample = {Lerp8(sample.low, bottom.low, wy), Lerp8(sample.high, bottom.high, wy)};
            }
        } else {
            sample = HorizontalLerps(upper, index, fxLow, fxHigh);
            if constexpr (!kOneRow) {
                const Halves bottom = HorizontalLerps(lower, index, fxLow, fxHigh);
                sample = {Lerp8(sample.low, bottom.low, wy), Lerp8(sample.high, bottom.high, wy)};
            }
        }
        positions = _mm256_add_epi32(positions, advance);
        if constexpr (Math::kZeroKeeps) {
            const __m256i either = _mm256_or_si256(sample.low, sample.high);
            if (_mm256_testz_si256(either, either)) continue;
        }
        if constexpr (Math::kReadsDestination) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
            const __m256i zero = _mm256_setzero_si256();
            sample = {math(_mm256_unpacklo_epi8(d, zero), sample.low),
                      math(_mm256_unpackhi_epi8(d, zero), sample.high)};
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(sample.low, sample.high));
    }
    _mm256_zeroupper();
    const auto position = static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(i) * stride;
    if (i < count) rest(dst + i, count - i, upper, lower, fy, static_cast<int>(position), step);
}

// One pixel a step from a whole pixel: the vertical lerps of the two rows'
// pixels, eight at a time.
template <typename Math>
PIXEL_AVX2 void VerticalRowAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                const std::uint32_t* lower, int fy, int x, Math math, BilinearRowKernel rest) {
    const __m256i wy = RowWeight(fy);
    const std::uint32_t* u = upper + (x >> 16);
    const std::uint32_t* l = lower + (x >> 16);
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + i));
        if constexpr (Math::kZeroKeeps) {
            const __m256i either = _mm256_or_si256(a, b);
            if (_mm256_testz_si256(either, either)) continue;
        }
        __m256i low = Lerp8(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), wy);
        __m256i high = Lerp8(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), wy);
        if constexpr (Math::kReadsDestination) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
            low = math(_mm256_unpacklo_epi8(d, zero), low);
            high = math(_mm256_unpackhi_epi8(d, zero), high);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(low, high));
    }
    _mm256_zeroupper();
    if (i < count) rest(dst + i, count - i, upper, lower, fy, x + i * 65536, 65536);
}

// The pixels at columns `index`, eight columns three apart whose lowest is
// `first`, from three loads that cover the 22 columns from there and no
// more: the first eight, the next eight and the last eight, each column
// permuted out of one of them. Cheaper than a gather.
PIXEL_AVX2 inline __m256i PixelsThreeApart(const std::uint32_t* row, __m256i index, std::int32_t first) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first));
    const __m256i middle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first + 8));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first + 14));
    // Only the low three bits pick a lane: columns 8 on are already the
    // middle load's lanes, and column c of the tail load is lane c - 14.
    const __m256i column = _mm256_sub_epi32(index, _mm256_set1_epi32(first));
    const __m256i inTail = _mm256_add_epi32(column, _mm256_set1_epi32(2));
    const __m256i early = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(head, column),
                                             _mm256_permutevar8x32_epi32(middle, column),
                                             _mm256_cmpgt_epi32(column, _mm256_set1_epi32(7)));
    return _mm256_blendv_epi8(early, _mm256_permutevar8x32_epi32(tail, inTail),
                              _mm256_cmpgt_epi32(column, _mm256_set1_epi32(13)));
}

// One row at whole-pixel positions a whole number of pixels apart: a
// zero fraction weighs the right neighbour by 0, so each sample is its left
// pixel, fetched with one gather (three loads for steps of three pixels).
// The row the stepper named ahead, if any, is asked for at the columns read,
// as in BilinearRowAvx2.
template <bool kAhead, typename Math>
PIXEL_AVX2 void WholePixelRowAvx2(std::uint32_t* dst, int count, const std::uint32_t* row, int x, int step, Math math,
                                  BilinearRowKernel rest) {
    [[maybe_unused]] const BilinearRowsAhead ahead = kAhead ? g_bilinearRowsAhead : BilinearRowsAhead{};
    const auto stride = static_cast<std::uint32_t>(step);
    const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(x), steps);
    const __m256i advance = _mm256_set1_epi32(static_cast<int>(8 * stride));
    const auto* pixels = reinterpret_cast<const int*>(row);
    const __m256i zero = _mm256_setzero_si256();
    const bool threeApart = step == 3 * 65536 || step == -3 * 65536;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint32_t first = static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(i) * stride;
        const std::int32_t a = static_cast<std::int32_t>(first) >> 16;
        const std::int32_t b = static_cast<std::int32_t>(first + 7 * stride) >> 16;
        const std::int32_t lowest = a < b ? a : b;
        if constexpr (kAhead) {
            AskAhead(ahead.upper, lowest);
            if (ahead.lower != ahead.upper) AskAhead(ahead.lower, lowest);
        }
        const __m256i index = _mm256_srai_epi32(positions, 16);
        __m256i s = threeApart ? PixelsThreeApart(row, index, lowest) : _mm256_i32gather_epi32(pixels, index, 4);
        positions = _mm256_add_epi32(positions, advance);
        if constexpr (Math::kZeroKeeps) {
            if (_mm256_testz_si256(s, s)) continue;
        }
        if constexpr (Math::kReadsDestination) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
            s = _mm256_packus_epi16(math(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero)),
                                    math(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
    }
    _mm256_zeroupper();
    const auto position = static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(i) * stride;
    if (i < count) rest(dst + i, count - i, row, row, 0, static_cast<int>(position), step);
}

template <int kLoads, typename Math>
void BilinearRowsByLoadsAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                             int fy, int x, int step, Math math, BilinearRowKernel rest) {
    if (upper == lower && g_bilinearRowsAhead.upper != nullptr)
        BilinearRowAvx2<true, true, kLoads>(dst, count, upper, lower, fy, x, step, math, rest);
    else if (upper == lower)
        BilinearRowAvx2<true, false, kLoads>(dst, count, upper, lower, fy, x, step, math, rest);
    else if (g_bilinearRowsAhead.upper != nullptr)
        BilinearRowAvx2<false, true, kLoads>(dst, count, upper, lower, fy, x, step, math, rest);
    else
        BilinearRowAvx2<false, false, kLoads>(dst, count, upper, lower, fy, x, step, math, rest);
}

template <typename Math>
void BilinearLineAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                      int x, int step, Math math, BilinearRowKernel rest) {
    const bool wholePixels = (x & 0xFFFF) == 0 && (step & 0xFFFF) == 0;
    if (step == 65536 && wholePixels)
        VerticalRowAvx2(dst, count, upper, lower, fy, x, math, rest);
    else if (wholePixels && (upper == lower || fy == 0) && g_bilinearRowsAhead.upper != nullptr)
        WholePixelRowAvx2<true>(dst, count, upper, x, step, math, rest);
    else if (wholePixels && (upper == lower || fy == 0))
        WholePixelRowAvx2<false>(dst, count, upper, x, step, math, rest);
    else if (StepsNear(step))
        BilinearRowsByLoadsAvx2<2>(dst, count, upper, lower, fy, x, step, math, rest);
    else if (StepsWide(step))
        BilinearRowsByLoadsAvx2<3>(dst, count, upper, lower, fy, x, step, math, rest);
    else
        BilinearRowsByLoadsAvx2<0>(dst, count, upper, lower, fy, x, step, math, rest);
}

}  // namespace

void CopyBilinearLineMmxAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                             int fy, int x, int step) {
    BilinearLineAvx2(dst, count, upper, lower, fy, x, step, CopySample8{}, CopyBilinearLineMmx);
}

void PremulAlphaBilinearLineMmxAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                    const std::uint32_t* lower, int fy, int x, int step) {
    BilinearLineAvx2(dst, count, upper, lower, fy, x, step, AddScaled8{}, PremulAlphaBilinearLineMmx);
}

void CopyBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                            int fy, int x, int step, int opacity) {
    const __m128i o = OpacityWeight(opacity);
    BilinearRow(dst, count, upper, lower, fy, x, step, [o](__m128i d, __m128i s) { return Lerp(d, s, o); });
}

void PremulAlphaBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                const std::uint32_t* lower, int fy, int x, int step) {
    BilinearRow(dst, count, upper, lower, fy, x, step, AddScaled);
}

void PremulAlphaBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                   const std::uint32_t* lower, int fy, int x, int step, int opacity) {
    const __m128i o = OpacityWeight(opacity);
    BilinearRow(dst, count, upper, lower, fy, x, step,
                [o](__m128i d, __m128i s) { return AddScaled(d, _mm_srli_epi16(_mm_mullo_epi16(s, o), 8)); });
}

void AverageRowsLineMmx(std::uint32_t* dst, int count, const std::uint32_t* a, const std::uint32_t* b) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i average = FloorAverage(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), average);
    }
    for (; i < count; ++i) dst[i] = FloorAverage(a[i], b[i]);
}

// Destination pixel 2k is source pixel k, 2k + 1 the floor average of
// source pixels k and k + 1, for the P = floor((count - 1) / 2) pairs; the
// last one or two pixels repeat source pixel P. pair(k) holds source
// pixels k and k + 1, in that order, in the low half of a register.
template <typename Pair>
void DoubleWidth(std::uint32_t* dst, int count, const std::uint32_t* src, int direction, Pair pair) {
    if (count <= 0) return;
    const int pairs = (count - 1) / 2;
    int k = 0;
    for (; k + 2 <= pairs; k += 2) {
        const __m128i here = pair(k);       // source pixels k, k + 1
        const __m128i ahead = pair(k + 1);  // source pixels k + 1, k + 2
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * k),
                         _mm_unpacklo_epi32(here, FloorAverage(here, ahead)));
    }
    for (; k < pairs; ++k) {
        dst[2 * k] = src[direction * k];
        dst[2 * k + 1] = FloorAverage(src[direction * k], src[direction * (k + 1)]);
    }
    for (int i = 2 * pairs; i < count; ++i) dst[i] = src[direction * pairs];
}

void DoubleWidthLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src) {
    DoubleWidth(dst, count, src, 1, [src](int k) { return LoadLow(src + k); });
}

void DoubleWidthMirrorLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src) {
    // Source pixel k lies k places left of src: the pair at src - k - 1,
    // swapped.
    DoubleWidth(dst, count, src, -1, [src](int k) { return _mm_shuffle_epi32(LoadLow(src - k - 1), 0xE1); });
}

#endif
