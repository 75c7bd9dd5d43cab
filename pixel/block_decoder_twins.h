// The SIMD twins of the whole-row block decoder (x86-64, SSE2). They rebuild
// the row's whole blocks with one routine per filter code and direction
// (picked once per block), the colour transform applied to a block's eight
// residuals at once and each pixel predicted on its four byte lanes; a
// narrower last block goes to the table's BlockDecodeRangeLine. So every form
// writes exactly the row's width and gives the portable results. The block
// count is cut to the row's blocks.
//
//  - BlockDecodeLineMmx forms the median and the average from saturating
//    byte differences and masks;
//  - BlockDecodeLineSse from the byte minimum, maximum and rounding average.
#pragma once

#include <cstdint>

void BlockDecodeLineMmx(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
                        const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                        std::uint32_t initialPixel, int oddSkip, int direction);
void BlockDecodeLineSse(const std::uint32_t* prev, std::uint32_t* cur, int width, int blockCount,
                        const std::uint8_t* filterCodes, int blockStride, const std::uint8_t* residuals,
                        std::uint32_t initialPixel, int oddSkip, int direction);
