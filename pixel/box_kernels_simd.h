// The SIMD twins of the box blur's kernels (SSE2 giving the MMX tier's
// results; the MMX-ext and, for the 16-bit averages, SSE tiers give the same
// bits and take the same routines).
//
// The column updates and the 16-bit averages equal the portable kernels.
// The 32-bit averages divide by a reciprocal: floor((s + h) * R / 2^32) with
// R = floor(2^32 / n) and an unsigned 64-bit product, which is one below the
// exact quotient where the truncated reciprocal loses the last unit (n of 3
// or more); n of 1 and 2 are exact.
// Off x86-64 only the twin lookups at the end are declared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/kernel_types.h"

#if defined(__x86_64__)

void BoxColumnUpdateLineMmx(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                            int count);
void BoxColumnUpdateDaLineMmx(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                              int count);
void BoxColumnUpdate32LineMmx(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                              int count);
void BoxColumnUpdate32DaLineMmx(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                int count);
void BoxAverageLineMmx(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                       const std::uint16_t* leaving, int n, int count);
void BoxAverageDaLineMmx(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                         const std::uint16_t* leaving, int n, int count);
void BoxAverage32LineMmx(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                         const std::uint32_t* leaving, int n, int count);
void BoxAverage32DaLineMmx(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                           const std::uint32_t* leaving, int n, int count);

// AVX2 bodies giving the same bits as the twins above; run only where the
// platform allows AVX2 code.
void BoxColumnUpdateLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                int count);
void BoxColumnUpdateDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                  int count);
void BoxColumnUpdate32LineMmxAvx2(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                  int count);
void BoxColumnUpdate32DaLineMmxAvx2(std::uint32_t* sums, const std::uint32_t* entering,
                                    const std::uint32_t* leaving, int count);
void BoxAverageLineMmxAvx2(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                           const std::uint16_t* leaving, int n, int count);
void BoxAverageDaLineMmxAvx2(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                             const std::uint16_t* leaving, int n, int count);
void BoxAverage32LineMmxAvx2(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                             const std::uint32_t* leaving, int n, int count);
void BoxAverage32DaLineMmxAvx2(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                               const std::uint32_t* leaving, int n, int count);

// The AVX2 32-bit averages have twins that read column sums kept in 16
// bits, which a pass may use while its box is at most 128 rows tall (every
// column sum below 2^15): the same window sums, quotients and pixels from
// half the memory, the columns updated by the 16-bit passes' kernels. Null
// for a kernel without such a twin. A width above 0 says the columns are
// one row of sums, entering[i] the column `width` after leaving[i], so a
// window is the sum of `width` columns from its leaving one (the kernel may
// take a window so, where that is shorter than sliding to it); 0 says
// nothing.
using BoxAverageNarrowColumnsKernel = void (*)(std::uint32_t* dst, std::uint32_t* window,
                                               const std::uint16_t* entering, const std::uint16_t* leaving, int n,
                                               int count, int width);
// The twin for this processor: its quotients of divisors up to 4096 in
// fused multiply-adds where it has them. The other takes the fused or the
// plain body as told (the same bits).
BoxAverageNarrowColumnsKernel BoxAverageNarrowColumnsTwinOf(BoxAverage32Kernel kernel);
BoxAverageNarrowColumnsKernel BoxAverageNarrowColumnsTwinOf(BoxAverage32Kernel kernel, bool fused);
// True where fused multiply-add code may run.
bool BoxFusedMultiplyAddRuns();

// AVX-512 twins (F, BW, VL, DQ and VNNI, with fused multiply-adds) of the AVX2
// narrow columns' twins above, for the passes to take before them: the same
// bits, a row run as four quarters side by side. Null for a kernel without
// one, wherever BoxAvx512Runs is false and on a processor without VNNI.
BoxAverageNarrowColumnsKernel BoxAverageNarrowColumnsAvx512TwinOf(BoxAverage32Kernel kernel);

// The edge pixels of such a pass, where the count of pixels n differs from
// pixel to pixel (n at most 4096): for each of count pixels, write
// floor((s + n / 2) / n) of the window sums s (unpremultiplied by the
// twin of a weighted kernel), then add entering column i and subtract
// leaving column i (either may be a column of zeros past the picture; a
// null `entering` or `leaving`, not both, is a run of such columns, not
// read).
// Pixel i's window has columns whose float inverse is columnInverses[4 i]
// and box_blur::EdgeOddHalfInverse oddHalfInverses[4 i] (each given four
// times over); every window has rows whose float inverse is rowInverse and
// box_blur::EdgeRowTerm rowTerm. n is their product, and the quotient
// box_blur::EdgeScaledQuotient of s with the lift box_blur::EdgeLift,
// exact for every such n and s. A run may read six columns past its last
// one (entering and leaving alike) and seven pixels' entries past its last
// pixel's.
using BoxEdgeAveragesKernel = void (*)(std::uint32_t* dst, std::uint32_t* window, const std::uint16_t* entering,
                                       const std::uint16_t* leaving, const float* oddHalfInverses,
                                       const float* columnInverses, float rowInverse, float rowTerm, int count);
// The twin for this processor, its products and sums fused where it has
// fused multiply-adds (the same bits); the other as told. Null for a
// kernel without such a twin.
BoxEdgeAveragesKernel BoxEdgeAveragesTwinOf(BoxAverage32Kernel kernel);
BoxEdgeAveragesKernel BoxEdgeAveragesTwinOf(BoxAverage32Kernel kernel, bool fused);

