// The argument lists of the pixel library's kernels, one function-pointer type
// per signature family, and the small records some of them take.
//
// Pixels are 32-bit words 0xAARRGGBB. Every count is signed: 0 or below means
// nothing to do. Opacities, weights and strengths are plain ints.
#pragma once

#include <cstdint>

// The table a rule transition reads: one weight per rule value. Its layout is
// the builder's: the portable builder writes 32-bit weights, the 16-bit
// builder (BuildRuleTable16) the 16-bit weights its SIMD kernels read. A
// kernel and the builder installed with it always agree.
union alignas(16) RuleTable {
    std::uint32_t weights[256];
    std::uint16_t weights16[256];
};

// One channel of a levels adjustment.
struct LevelsChannel {
    float gamma;
    std::int32_t low;
    std::int32_t high;
};

// The three channels in the order red, green, blue (36 bytes).
struct LevelsParams {
    LevelsChannel red;
    LevelsChannel green;
    LevelsChannel blue;
};
static_assert(sizeof(LevelsParams) == 36);

// Blending and copying rows: (destination, source, count) and, with an
// opacity, (destination, source, count, opacity).
using BlendKernel = void (*)(std::uint32_t* dst, const std::uint32_t* src, int count);
using BlendOpaKernel = void (*)(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// In-place row work: (row, count).
using InPlaceKernel = void (*)(std::uint32_t* row, int count);
// (row, constant, count): the constant comes before the count.
using ConstantKernel = void (*)(std::uint32_t* row, std::uint32_t constant, int count);
// (row, count, value): fills and the colour key.
using FillKernel = void (*)(std::uint32_t* row, int count, std::uint32_t value);

// Through a byte row: (destination, mask, count) and with a strength or
// opacity.
using MaskKernel = void (*)(std::uint32_t* dst, const std::uint8_t* mask, int count);
using MaskStrengthKernel = void (*)(std::uint32_t* dst, const std::uint8_t* mask, int count, int strength);

// Scaled rows: 16.16 start and step along one source row, or two source rows
// mixed by the vertical weight fy (0..255).
using StretchKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
using StretchOpaKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                  int opacity);
using BilinearKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                const std::uint32_t* lower, int fy, int x, int step);
using BilinearOpaKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                   const std::uint32_t* lower, int fy, int x, int step, int opacity);

// Transformed rows: a 16.16 source position (u, v) stepping by (du, dv) per
// pixel through a picture whose rows are pitch bytes apart.
using AffineKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                              int dv, int pitch);
using AffineOpaKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                 int dv, int pitch, int opacity);

// Width doubling (destination, count, source) and row averaging
// (destination, count, row a, row b).
using DoubleWidthKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* src);
using AverageRowsKernel = void (*)(std::uint32_t* dst, int count, const std::uint32_t* a, const std::uint32_t* b);

// The block-predicted row decoder, over a range of blocks or the whole row.
using BlockDecodeRangeKernel = void (*)(const std::uint32_t* prev, std::uint32_t* cur, int width, int startBlock,
                                        int blockLimit, const std::uint8_t* filterCodes, int blockStride,
                                        const std::uint8_t* residuals, std::uint32_t initialPixel, int oddSkip,
                                        int direction);
using BlockDecodeKernel = void (*)(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
                                   const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                                   std::uint32_t initialPixel, int oddSkip, int direction);

// The box blur's column-sum updates and window averages, with four 16-bit or
// 32-bit sums (B, G, R, A) per column.
using BoxColumnUpdateKernel = void (*)(std::uint16_t* sums, const std::uint32_t* entering,
                                       const std::uint32_t* leaving, int count);
using BoxColumnUpdate32Kernel = void (*)(std::uint32_t* sums, const std::uint32_t* entering,
                                         const std::uint32_t* leaving, int count);
using BoxAverageKernel = void (*)(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                                  const std::uint16_t* leaving, int n, int count);
using BoxAverage32Kernel = void (*)(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                                    const std::uint32_t* leaving, int n, int count);

