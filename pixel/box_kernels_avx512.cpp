// AVX-512 bodies of the box blur's averages and its keeping column update:
// the AVX2 bodies' bits. The averages run a row as four quarters side by
// side, one per 128-bit lane, so each step writes sixteen pixels and no step
// waits on more than one addition of another quarter's; a weighted body
// unpremultiplies the sixteen together. The update takes sixteen columns a
// step. What is left after the quarters or the steps (and rows too short
// for them) goes to the AVX2 twin, which these stand in for. Only what this file marks for
// AVX-512 uses it, and none of it runs unless BoxAvx512Runs says it may (the
// average over 16-bit columns, which also takes VNNI, only where that is
// there too).
#include "pixel/box_kernels_simd.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pixel/box_kernels.h"
#include "platform/system/cpu.h"

#define BOX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2,fma")))
// The average over 16-bit columns also takes VNNI's dot products.
#define BOX_AVX512_VNNI __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vnni,avx2,fma")))

namespace box_avx512 {

// The shortest quarter worth the set-up of four windows.
constexpr int kMinQuarter = 8;

constexpr int kFloatBits23 = 0x4B000000;  // the bits of the float 2^23

BOX_AVX512 inline __m128i LoadLow128(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
BOX_AVX512 inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
BOX_AVX512 inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// Two 32-byte runs in one register, `low` in the lower half.
BOX_AVX512 inline __m512i LoadPair(const void* low, const void* high) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(Load256(low)), Load256(high), 1);
}

// Four 128-bit values as the lanes of one register, the first lowest.
BOX_AVX512 inline __m512i Lanes(__m128i l0, __m128i l1, __m128i l2, __m128i l3) {
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(l0), l1, 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(l2), l3, 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Lane k's four pixels to dst + k quarter.
BOX_AVX512 inline void StoreQuarters(std::uint32_t* dst, int quarter, __m512i pixels) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm512_castsi512_si128(pixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + quarter), _mm512_extracti32x4_epi32(pixels, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * quarter), _mm512_extracti32x4_epi32(pixels, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * quarter), _mm512_extracti32x4_epi32(pixels, 3));
}

// The 16-bit column changes after pixels i .. i + 3 of each quarter: lane
// k of `early` holds quarter k's changes after its pixels i and i + 1, of
// `late` after i + 2 and i + 3.
struct QuarterChanges {
    __m512i early, late;
};

BOX_AVX512 inline QuarterChanges LoadQuarterChanges(const std::uint16_t* entering, const std::uint16_t* leaving,
                                                    int i, int quarter) {
    const std::ptrdiff_t step = 4 * static_cast<std::ptrdiff_t>(quarter);
    const std::uint16_t* const in = entering + 4 * i;
    const std::uint16_t* const out = leaving + 4 * i;
    const __m512i first = _mm512_sub_epi16(LoadPair(in, in + step), LoadPair(out, out + step));
    const __m512i second = _mm512_sub_epi16(LoadPair(in + 2 * step, in + 3 * step),
                                            LoadPair(out + 2 * step, out + 3 * step));
    return {_mm512_shuffle_i64x2(first, second, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm512_shuffle_i64x2(first, second, _MM_SHUFFLE(3, 1, 3, 1))};
}

// The 16-bit column changes after pixels i .. i + 7 of each quarter, as
// four registers: lane k of changes[j] holds quarter k's changes after its
// pixels i + 2 j and i + 2 j + 1. Eight columns of each quarter load at
// once, and their lanes are put in place by a transposition.
struct QuarterChangesEight {
    __m512i changes[4];
};

BOX_AVX512 inline QuarterChangesEight LoadQuarterChangesEight(const std::uint16_t* entering,
                                                              const std::uint16_t* leaving, int i, int quarter) {
    const std::ptrdiff_t step = 4 * static_cast<std::ptrdiff_t>(quarter);
    __m512i d[4];
    for (int k = 0; k < 4; ++k)
        d[k] = _mm512_sub_epi16(_mm512_loadu_si512(entering + 4 * i + k * step),
                                _mm512_loadu_si512(leaving + 4 * i + k * step));
    const __m512i t0 = _mm512_shuffle_i64x2(d[0], d[1], _MM_SHUFFLE(1, 0, 1, 0));
    const __m512i t1 = _mm512_shuffle_i64x2(d[0], d[1], _MM_SHUFFLE(3, 2, 3, 2));
    const __m512i t2 = _mm512_shuffle_i64x2(d[2], d[3], _MM_SHUFFLE(1, 0, 1, 0));
    const __m512i t3 = _mm512_shuffle_i64x2(d[2], d[3], _MM_SHUFFLE(3, 2, 3, 2));
    return {{_mm512_shuffle_i64x2(t0, t2, _MM_SHUFFLE(2, 0, 2, 0)), _mm512_shuffle_i64x2(t0, t2, _MM_SHUFFLE(3, 1, 3, 1)),
             _mm512_shuffle_i64x2(t1, t3, _MM_SHUFFLE(2, 0, 2, 0)), _mm512_shuffle_i64x2(t1, t3, _MM_SHUFFLE(3, 1, 3, 1))}};
}

// Eight pixels of each quarter to dst + k quarter: lane k of `first` holds
// quarter k's first four, of `second` its next four.
BOX_AVX512 inline void StoreQuartersEight(std::uint32_t* dst, int quarter, __m512i first, __m512i second) {
    const __m512i low = _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second);
    const __m512i high = _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm512_castsi512_si256(low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + quarter), _mm512_extracti64x4_epi64(low, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * quarter), _mm512_castsi512_si256(high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 3 * quarter), _mm512_extracti64x4_epi64(high, 1));
}

