/*
 * Decodes block-predicted rows with SSE2 instructions, in two forms that differ only in how the
 * predictors are computed. DecodeRow looks up a DecodeBlock instance for each whole block by
 * filter code and reading direction, so neither is tested per pixel. Neighbours carries the left
 * and upper-left pixels from block to block. A narrow last block goes to the kernel table's range
 * decoder, which picks its neighbours up from the rows in memory, so the whole blocks must be
 * stored first.
 */
#include "pixel/block_decoder_twins.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <array>
#include <cstddef>

#include "pixel/block_decoder.h"
#include "pixel/kernel_table.h"

namespace {

// One lane step of a transform on four residual words at once: the source
// lane shifted over the target lane, masked to it, added byte-wise.
template <int kShift, std::uint32_t kMask>
__m128i AddLane(__m128i x) {
    // The sign of kShift gives the direction: positive moves towards higher lanes, negative
    // towards lower ones.
    const __m128i moved = kShift > 0 ? _mm_slli_epi32(x, kShift) : _mm_srli_epi32(x, -kShift);
    // The mask drops the other lanes that the 32-bit shift carries along, and the bytewise add
    // keeps a carry from leaving the target lane.
    return _mm_add_epi8(x, _mm_and_si128(moved, _mm_set1_epi32(static_cast<int>(kMask))));
}
__m128i BlueFromGreen(__m128i x) { return AddLane<-8, 0xff>(x); }
__m128i BlueFromRed(__m128i x) { return AddLane<-16, 0xff>(x); }
__m128i GreenFromBlue(__m128i x) { return AddLane<8, 0xff00>(x); }
__m128i GreenFromRed(__m128i x) { return AddLane<-8, 0xff00>(x); }
__m128i RedFromGreen(__m128i x) { return AddLane<8, 0xff0000>(x); }
__m128i RedFromBlue(__m128i x) { return AddLane<16, 0xff0000>(x); }

// The step order in each case must match TransformResidual, or this form and the portable one
// would decode different pixels. The choice is made at compile time.
template <int kTransform>
__m128i Transform(__m128i x) {
    if constexpr (kTransform == 0) return x;
    if constexpr (kTransform == 1) return RedFromGreen(BlueFromGreen(x));
    if constexpr (kTransform == 2) return RedFromGreen(GreenFromBlue(x));
    if constexpr (kTransform == 3) return BlueFromGreen(GreenFromRed(x));
    if constexpr (kTransform == 4) return RedFromGreen(GreenFromBlue(BlueFromRed(x)));
    if constexpr (kTransform == 5) return GreenFromBlue(BlueFromRed(x));
    if constexpr (kTransform == 6) return BlueFromGreen(x);
    if constexpr (kTransform == 7) return GreenFromBlue(x);
    if constexpr (kTransform == 8) return RedFromGreen(x);
    if constexpr (kTransform == 9) return BlueFromGreen(GreenFromRed(RedFromBlue(x)));
    if constexpr (kTransform == 10) return GreenFromRed(BlueFromRed(x));
    if constexpr (kTransform == 11) return RedFromBlue(GreenFromBlue(x));
    if constexpr (kTransform == 12) return GreenFromRed(RedFromBlue(x));
    if constexpr (kTransform == 13) return GreenFromRed(RedFromBlue(BlueFromGreen(x)));
    if constexpr (kTransform == 14) return RedFromBlue(BlueFromGreen(GreenFromRed(x)));
    // Shifts of 9 and 17 are one and two lanes plus a doubling, so green and red each gain twice
    // the blue, modulo 256.
    if constexpr (kTransform == 15) return AddLane<17, 0xfe0000>(AddLane<9, 0xfe00>(x));
}

// The predictors on the four byte lanes of a pixel, two ways.
struct MinMaxPredictors {
    // Computes a + b - clamp(c, lo, hi), which stays between lo and hi, so the byte sums do not
    // wrap. For a = 10 and b = 50, c = 20 gives 40, c = 5 gives 50 and c = 60 gives 10.
    static __m128i Median(__m128i a, __m128i b, __m128i c) {
        const __m128i lo = _mm_min_epu8(a, b), hi = _mm_max_epu8(a, b);
        const __m128i clamped = _mm_min_epu8(_mm_max_epu8(c, lo), hi);
        return _mm_add_epi8(lo, _mm_sub_epi8(hi, clamped));
    }
    // The instruction rounds halves up, as the filter requires: 5 and 8 give 7.
    static __m128i Average(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }
};

// Builds the same results from saturating subtraction instead of byte minimum and maximum. For a =
// 3 and b = 9, Max is 0 + 9 = 9 and Min is 9 - 6 = 3.
struct SaturatingPredictors {
    static __m128i Max(__m128i a, __m128i b) { return _mm_add_epi8(_mm_subs_epu8(a, b), b); }
    static __m128i Min(__m128i a, __m128i b) { return _mm_sub_epi8(b, _mm_subs_epu8(b, a)); }
    static __m128i Median(__m128i a, __m128i b, __m128i c) {
        const __m128i lo = Min(a, b), hi = Max(a, b);
        const __m128i clamped = Min(Max(c, lo), hi);
        return _mm_add_epi8(lo, _mm_sub_epi8(hi, clamped));
    }
    // Halves of each byte (low bits dropped), plus 1 where either low bit is set.
    static __m128i Average(__m128i a, __m128i b) {
        // The low bits are cleared first because the shift works on 16-bit lanes; otherwise the
        // low bit of an upper byte would slide into the top of the byte below. Then 5 and 8 give 2
        // + 4 + 1 = 7.
        const __m128i high = _mm_set1_epi8(static_cast<char>(0xfe)), low = _mm_set1_epi8(1);
        const __m128i halfA = _mm_srli_epi16(_mm_and_si128(a, high), 1);
        const __m128i halfB = _mm_srli_epi16(_mm_and_si128(b, high), 1);
        return _mm_add_epi8(_mm_add_epi8(halfA, halfB), _mm_and_si128(_mm_or_si128(a, b), low));
    }
};

// Holds one pixel in the low 32 bits of each register. DecodeBlock updates it in place, so blocks
// must be decoded in order.
struct Neighbours {
    __m128i left, upperLeft;
};

__m128i LoadPixel(const std::uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }

// One whole block from its eight residuals (a row of the residual buffer).
template <typename Predictors, int kCode, bool kForward>
void DecodeBlock(const std::uint32_t* prev, std::uint32_t* cur, const std::uint8_t* residualRow, Neighbours& n) {
    // Transforms depend on the residual alone, so four run at once. The two loads read 32 bytes
    // whatever the direction, which is why only whole blocks may come here.
    __m128i deltas[2] = {Transform<(kCode >> 1)>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(residualRow))),
                         Transform<(kCode >> 1)>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(residualRow + 16)))};
    // The aligned stores below need this 16-byte alignment.
    alignas(16) std::uint32_t d[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(d), deltas[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 4), deltas[1]);
    // Prediction cannot be done in parallel, since each pixel needs the finished one to its left.
    for (int k = 0; k < 8; ++k) {
        const __m128i up = LoadPixel(prev + k);
        const __m128i predicted = (kCode & 1) ? Predictors::Average(n.left, up)
                                              : Predictors::Median(n.left, up, n.upperLeft);
        // The deltas are in memory order, so a backward block takes the last one first.
        const __m128i pixel = _mm_add_epi8(predicted, _mm_cvtsi32_si128(static_cast<int>(d[kForward ? k : 7 - k])));
        cur[k] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixel));
        n.left = pixel;
        n.upperLeft = up;
    }
}