// Transitions: two rows by one weight, or by a rule row through a rule table
// (the Ramp forms also take the thresholds hi and lo).
using CrossFadeKernel = void (*)(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                                 int count, int t);
using RuleTableBuilder = void (*)(RuleTable* table, int phase, int vague);
using RuleBlendKernel = void (*)(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                                 const std::uint8_t* rule, const RuleTable* table, int count);
using RuleBlendRampKernel = void (*)(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                                     const std::uint8_t* rule, const RuleTable* table, int count, int hi, int lo);

// A colour through a coverage row, with or without an opacity; a colour at an
// opacity; an alpha value or amount.
using MaskFillKernel = void (*)(std::uint32_t* dst, const std::uint8_t* coverage, int count, std::uint32_t colour);
using MaskFillOpaKernel = void (*)(std::uint32_t* dst, const std::uint8_t* coverage, int count,
                                   std::uint32_t colour, int opacity);
using ColorOpaKernel = void (*)(std::uint32_t* dst, int count, std::uint32_t colour, int opacity);
using AlphaValueKernel = void (*)(std::uint32_t* dst, int count, int value);

// Flips, mirrors and levels (the levels table is 768 bytes: blue, green, red).
using SwapBytesKernel = void (*)(std::uint8_t* a, std::uint8_t* b, int bytes);
using SwapKernel = void (*)(std::uint32_t* a, std::uint32_t* b, int count);
using MirrorBytesKernel = void (*)(std::uint8_t* row, int count);
using LevelsTableBuilder = void (*)(std::uint8_t* table, const LevelsParams* params);
using LevelsTableRelease = void (*)(std::uint8_t* table);
using LevelsKernel = void (*)(std::uint32_t* row, int count, const std::uint8_t* table);

// Format conversions: (destination, source, count), a palette of 32-bit
// entries for the palette forms, the x and y dither phases for the dithered
// ones.
using PaletteToBytesKernel = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count,
                                      const std::uint32_t* palette);
using PaletteToPixelsKernel = void (*)(std::uint32_t* dst, const std::uint8_t* src, int count,
                                       const std::uint32_t* palette);
using BytesToBytesKernel = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count);
using BytesToPixelsKernel = void (*)(std::uint32_t* dst, const std::uint8_t* src, int count);
using WordsToBytesKernel = void (*)(std::uint8_t* dst, const std::uint16_t* src, int count);
using WordsToPixelsKernel = void (*)(std::uint32_t* dst, const std::uint16_t* src, int count);
using PixelsToBytesKernel = void (*)(std::uint8_t* dst, const std::uint32_t* src, int count);
using DitherToWordsKernel = void (*)(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase,
                                     int yPhase);
using DitherToBytesKernel = void (*)(std::uint8_t* dst, const std::uint32_t* src, int count, int xPhase,
                                     int yPhase);

// Coverage rows (bytes 0..64): scaled, added, spread.
using CoverageKernel = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count, int scale);
using SpreadCoverageKernel = void (*)(std::uint8_t* dst, int dstPitch, int dstRows, const std::uint8_t* src,
                                      int srcPitch, int width, int rows, int radius, int strength);

// Compressed rows: an LZSS ring of 4096 bytes (returns the new ring position;
// writes at most dstCapacity bytes and reports how many through `written`),
// delta planes, Golomb-coded residuals into words or into one byte lane of
// pixels (reading at most streamLength bytes; false when the stream is not
// whole).
using LzssRingKernel = int (*)(std::uint8_t* dst, const std::uint8_t* src, int srcLength, std::uint8_t* ring,
                               int position, int dstCapacity, int* written);
using DeltaPlanesKernel = void (*)(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes,
                                   int count);
using GolombWordsKernel = bool (*)(std::uint32_t* dst, int count, const std::uint8_t* stream, int streamLength);
using GolombLaneKernel = bool (*)(std::uint8_t* dst, int count, const std::uint8_t* stream, int streamLength);