// One channel of each pixel's bytes (the channel's byte moved lowest) times
// the pixel's scale, truncated. The channel's byte set into the float 2^23
// is the float 2^23 + c, and (2^23 + c) x - 2^23 x is exactly c x before its
// one rounding, so the fused product is the float product of c and x with
// no conversion of c; `unbias` is -2^23 times the scales.
BOX_AVX512 inline __m512i ScaledChannel(__m512i shifted, __m512 scales, __m512 unbias) {
    // (shifted & 0xFF) | the bits of 2^23, in one ternary logic operation.
    const __m512i biased = _mm512_ternarylogic_epi32(shifted, _mm512_set1_epi32(0xFF), _mm512_set1_epi32(kFloatBits23),
                                                     0xEA);
    return _mm512_cvttps_epi32(_mm512_fmadd_ps(_mm512_castsi512_ps(biased), scales, unbias));
}

// Sixteen pixels' bytes made colours again as the AVX2 bodies make them
// (the unpremultiply table's entries): each colour times (255 + 2^-12) / a
// in float, truncated, every channel in its own pixel's 32-bit lane; a
// transparent pixel's infinite scale truncates to the integer indefinite,
// which the saturating packs make 0. Opaque and transparent runs need none
// of it.
BOX_AVX512 inline __m512i UnpremultiplyPixels16(__m512i bytes) {
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(bytes, alphaBytes), alphaBytes) == 0xFFFF) return bytes;
    if (_mm512_test_epi32_mask(bytes, alphaBytes) == 0) return _mm512_setzero_si512();
    const __m512i alpha = _mm512_srli_epi32(bytes, 24);
    const __m512 scales = _mm512_div_ps(_mm512_set1_ps(255.0f + 1.0f / 4096), _mm512_cvtepi32_ps(alpha));
    const __m512 unbias = _mm512_mul_ps(scales, _mm512_set1_ps(-0x1p23f));
    const __m512i blue = ScaledChannel(bytes, scales, unbias);
    const __m512i green = ScaledChannel(_mm512_srli_epi32(bytes, 8), scales, unbias);
    const __m512i red = ScaledChannel(_mm512_srli_epi32(bytes, 16), scales, unbias);
    // Per lane: the four pixels' blues, greens, reds and alphas, then each
    // pixel's four bytes together again.
    const __m512i planes = _mm512_packus_epi16(_mm512_packs_epi32(blue, green), _mm512_packs_epi32(red, alpha));
    const __m512i order =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    return _mm512_shuffle_epi8(planes, order);
}

