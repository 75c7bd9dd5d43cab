/*
 * Rebuilds a row of pixels from left to right by adding a transformed residual to a prediction
 * made from the left, upper and upper-left neighbours. BlockDecodeRangeLine does the work for a
 * run of blocks, and BlockDecodeLine reaches it through the kernel table with block 0 as the
 * start. Since each pixel becomes the left neighbour of the next, a range that starts later needs
 * the pixel before it already decoded in cur.
 */
#include "pixel/block_decoder.h"

#include <cstddef>
#include <cstring>

#include "pixel/byte_lanes.h"
#include "pixel/kernel_table.h"

namespace {

// Lane steps: one lane of a residual word added (or twice added) to another,
// modulo 256. The lanes: blue bits 0-7, green 8-15, red 16-23.
std::uint32_t BlueFromGreen(std::uint32_t x) { return AddBytes(x, (x >> 8) & 0xff); }
std::uint32_t BlueFromRed(std::uint32_t x) { return AddBytes(x, (x >> 16) & 0xff); }
std::uint32_t GreenFromBlue(std::uint32_t x) { return AddBytes(x, (x << 8) & 0xff00); }
std::uint32_t GreenFromRed(std::uint32_t x) { return AddBytes(x, (x >> 8) & 0xff00); }
std::uint32_t RedFromGreen(std::uint32_t x) { return AddBytes(x, (x << 8) & 0xff0000); }
std::uint32_t RedFromBlue(std::uint32_t x) { return AddBytes(x, (x << 16) & 0xff0000); }
// Shifting by 9 is one lane plus a doubling. Blue's top bit falls outside the mask, which gives
// the modulo 256: blue 0x81 adds 0x02 to green.
std::uint32_t GreenFromTwiceBlue(std::uint32_t x) { return AddBytes(x, (x << 9) & 0xfe00); }
std::uint32_t RedFromTwiceBlue(std::uint32_t x) { return AddBytes(x, (x << 17) & 0xfe0000); }

std::uint32_t ResidualAt(const std::uint8_t* residuals, std::ptrdiff_t position) {
    std::uint32_t word;
    // Copied bytewise because the residual buffer need not be aligned for 32-bit reads.
    std::memcpy(&word, residuals + position * 4, sizeof word);
    return word;  // bytes B, G, R, A in memory: blue in the low byte
}

}  // namespace

// The innermost step runs first and later steps see its result, so the nesting order matters. For
// t = 2, B, G, R = 10, 20, 30 becomes G = 30 and then R = 30 + 30 = 60.
std::uint32_t TransformResidual(int t, std::uint32_t x) {
    switch (t & 15) {
        case 0: return x;
        case 1: return RedFromGreen(BlueFromGreen(x));
        case 2: return RedFromGreen(GreenFromBlue(x));
        case 3: return BlueFromGreen(GreenFromRed(x));
        case 4: return RedFromGreen(GreenFromBlue(BlueFromRed(x)));
        case 5: return GreenFromBlue(BlueFromRed(x));
        case 6: return BlueFromGreen(x);
        case 7: return GreenFromBlue(x);
        case 8: return RedFromGreen(x);
        case 9: return BlueFromGreen(GreenFromRed(RedFromBlue(x)));
        case 10: return GreenFromRed(BlueFromRed(x));
        case 11: return RedFromBlue(GreenFromBlue(x));
        case 12: return GreenFromRed(RedFromBlue(x));
        case 13: return GreenFromRed(RedFromBlue(BlueFromGreen(x)));
        case 14: return RedFromBlue(BlueFromGreen(GreenFromRed(x)));
        default: return RedFromTwiceBlue(GreenFromTwiceBlue(x));
    }
}

int BlockLimitForWidth(int blockLimit, int width) {
    if (width <= 0) return 0;
    // Widened to 64 bits so that adding 7 cannot overflow near the top of int. A width of 20 gives
    // 27 / 8 = 3 blocks.
    const int blocks = static_cast<int>((static_cast<std::int64_t>(width) + 7) / 8);
    return blockLimit < blocks ? blockLimit : blocks;
}

namespace portable {

void BlockDecodeRangeLine(const std::uint32_t* prev, std::uint32_t* cur, int width, int startBlock, int blockLimit,
                          const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                          std::uint32_t initialPixel, int oddSkip, int direction) {
    blockLimit = BlockLimitForWidth(blockLimit, width);
    if (startBlock < 0 || startBlock >= blockLimit) return;
    std::uint32_t left = initialPixel;
    std::uint32_t upperLeft = initialPixel;
    if (startBlock > 0) {
        left = cur[8 * startBlock - 1];
        upperLeft = prev[8 * startBlock - 1];
    }
    const bool forward = (direction & 1) != 0;
    for (int block = startBlock; block < blockLimit; ++block) {
        const int code = filterCodes[block];
        // Stops the whole row, leaving the remaining pixels of cur as they were.
        if (code > 31) return;
        const int w = width - 8 * block < 8 ? width - 8 * block : 8;
        // Counted in positions of four bytes. With blockStride 32 and oddSkip 3, a full block 1
        // starts at 32 + 8 * 3 = 56; a narrow last block skips by its own width w.
        const std::ptrdiff_t rowStart = static_cast<std::ptrdiff_t>(block) * blockStride +
                                        ((block & 1) ? static_cast<std::ptrdiff_t>(w) * oddSkip : 0);
        const bool average = (code & 1) != 0;
        for (int k = 0; k < w; ++k) {
            const int x = 8 * block + k;
            const std::uint32_t up = prev[x];
            // Only the residuals are read backwards; the pixels are still rebuilt left to right,
            // as prediction requires.
            const std::uint32_t residual = ResidualAt(residuals, rowStart + (forward ? k : w - 1 - k));
            const std::uint32_t delta = TransformResidual(code >> 1, residual);
            const std::uint32_t pixel = average ? AveragePredictAdd(left, up, upperLeft, delta)
                                                : MedianEdgePredictAdd(left, up, upperLeft, delta);
            cur[x] = pixel;
            left = pixel;
            // The pixel above this one is the upper-left neighbour of the next, across block
            // borders too.
            upperLeft = up;
        }
    }
}

void BlockDecodeLine(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
                     const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                     std::uint32_t initialPixel, int oddSkip, int direction) {
    // Going through the table lets an installed replacement of the range decoder serve whole rows
    // as well.
    g_pixelKernels.BlockDecodeRangeLine(prev, cur, width, 0, blockCount, filterCodes, blockStride, residuals,
                                        initialPixel, oddSkip, direction);
}

}  // namespace portable
