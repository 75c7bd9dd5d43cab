// The SIMD twins of the format conversions and the delta-plane rows (x86-64,
// SSE2). Each gives its portable kernel's results, bit for bit:
//  - Rgb24ToArgb32LineMmx (in both 24-bit entries): four 3-byte pixels a
//    step, spread by byte shifts, alpha set;
//  - Argb32ToRgb565DitherLineMmx, Argb32ToRgb555DitherLineMmx: the dither
//    blocks of the row's four column phases fetched once, four words packed
//    a step; each pixel dithered at x phase + its number;
//  - DeltaPlanes3LineMmx, DeltaPlanes4LineMmx: sixteen pixels a step, the
//    running byte sums formed by a prefix sum within the register and carried
//    from step to step;
//  - LevelsPmLineMmx: two pixels a step, the straight values and the
//    rescaling in 16-bit lanes, the maps looked up per channel.
#pragma once

#include <cstdint>

void Rgb24ToArgb32LineMmx(std::uint32_t* dst, const std::uint8_t* src, int count);
void Argb32ToRgb565DitherLineMmx(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase);
void Argb32ToRgb555DitherLineMmx(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase);
void DeltaPlanes3LineMmx(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count);
void DeltaPlanes4LineMmx(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count);
void LevelsPmLineMmx(std::uint32_t* row, int count, const std::uint8_t* table);