// The 16-bit window of the pixel `quarter` columns on from one whose window
// is `from` (in the low four lanes): slid by the changes of the columns
// between, or, where the window is known to be `width` leaving columns from
// its own and that is fewer columns, their sum (sums wrap modulo 65536
// either way, and a window's own sum stays below it). `count` is the
// columns left from `from`'s pixel on.
BOX_AVX512 inline __m128i NextQuarterWindow16(__m128i from, const std::uint16_t* entering,
                                              const std::uint16_t* leaving, int quarter, int width, int count) {
    __m256i sums = _mm256_setzero_si256();
    const bool summed = width > 0 && width < quarter && quarter + width <= count;
    int k = 0;
    if (summed) {
        const std::uint16_t* const columns = leaving + 4 * quarter;
        for (; k + 4 <= width; k += 4) sums = _mm256_add_epi16(sums, Load256(columns + 4 * k));
    } else {
        for (int i = 0; i < quarter; i += 4)
            sums = _mm256_add_epi16(sums, _mm256_sub_epi16(Load256(entering + 4 * i), Load256(leaving + 4 * i)));
    }
    __m128i total = _mm_add_epi16(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    total = _mm_add_epi16(total, _mm_srli_si128(total, 8));
    if (!summed) return _mm_add_epi16(from, total);
    for (; k < width; ++k) total = _mm_add_epi16(total, LoadLow128(leaving + 4 * (quarter + k)));
    return total;
}

// The same for 32-bit windows over 16-bit columns (each column's sums below
// 2^15, so two columns add in 16 bits before they widen).
BOX_AVX512 inline __m128i NextQuarterWindow32(__m128i from, const std::uint16_t* entering,
                                              const std::uint16_t* leaving, int quarter, int width, int count) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero;
    if (width > 0 && width < quarter && quarter + width <= count) {
        const std::uint16_t* const columns = leaving + 4 * quarter;
        int k = 0;
        for (; k + 8 <= width; k += 8) {
            const __m256i pairs = _mm256_add_epi16(Load256(columns + 4 * k), Load256(columns + 4 * k + 16));
            sums = _mm256_add_epi32(sums, _mm256_add_epi32(_mm256_unpacklo_epi16(pairs, zero),
                                                           _mm256_unpackhi_epi16(pairs, zero)));
        }
        for (; k + 4 <= width; k += 4) {
            const __m256i four = Load256(columns + 4 * k);
            sums = _mm256_add_epi32(sums, _mm256_add_epi32(_mm256_unpacklo_epi16(four, zero),
                                                           _mm256_unpackhi_epi16(four, zero)));
        }
        __m128i total = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        for (; k < width; ++k) total = _mm_add_epi32(total, _mm_cvtepu16_epi32(LoadLow128(columns + 4 * k)));
        return total;
    }
    for (int i = 0; i < quarter; i += 4) {
        const __m256i change = _mm256_sub_epi16(Load256(entering + 4 * i), Load256(leaving + 4 * i));
        const __m256i signs = _mm256_srai_epi16(change, 15);
        sums = _mm256_add_epi32(sums, _mm256_add_epi32(_mm256_unpacklo_epi16(change, signs),
                                                       _mm256_unpackhi_epi16(change, signs)));
    }
    return _mm_add_epi32(from, _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
}

// Two pixels per lane of a row run as quarters, given the changes after
// them: their averages, the window `s` (in both 64-bit halves of each lane,
// holding h) slid past them.
BOX_AVX512 inline __m512i Quarters16Step(__m512i& s, __m512i change, bool unit, __m512i reciprocal) {
    const __m512i before = _mm512_bslli_epi128(change, 8);
    const __m512i sums = _mm512_add_epi16(s, before);
    const __m512i both = _mm512_add_epi16(change, before);
    s = _mm512_add_epi16(s, _mm512_unpackhi_epi64(both, both));
    return unit ? sums : _mm512_mulhi_epu16(sums, reciprocal);
}

template <bool Weighted>
BOX_AVX512 void Average16Quarters(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                                  const std::uint16_t* leaving, int n, int count, int width) {
    const BoxAverageKnownWidthKernel rest =
        BoxAverageKnownWidthTwinOf(Weighted ? BoxAverageDaLineMmxAvx2 : BoxAverageLineMmxAvx2);
    const int quarter = count / 4 & ~3;
    if (quarter < kMinQuarter) {
        rest(dst, window, entering, leaving, n, count, width);
        return;
    }
    const bool unit = n == 1;
    const __m512i reciprocal = _mm512_set1_epi16(static_cast<short>(unit ? 0 : 65536 / n));
    const __m512i rounding = _mm512_set1_epi16(static_cast<short>(n >> 1));
    __m128i windows[4] = {LoadLow128(window)};
    for (int k = 1; k < 4; ++k) {
        const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(k - 1) * quarter;
        windows[k] = NextQuarterWindow16(windows[k - 1], entering + at, leaving + at, quarter, width,
                                         count - (k - 1) * quarter);
    }
    for (__m128i& w : windows) w = _mm_unpacklo_epi64(w, w);
    __m512i s = _mm512_add_epi16(Lanes(windows[0], windows[1], windows[2], windows[3]), rounding);
    for (int i = 0; i < quarter; i += 4) {
        const QuarterChanges changes = LoadQuarterChanges(entering, leaving, i, quarter);
        const __m512i early = Quarters16Step(s, changes.early, unit, reciprocal);
        const __m512i late = Quarters16Step(s, changes.late, unit, reciprocal);
        __m512i bytes = _mm512_packus_epi16(early, late);
        if constexpr (Weighted) bytes = UnpremultiplyPixels16(bytes);
        StoreQuarters(dst + i, quarter, bytes);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(window),
                     _mm_sub_epi16(_mm512_extracti32x4_epi32(s, 3), _mm512_castsi512_si128(rounding)));
    const int done = 4 * quarter;
    if (done < count) rest(dst + done, window, entering + 4 * done, leaving + 4 * done, n, count - done, width);
}

// The 32-bit windows over 16-bit columns, their quotients as the AVX2
// body's fused ones: for n up to 4096 the windows' lanes hold 2^23 + v - 1
// for a divisor that is not a power of two, 2^23 + v for one that is (v the
// sum plus h), as integers whose bits are the float, and the quotient is
// their fused product with (1 + 2^-21) / n less 2^23 times that, truncated.
BOX_AVX512 inline __m512i FusedQuotients(__m512i biased, __m512 inverses, __m512 unbias) {
    return _mm512_cvttps_epi32(_mm512_fmadd_ps(_mm512_castsi512_ps(biased), inverses, unbias));
}

template <bool Weighted>
BOX_AVX512_VNNI void AverageNarrowQuarters(std::uint32_t* dst, std::uint32_t* window, const std::uint16_t* entering,
                                           const std::uint16_t* leaving, int n, int count, int width) {
    const BoxAverageNarrowColumnsKernel rest =
        BoxAverageNarrowColumnsTwinOf(Weighted ? BoxAverage32DaLineMmxAvx2 : BoxAverage32LineMmxAvx2, true);
    const int quarter = count / 4 & ~7;
    if (quarter < kMinQuarter || n > 4096) {
        rest(dst, window, entering, leaving, n, count, width);
        return;
    }
    const bool powerOfTwo = (n & (n - 1)) == 0;
    const int bias = (n >> 1) - (powerOfTwo ? 0 : 1);
    const auto inverse = static_cast<float>((1.0 + 0x1p-21) / n);
    const __m512 inverses = _mm512_set1_ps(inverse);
    const __m512 unbias = _mm512_set1_ps(-0x1p23f * inverse);
    const __m512i rounding = _mm512_set1_epi32(bias + kFloatBits23);
    __m128i windows[4] = {Load128(window)};
    for (int k = 1; k < 4; ++k) {
        const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(k - 1) * quarter;
        windows[k] = NextQuarterWindow32(windows[k - 1], entering + at, leaving + at, quarter, width,
                                         count - (k - 1) * quarter);
    }
    __m512i s = _mm512_add_epi32(Lanes(windows[0], windows[1], windows[2], windows[3]), rounding);
    // Each pair's changes with its two pixels' words side by side per
    // channel (pixel i low): a dot product with (1, 0) adds pixel i's change,
    // with (1, 1) both, each word taken signed, so one instruction widens and
    // adds.
    const __m512i pairOrder =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    const __m512i firstOfPair = _mm512_set1_epi32(0x00000001), bothOfPair = _mm512_set1_epi32(0x00010001);
    // Four pixels of each quarter, given the changes after them (two
    // registers of QuarterChangesEight): their bytes, the windows slid past
    // them first, so each is left to its quotient alone.
    const auto four = [&](__m512i early, __m512i late) BOX_AVX512_VNNI {
        const __m512i pairEarly = _mm512_shuffle_epi8(early, pairOrder);
        const __m512i pairLate = _mm512_shuffle_epi8(late, pairOrder);
        const __m512i s0 = s;
        const __m512i s1 = _mm512_dpwssd_epi32(s0, pairEarly, firstOfPair);
        const __m512i s2 = _mm512_dpwssd_epi32(s0, pairEarly, bothOfPair);
        const __m512i s3 = _mm512_dpwssd_epi32(s2, pairLate, firstOfPair);
        s = _mm512_dpwssd_epi32(s2, pairLate, bothOfPair);
        const __m512i q0 = FusedQuotients(s0, inverses, unbias), q1 = FusedQuotients(s1, inverses, unbias);
        const __m512i q2 = FusedQuotients(s2, inverses, unbias), q3 = FusedQuotients(s3, inverses, unbias);
        const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(q0, q1), _mm512_packs_epi32(q2, q3));
        return Weighted ? UnpremultiplyPixels16(bytes) : bytes;
    };
    for (int i = 0; i < quarter; i += 8) {
        const QuarterChangesEight changes = LoadQuarterChangesEight(entering, leaving, i, quarter);
        const __m512i first = four(changes.changes[0], changes.changes[1]);
        const __m512i second = four(changes.changes[2], changes.changes[3]);
        StoreQuartersEight(dst + i, quarter, first, second);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(window),
                     _mm_sub_epi32(_mm512_extracti32x4_epi32(s, 3), _mm512_castsi512_si128(rounding)));
    const int done = 4 * quarter;
    if (done < count) rest(dst + done, window, entering + 4 * done, leaving + 4 * done, n, count - done, width);
}

