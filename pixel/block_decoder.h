// The block-predicted row decoder: rebuilds one row of 32-bit pixels from the
// decoded row above and per-pixel residuals. The row is cut into blocks of 8
// pixels (the last one may be narrower); each block's filter code (0..31)
// picks the predictor (bit 0: 0 the median edge predictor, 1 the average of
// the left and upper pixels, halves up) and the colour transform of the
// residuals (code >> 1). Every byte, alpha included, is predicted and
// rebuilt modulo 256; a code above 31 ends the row at that block.
//
// Residuals: 4 bytes (B, G, R, A) per position. Block i's group starts
// i * blockStride positions after block 0's; its row of w = min(8, width - 8i)
// positions starts at w * oddSkip (odd blocks) or 0 (even blocks) within the
// group, read left to right when bit 0 of direction is set, right to left
// otherwise. The residual buffer must hold every position so addressed, and
// prev the row's width: the caller's duty.
#pragma once

#include <cstdint>

// The colour transform t (0..15) applied to a residual word (B, G, R, A
// bytes): the byte deltas added to the prediction. Alpha is never changed.
std::uint32_t TransformResidual(int t, std::uint32_t residual);

// The block limit a decoder honours: at most the row's blocks,
// (width + 7) / 8, so no block is empty or lies past the row.
int BlockLimitForWidth(int blockLimit, int width);

namespace portable {

// Decodes blocks startBlock to blockLimit - 1 (the limit cut to the row's
// blocks). From startBlock 0 the left and upper-left neighbours start as
// initialPixel; else as cur[8 * startBlock - 1] and prev[8 * startBlock - 1].
void BlockDecodeRangeLine(const std::uint32_t* prev, std::uint32_t* cur, int width, int startBlock, int blockLimit,
                          const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                          std::uint32_t initialPixel, int oddSkip, int direction);

// The whole row: the table's BlockDecodeRangeLine from block 0 to blockCount.
void BlockDecodeLine(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
                     const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                     std::uint32_t initialPixel, int oddSkip, int direction);

}  // namespace portable