using BlockRoutine = void (*)(const std::uint32_t*, std::uint32_t*, const std::uint8_t*, Neighbours&);

// The 64 routines of a predictor form: index code * 2 + forward.
template <typename Predictors, std::size_t... kIndex>
constexpr std::array<BlockRoutine, 64> MakeRoutines(std::index_sequence<kIndex...>) {
    // Index 11, for example, is code 5 read forward: 11 / 2 = 5 with remainder 1. DecodeRow must
    // form its index the same way.
    return {&DecodeBlock<Predictors, static_cast<int>(kIndex / 2), (kIndex % 2) != 0>...};
}

template <typename Predictors>
constexpr std::array<BlockRoutine, 64> kRoutines = MakeRoutines<Predictors>(std::make_index_sequence<64>{});

template <typename Predictors>
void DecodeRow(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
               const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
               std::uint32_t initialPixel, int oddSkip, int direction) {
    const int blocks = BlockLimitForWidth(blockCount, width);
    // Counts only blocks of full width: a width of 20 has 3 blocks, of which 2 are whole.
    const int whole = blocks < width / 8 ? blocks : width / 8;
    const int forward = direction & 1;
    Neighbours n{_mm_cvtsi32_si128(static_cast<int>(initialPixel)), _mm_cvtsi32_si128(static_cast<int>(initialPixel))};
    for (int block = 0; block < whole; ++block) {
        const int code = filterCodes[block];
        // Also guards the table lookup, whose last index is 31 * 2 + 1 = 63. Returning, rather
        // than leaving the loop, keeps the narrow last block from being decoded after the row has
        // ended.
        if (code > 31) return;
        // The odd-block skip uses 8 for the block width, as only whole blocks pass through this
        // loop.
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(block) * blockStride +
                                   ((block & 1) ? static_cast<std::ptrdiff_t>(8) * oddSkip : 0);
        kRoutines<Predictors>[code * 2 + forward](prev + 8 * block, cur + 8 * block, residuals + 4 * row, n);
    }
    // True when a narrow last block remains. In a row under 8 pixels wide, whole is 0 and the
    // range decoder starts from initialPixel.
    if (whole < blocks)
        g_pixelKernels.BlockDecodeRangeLine(prev, cur, width, whole, blocks, filterCodes, blockStride, residuals,
                                            initialPixel, oddSkip, direction);
}

}  // namespace

// Both entry points yield the same pixels, because the two predictor sets agree for all byte
// values.
void BlockDecodeLineMmx(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
                        const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                        std::uint32_t initialPixel, int oddSkip, int direction) {
    DecodeRow<SaturatingPredictors>(prev, cur, width, blockCount, filterCodes, blockStride, residuals, initialPixel,
                                    oddSkip, direction);
}

void BlockDecodeLineSse(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
                        const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                        std::uint32_t initialPixel, int oddSkip, int direction) {
    DecodeRow<MinMaxPredictors>(prev, cur, width, blockCount, filterCodes, blockStride, residuals, initialPixel,
                                oddSkip, direction);
}

#endif