// Eight pixels widened to 16-bit lanes in pixel order (two to a 128-bit
// lane), weighted as the AVX2 bodies weigh them: each colour times
// a + a / 128, over 256; alpha times 256, over 256.
template <bool Weighted>
BOX_AVX512 inline __m512i WidenEight(const std::uint32_t* pixels) {
    __m512i v = _mm512_cvtepu8_epi16(Load256(pixels));
    if constexpr (Weighted) {
        const __m512i spread =
            _mm512_broadcast_i32x4(_mm_setr_epi8(6, 7, 6, 7, 6, 7, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1));
        const __m512i alpha256 = _mm512_set1_epi64(0x0100000000000000ll);
        const __m512i a = _mm512_shuffle_epi8(v, spread);
        const __m512i weight = _mm512_add_epi16(_mm512_add_epi16(a, _mm512_srli_epi16(a, 7)), alpha256);
        v = _mm512_srli_epi16(_mm512_mullo_epi16(v, weight), 8);
    }
    return v;
}

// Sixteen pixels as they enter 16-bit sums: widened (pixels 0 .. 7 low,
// 8 .. 15 high), and packed back to bytes for the row kept. Where all
// sixteen are opaque the weighting changes nothing, and where all are
// transparent it gives zeros.
struct EnteringSixteen {
    __m512i low, high, kept;
};