// The window sums of a row's first pixel in such a pass: out[c] is the sum
// of channel c of `count` columns from `first` on (each column's sums below
// 2^15). Null for a kernel without an edge twin.
using BoxColumnsSumKernel = void (*)(const std::uint16_t* first, int count, std::uint32_t* out);
BoxColumnsSumKernel BoxColumnsSumTwinOf(BoxAverage32Kernel kernel);

// Column updates of 16-bit sums that also keep the entering row for when it
// leaves: kept[i] is entering[i] (weighted: its colour weighted by alpha as
// it enters the weighted sums, packed back to bytes), and the sums change by
// the channels of kept[i] less those of leaving[i], a row kept so before.
// `kept` may be `leaving` itself: each leaving pixel is read before its
// place is written. A null `leaving` is a row of transparent black, not
// read (a row entering alone).
void BoxColumnUpdateKeepingLineMmx(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                   std::uint32_t* kept, int count);
void BoxColumnUpdateKeepingDaLineMmx(std::uint16_t* sums, const std::uint32_t* entering,
                                     const std::uint32_t* leaving, std::uint32_t* kept, int count);
void BoxColumnUpdateKeepingLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering,
                                       const std::uint32_t* leaving, std::uint32_t* kept, int count);
void BoxColumnUpdateKeepingDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering,
                                         const std::uint32_t* leaving, std::uint32_t* kept, int count);

// Rows entering 16-bit sums one after another with none leaving, each kept
// as the keeping updates keep it: row k starts k pitch bytes after `first`
// and is kept at kept + k keptStride; the sums change by the channels of
// every kept row (the weighted routine weighs the entering pixels as the
// keeping update does).
void BoxColumnEnterKeptRowsLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* first, std::ptrdiff_t pitch,
                                       std::uint32_t* kept, std::ptrdiff_t keptStride, int rows, int count);
void BoxColumnEnterKeptRowsDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* first, std::ptrdiff_t pitch,
                                         std::uint32_t* kept, std::ptrdiff_t keptStride, int rows, int count);

// Column updates of 16-bit sums for a row leaving with none entering: the
// update against a row of transparent black, without reading one (the
// weighted routine weighs the leaving pixels as the weighted update does).
void BoxColumnSubtractLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* leaving, int count);
void BoxColumnSubtractDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* leaving, int count);

#endif

// The AVX2 16-bit averages have twins told the box's width, as the narrow
// columns' twins above are (a width above 0: entering[i] is the column
// `width` after leaving[i], in one row of sums, so a window may be taken as
// the sum of `width` columns from its leaving one; 0 says nothing): the
// same bits. Null for a kernel without such a twin, and everywhere off
// x86-64.
using BoxAverageKnownWidthKernel = void (*)(std::uint32_t* dst, std::uint16_t* window,
                                            const std::uint16_t* entering, const std::uint16_t* leaving, int n,
                                            int count, int width);
BoxAverageKnownWidthKernel BoxAverageKnownWidthTwinOf(BoxAverageKernel kernel);

// True where the AVX-512 twins may run: the processor has them, the
// operating system saves their registers, and no test has ruled them out
// (false everywhere off x86-64). A test rules them out, or back in, to
// check the AVX2 twins' passes on a processor that has both.
bool BoxAvx512Runs();
void AllowBoxAvx512ForTesting(bool allowed);

// The AVX-512 twins of the AVX2 16-bit averages told the box's width: the
// same bits. Null for a kernel without one and wherever BoxAvx512Runs is
// false.
BoxAverageKnownWidthKernel BoxAverageKnownWidthAvx512TwinOf(BoxAverageKernel kernel);

// The twins above of a 16-bit column update kernel of a tier (the keeping
// and entering ones weighted where asked), looked up on every processor:
// null for a kernel without one, and everywhere off x86-64, where the pass
// composes the same work from the update itself.
using BoxColumnUpdateKeepingKernel = void (*)(std::uint16_t* sums, const std::uint32_t* entering,
                                              const std::uint32_t* leaving, std::uint32_t* kept, int count);
BoxColumnUpdateKeepingKernel BoxColumnUpdateKeepingTwinOf(BoxColumnUpdateKernel update, bool weighted);

// The AVX-512 twins of the AVX2 tier's keeping updates (the update given is
// that tier's 16-bit one): the same bits, sixteen columns a step. Null for
// another update and wherever BoxAvx512Runs is false.
BoxColumnUpdateKeepingKernel BoxColumnUpdateKeepingAvx512TwinOf(BoxColumnUpdateKernel update, bool weighted);

using BoxColumnEnterKeptRowsKernel = void (*)(std::uint16_t* sums, const std::uint32_t* first,
                                              std::ptrdiff_t pitch, std::uint32_t* kept,
                                              std::ptrdiff_t keptStride, int rows, int count);
BoxColumnEnterKeptRowsKernel BoxColumnEnterKeptRowsTwinOf(BoxColumnUpdateKernel update, bool weighted);

using BoxColumnSubtractKernel = void (*)(std::uint16_t* sums, const std::uint32_t* leaving, int count);
BoxColumnSubtractKernel BoxColumnSubtractTwinOf(BoxColumnUpdateKernel update);