template <bool Weighted>
BOX_AVX512 inline EnteringSixteen EnterSixteen(const std::uint32_t* pixels) {
    const __m512i bytes = _mm512_loadu_si512(pixels);
    if constexpr (Weighted) {
        const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
        if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(bytes, alphaBytes), alphaBytes) != 0xFFFF) {
            if (_mm512_test_epi32_mask(bytes, alphaBytes) == 0) {
                const __m512i zero = _mm512_setzero_si512();
                return {zero, zero, zero};
            }
            const __m512i low = WidenEight<true>(pixels), high = WidenEight<true>(pixels + 8);
            // The packs leave pixel pairs of the low and high halves in turn.
            const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
            return {low, high, _mm512_permutexvar_epi64(order, _mm512_packus_epi16(low, high))};
        }
    }
    return {WidenEight<false>(pixels), WidenEight<false>(pixels + 8), bytes};
}

// The keeping update sixteen columns a step; the rest through the AVX2
// body. The leaving pixels are read before the kept ones are written: they
// may be the same row. Without Leaves no row leaves (none is read).
template <bool Weighted, bool Leaves>
BOX_AVX512 void UpdateColumnsKeepingSixteens(std::uint16_t* sums, const std::uint32_t* entering,
                                             const std::uint32_t* leaving, std::uint32_t* kept, int count) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512i out0 = _mm512_setzero_si512(), out1 = _mm512_setzero_si512();
        if constexpr (Leaves) out0 = WidenEight<false>(leaving + i), out1 = WidenEight<false>(leaving + i + 8);
        const EnteringSixteen in = EnterSixteen<Weighted>(entering + i);
        _mm512_storeu_si512(kept + i, in.kept);
        std::uint16_t* const at = sums + 4 * i;
        _mm512_storeu_si512(at, _mm512_add_epi16(_mm512_loadu_si512(at), _mm512_sub_epi16(in.low, out0)));
        _mm512_storeu_si512(at + 32,
                            _mm512_add_epi16(_mm512_loadu_si512(at + 32), _mm512_sub_epi16(in.high, out1)));
    }
    if (i < count) {
        const BoxColumnUpdateKeepingKernel rest =
            Weighted ? BoxColumnUpdateKeepingDaLineMmxAvx2 : BoxColumnUpdateKeepingLineMmxAvx2;
        rest(sums + 4 * i, entering + i, Leaves ? leaving + i : nullptr, kept + i, count - i);
    }
}

// A null leaving row is a row of zeros, never read.
template <bool Weighted>
BOX_AVX512 void UpdateColumnsKeepingWide(std::uint16_t* sums, const std::uint32_t* entering,
                                         const std::uint32_t* leaving, std::uint32_t* kept, int count) {
    if (leaving)
        UpdateColumnsKeepingSixteens<Weighted, true>(sums, entering, leaving, kept, count);
    else
        UpdateColumnsKeepingSixteens<Weighted, false>(sums, entering, nullptr, kept, count);
}

std::atomic<bool> g_allowed{true};

}  // namespace box_avx512

bool BoxAvx512Runs() {
    static const bool runs = [] {
        __builtin_cpu_init();
        return platform::SupportsAvx512() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return runs && box_avx512::g_allowed.load(std::memory_order_relaxed);
}

void AllowBoxAvx512ForTesting(bool allowed) { box_avx512::g_allowed.store(allowed, std::memory_order_relaxed); }

BoxAverageNarrowColumnsKernel BoxAverageNarrowColumnsAvx512TwinOf(BoxAverage32Kernel kernel) {
    if (!BoxAvx512Runs() || !platform::SupportsAvx512Vnni()) return nullptr;
    if (kernel == BoxAverage32LineMmxAvx2) return box_avx512::AverageNarrowQuarters<false>;
    if (kernel == BoxAverage32DaLineMmxAvx2) return box_avx512::AverageNarrowQuarters<true>;
    return nullptr;
}

BoxAverageKnownWidthKernel BoxAverageKnownWidthAvx512TwinOf(BoxAverageKernel kernel) {
    if (!BoxAvx512Runs()) return nullptr;
    if (kernel == BoxAverageLineMmxAvx2) return box_avx512::Average16Quarters<false>;
    if (kernel == BoxAverageDaLineMmxAvx2) return box_avx512::Average16Quarters<true>;
    return nullptr;
}

BoxColumnUpdateKeepingKernel BoxColumnUpdateKeepingAvx512TwinOf(BoxColumnUpdateKernel update, bool weighted) {
    if (!BoxAvx512Runs() || update != BoxColumnUpdateLineMmxAvx2) return nullptr;
    return weighted ? box_avx512::UpdateColumnsKeepingWide<true> : box_avx512::UpdateColumnsKeepingWide<false>;
}

#undef BOX_AVX512
#undef BOX_AVX512_VNNI

#else

bool BoxAvx512Runs() { return false; }

void AllowBoxAvx512ForTesting(bool) {}

BoxAverageKnownWidthKernel BoxAverageKnownWidthAvx512TwinOf(BoxAverageKernel) { return nullptr; }

BoxColumnUpdateKeepingKernel BoxColumnUpdateKeepingAvx512TwinOf(BoxColumnUpdateKernel, bool) { return nullptr; }

#endif
