// The box blur's kernels: the portable arithmetic at its edges, and the
// SIMD twins against their oracles (the portable kernels, or for the 32-bit
// averages a model of the reciprocal quotient) over random column sums that
// keep the blur's invariants, in exact-size rows at both 8-byte phases.
#include "pixel/box_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pixel/box_kernels_simd.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"
#include "platform/system/cpu.h"
#include "tests/fixtures/simd_harness.h"

namespace {

using simd_harness::GuardedRow;
using simd_harness::PixelRow;

// The portable kernels.

TEST(BoxKernels, AverageOfOnePixelIsItsSum) {
    std::uint16_t window[4] = {1, 2, 3, 255};
    const std::uint16_t none[4] = {};
    std::uint32_t out = 0;
    portable::BoxAverageLine(&out, window, none, none, 1, 1);
    EXPECT_EQ(out, 0xFF030201u);
}

// 255 x 145 over 145 pixels comes out 254 in the 16-bit form:
// floor((36975 + 72) * 451 / 65536) = 254.
TEST(BoxKernels, SixteenBitQuotientCanFallAStepShort) {
    std::uint16_t window[4] = {36975, 36975, 36975, 36975};
    const std::uint16_t none[4] = {};
    std::uint32_t out = 0;
    portable::BoxAverageLine(&out, window, none, none, 145, 1);
    EXPECT_EQ(out, 0xFEFEFEFEu);
    // 2 over 3 pixels: 0 in the 16-bit form, 1 in the 32-bit one.
    std::uint16_t small[4] = {2, 2, 2, 2};
    portable::BoxAverageLine(&out, small, none, none, 3, 1);
    EXPECT_EQ(out, 0u);
    std::uint32_t wide[4] = {2, 2, 2, 2};
    const std::uint32_t none32[4] = {};
    portable::BoxAverage32Line(&out, wide, none32, none32, 3, 1);
    EXPECT_EQ(out, 0x01010101u);
}

TEST(BoxKernels, TransparentAverageIsZero) {
    std::uint16_t window[4] = {30, 40, 50, 0};
    const std::uint16_t none[4] = {};
    std::uint32_t out = 0xDEADBEEF;
    portable::BoxAverageDaLine(&out, window, none, none, 4, 1);
    EXPECT_EQ(out, 0u);
}

TEST(BoxKernels, ColumnSumsStayExact) {
    std::uint16_t sums[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::uint32_t rows[2] = {0x12345678, 0xFFFFFFFF};
    portable::BoxColumnUpdateLine(sums, rows, rows, 2);
    EXPECT_EQ(std::vector<std::uint16_t>(sums, sums + 8), (std::vector<std::uint16_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    // 255 white rows entering one after another reach 65025.
    std::uint16_t column[4] = {};
    const std::uint32_t white = 0xFFFFFFFF, black = 0;
    for (int row = 0; row < 255; ++row) portable::BoxColumnUpdateLine(column, &white, &black, 1);
    EXPECT_EQ(std::vector<std::uint16_t>(column, column + 4), std::vector<std::uint16_t>(4, 65025));
}

// The alpha weighting: alpha 255 keeps the colour, 0 drops it, 128 weighs
// by 129 / 256.
TEST(BoxKernels, WeightedColumnsCarryPremultipliedColour) {
    std::uint32_t sums[12] = {};
    const std::uint32_t entering[3] = {0xFF804020, 0x00FFFFFF, 0x80FF0010};
    const std::uint32_t none[3] = {};
    portable::BoxColumnUpdate32DaLine(sums, entering, none, 3);
    EXPECT_EQ(std::vector<std::uint32_t>(sums, sums + 12),
              (std::vector<std::uint32_t>{0x20, 0x40, 0x80, 255, 0, 0, 0, 0, 16 * 129 / 256, 0, 255 * 129 / 256, 128}));
}

// The float quotients of windows at a row's edge, for every window of
// columns x rows pixels up to 4096 and every sum s of 0 .. 255 n: with
// s + n / 2 called v, float(v) times the inverse, plus the lift, truncated
// (rounded after the product or only after the sum), never decreases as v
// grows, nor does s scaled by the rows, then the columns, plus its lift
// (each product and sum rounded, or each pair fused), nor does
// floor(v / n), so they agree on every v when they agree on both sides of
// every step of floor(v / n) and at both ends.
TEST(BoxKernels, EdgeQuotientsAreExactForEveryWindowUpTo4096Pixels) {
    for (std::uint32_t columns = 1; columns <= 4096; ++columns)
        for (std::uint32_t rows = 1; columns * rows <= 4096; ++rows) {
            const std::uint32_t n = columns * rows, h = n / 2;
            const float columnInverse = 1.0f / static_cast<float>(columns);
            const float rowInverse = 1.0f / static_cast<float>(rows);
            const float inverse = box_blur::EdgeInverse(columnInverse, rowInverse);
            const float oddHalf = box_blur::EdgeOddHalfInverse(columns, columnInverse);
            const float rowTerm = box_blur::EdgeRowTerm(rows, rowInverse);
            const float lift = box_blur::EdgeLift(oddHalf, rowTerm);
            const float fusedLift = std::fmaf(oddHalf, rowTerm, 0.5f + 1.0f / 8192);
            const auto check = [&](std::uint32_t v) {
                ASSERT_EQ(box_blur::EdgeQuotient(v, inverse), v / n) << columns << " x " << rows << ", v " << v;
                // The edge kernel's product and lift in one fused
                // multiply-add, rounded once.
                const float fused = std::fmaf(static_cast<float>(v), inverse, 1.0f / 8192);
                ASSERT_EQ(static_cast<std::uint32_t>(fused), v / n)
                    << columns << " x " << rows << ", v " << v << ", fused";
                // The edge kernel's form: the sum itself scaled by the rows,
                // then the columns.
                const std::uint32_t s = v - h;
                ASSERT_EQ(box_blur::EdgeScaledQuotient(s, rowInverse, columnInverse, lift), v / n)
                    << columns << " x " << rows << ", s " << s << ", scaled";
                const float scaledFused = std::fmaf(static_cast<float>(s) * rowInverse, columnInverse, fusedLift);
                ASSERT_EQ(static_cast<std::uint32_t>(scaledFused), v / n)
                    << columns << " x " << rows << ", s " << s << ", scaled and fused";
            };
            check(h);
            check(255 * n + h);
            for (std::uint32_t k = 1; k <= 255; ++k) {
                check(k * n - 1);
                check(k * n);
            }
            if (HasFatalFailure()) return;
        }
}

// The twins.

// Column sums of `rows` random pixel rows per entry (so they keep the
// blur's bounds), and the pixel rows that enter and leave them.
struct ColumnData {
    std::vector<std::uint32_t> columns;  // 4 sums per column
    std::vector<std::uint32_t> sums;     // of the window of the first `cols` columns
};

ColumnData MakeColumns(std::mt19937& random, int count, int cols, int rows, bool weighted) {
    ColumnData data;
    data.columns.assign(static_cast<std::size_t>(count + cols) * 4, 0);
    simd_harness::EdgeWeightedSource pixels(random());
    for (int column = 0; column < count + cols; ++column)
        for (int row = 0; row < rows; ++row) {
            const std::uint32_t p = pixels.Pixel();
            std::uint32_t channels[4];
            if (weighted)
                box_blur::WeightedChannels(p, channels);
            else
                box_blur::Channels(p, channels);
            for (int c = 0; c < 4; ++c) data.columns[4 * column + c] += channels[c];
        }
    data.sums.assign(4, 0);
    for (int column = 0; column < cols; ++column)
        for (int c = 0; c < 4; ++c) data.sums[c] += data.columns[4 * column + c];
    return data;
}

template <typename Sum>
void CopyInto(GuardedRow<Sum>& row, const std::vector<std::uint32_t>& values, std::size_t first) {
    for (int i = 0; i < row.size(); ++i) row[i] = static_cast<Sum>(values[first + i]);
}

template <typename Sum>
using AverageKernelOf = void (*)(std::uint32_t*, Sum*, const Sum*, const Sum*, int, int);

// Runs routine and oracle on the same sums, the entering and leaving
// entries in rows of their own, and compares pixels and the slid window. A
// routine that takes the box's width is told it: the entering entries are
// the leaving ones `cols` columns on.
template <typename Sum, typename Routine>
void CheckAverage(Routine routine, AverageKernelOf<Sum> oracle, bool weighted, int areaLimit) {
    std::mt19937 random(77);
    const int areas[] = {1, 2, 3, 5, 9, 15, 127, 128, 145, 200, 255, 256, 289, 1023, 4097, 65535};
    std::vector<int> counts = simd_harness::RowCounts();
    counts.push_back(simd_harness::kNegativeCount);
    // Long rows run as two halves side by side: around the shortest row
    // split so, halves that are not whole groups, and a remainder of each
    // length after them.
    for (int count : {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 47, 100, 258, 1923}) counts.push_back(count);
    for (int area : areas) {
        if (area > areaLimit) continue;
        // A window of cols x rows pixels.
        int cols = 1;
        while (cols * cols < area) ++cols;
        while (area % cols) --cols;
        const int rows = area / cols;
        for (int count : counts)
            for (int phase : simd_harness::kPhases) {
                const int entries = count > 0 ? count : 0;
                const ColumnData data = MakeColumns(random, entries, cols, rows, weighted);
                GuardedRow<Sum> entering(entries * 4, phase), leaving(entries * 4, phase), window(4, phase);
                CopyInto(entering, data.columns, static_cast<std::size_t>(cols) * 4);
                CopyInto(leaving, data.columns, 0);
                GuardedRow<Sum> oracleWindow(4, 0);
                CopyInto(window, data.sums, 0);
                CopyInto(oracleWindow, data.sums, 0);
                PixelRow dst(entries, phase), expected(entries, 0);
                if constexpr (std::is_invocable_v<Routine, std::uint32_t*, Sum*, const Sum*, const Sum*, int, int, int>)
                    routine(dst.data(), window.data(), entering.data(), leaving.data(), area, count, cols);
                else
                    routine(dst.data(), window.data(), entering.data(), leaving.data(), area, count);
                oracle(expected.data(), oracleWindow.data(), entering.data(), leaving.data(), area, count);
                const std::string context = "area " + std::to_string(area) + ", count " + std::to_string(count) +
                                            ", phase " + std::to_string(phase);
                ASSERT_TRUE(dst.GuardIntact() && window.GuardIntact()) << context;
                for (int i = 0; i < entries; ++i)
                    ASSERT_EQ(dst[i], expected[i]) << "pixel " << i << ", " << context;
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(window[c], oracleWindow[c]) << "window sum " << c << ", " << context;
                if (count > 0) {
                    // The window slid across: the sums of the last `cols` columns.
                    for (int c = 0; c < 4; ++c) {
                        std::uint32_t slid = 0;
                        for (int column = count; column < count + cols; ++column) slid += data.columns[4 * column + c];
                        ASSERT_EQ(window[c], static_cast<Sum>(slid)) << context;
                    }
                }
            }
    }
}

// The 32-bit twins' quotient: floor((s + h) * floor(2^32 / n) / 2^32) for
// n of 2 or more with an unsigned product, the sum itself for n = 1.
std::uint32_t ReciprocalQuotient(std::uint32_t s, std::uint32_t n) {
    if (n == 1) return s;
    const std::uint64_t r = (std::uint64_t{1} << 32) / n;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(s + n / 2) * r >> 32);
}

template <bool Weighted>
void ReciprocalModel(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                     const std::uint32_t* leaving, int n, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t q[4];
        for (int c = 0; c < 4; ++c) q[c] = ReciprocalQuotient(window[c], static_cast<std::uint32_t>(n));
        dst[i] = Weighted ? box_blur::UnpremultipliedPixel(q) : box_blur::PlainPixel(q);
        for (int c = 0; c < 4; ++c) window[c] += entering[4 * i + c] - leaving[4 * i + c];
    }
}

#if defined(__x86_64__)

TEST(BoxKernelTwins, SixteenBitAveragesEqualThePortableKernels) {
    InitPixelLibrary();
    CheckAverage<std::uint16_t>(BoxAverageLineMmx, portable::BoxAverageLine, false, 255);
    CheckAverage<std::uint16_t>(BoxAverageDaLineMmx, portable::BoxAverageDaLine, true, 255);
}

TEST(BoxKernelTwins, ThirtyTwoBitAveragesDivideByTheReciprocal) {
    InitPixelLibrary();
    CheckAverage<std::uint32_t>(BoxAverage32LineMmx, ReciprocalModel<false>, false, 1 << 24);
    CheckAverage<std::uint32_t>(BoxAverage32DaLineMmx, ReciprocalModel<true>, true, 1 << 24);
}

// Where the reciprocal loses its last unit, and where it cannot.
TEST(BoxKernelTwins, ReciprocalQuotientsAtTheirEdges) {
    struct Case {
        std::uint32_t sum;
        int n;
        std::uint32_t twin, portable;
    };
    const Case cases[] = {
        {2, 3, 0, 1},  // (2 + 1) * floor(2^32 / 3) falls short of 2^32
        {255 * 256, 256, 255, 255},
        {100, 256, 0, 0},
        {200, 1, 200, 200},
        {3, 2, 2, 2},
        {509, 2, 255, 255},
    };
    for (const Case c : cases) {
        std::uint32_t window[4] = {c.sum, c.sum, c.sum, c.sum};
        std::uint32_t other[4] = {c.sum, c.sum, c.sum, c.sum};
        const std::uint32_t none[4] = {};
        std::uint32_t twin = 0, exact = 0;
        BoxAverage32LineMmx(&twin, window, none, none, c.n, 1);
        portable::BoxAverage32Line(&exact, other, none, none, c.n, 1);
        EXPECT_EQ(twin, c.twin * 0x01010101u) << c.sum << " over " << c.n;
        EXPECT_EQ(exact, c.portable * 0x01010101u) << c.sum << " over " << c.n;
    }
    // Every sum of a 256-pixel window: power of two, no unit lost.
    for (std::uint32_t sum = 0; sum <= 255 * 256; sum += 7) {
        std::uint32_t window[4] = {sum, sum, sum, sum}, other[4] = {sum, sum, sum, sum};
        const std::uint32_t none[4] = {};
        std::uint32_t twin = 0, exact = 0;
        BoxAverage32LineMmx(&twin, window, none, none, 256, 1);
        portable::BoxAverage32Line(&exact, other, none, none, 256, 1);
        ASSERT_EQ(twin, exact) << sum;
    }
}

// Sums of 2^31 and more (windows above 8.4 million bright pixels): the
// unsigned product still holds them.
TEST(BoxKernelTwins, SumsPastTwoToTheThirtyOne) {
    const int n = 16000000;
    for (std::uint32_t sum : {0x80000000u - 1, 0x80000000u, 255u * 16000000u}) {
        std::uint32_t window[4] = {sum, sum, sum, sum};
        const std::uint32_t none[4] = {};
        std::uint32_t twin = 0;
        BoxAverage32LineMmx(&twin, window, none, none, n, 1);
        EXPECT_EQ(twin & 0xFF, ReciprocalQuotient(sum, n)) << sum;
    }
    std::uint32_t window[4] = {255u * 16000000u, 0, 0, 0};
    const std::uint32_t none[4] = {};
    std::uint32_t twin = 0;
    BoxAverage32LineMmx(&twin, window, none, none, n, 1);
    EXPECT_EQ(twin, 0xFFu);
}

// Over one pixel the weighted averages are the table's entries, for every
// alpha and colour.
TEST(BoxKernelTwins, WeightedAveragesCoverTheWholeTable) {
    InitPixelLibrary();
    const std::uint16_t none16[8] = {};
    const std::uint32_t none32[8] = {};
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; c += 2) {
            const std::uint32_t expected = static_cast<std::uint32_t>(UnpremultiplyTable[a][c]) * 0x0101u |
                                           static_cast<std::uint32_t>(UnpremultiplyTable[a][c + 1]) << 16 | a << 24;
            std::uint16_t window16[4] = {static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c),
                                         static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(a)};
            std::uint32_t window32[4] = {c, c, c + 1, a};
            std::uint32_t out16[2] = {}, out32 = 0;
            BoxAverageDaLineMmx(out16, window16, none16, none16, 1, 2);
            BoxAverage32DaLineMmx(&out32, window32, none32, none32, 1, 1);
            ASSERT_EQ(out16[0], expected) << a << ", " << c;
            ASSERT_EQ(out16[1], expected) << a << ", " << c;
            ASSERT_EQ(out32, expected) << a << ", " << c;
        }
}

// The bodies of those twins this processor runs: plain and weighted, each
// with plain float products and, where it has them, fused multiply-adds.
std::vector<std::pair<bool, bool>> NarrowBodies() {
    std::vector<std::pair<bool, bool>> bodies{{false, false}, {true, false}};
    if (BoxFusedMultiplyAddRuns()) bodies.insert(bodies.end(), {{false, true}, {true, true}});
    return bodies;
}

// The averages over 16-bit columns this processor runs: the AVX2 bodies
// above and, where it has them, their AVX-512 twins.
struct NarrowAverage {
    std::string name;
    bool weighted;
    BoxAverageNarrowColumnsKernel routine;
};

std::vector<NarrowAverage> NarrowAverages() {
    std::vector<NarrowAverage> averages;
    for (const auto& [weighted, fused] : NarrowBodies())
        averages.push_back({fused ? "AVX2, fused" : "AVX2", weighted,
                            BoxAverageNarrowColumnsTwinOf(
                                weighted ? BoxAverage32DaLineMmxAvx2 : BoxAverage32LineMmxAvx2, fused)});
    for (bool weighted : {false, true})
        if (const BoxAverageNarrowColumnsKernel quarters =
                BoxAverageNarrowColumnsAvx512TwinOf(weighted ? BoxAverage32DaLineMmxAvx2 : BoxAverage32LineMmxAvx2))
            averages.push_back({"AVX-512", weighted, quarters});
    return averages;
}

// The twins of the AVX2 32-bit averages that read 16-bit column sums
// (boxes of at most 128 rows) against the 32-bit twins' model on the same
// sums, with the brightest columns such boxes give among them.
TEST(BoxKernelTwins, NarrowColumnAveragesGiveTheThirtyTwoBitTwinsBits) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    InitPixelLibrary();
    ASSERT_EQ(BoxAverageNarrowColumnsTwinOf(portable::BoxAverage32Line), nullptr);
    ASSERT_EQ(BoxAverageNarrowColumnsAvx512TwinOf(portable::BoxAverage32Line), nullptr);
    for (const auto& [name, weighted, routine] : NarrowAverages()) {
        ASSERT_NE(routine, nullptr) << name;
        const auto oracle = weighted ? ReciprocalModel<true> : ReciprocalModel<false>;
        std::mt19937 random(41);
        struct Window {
            int cols, rows;
        };
        const Window windows[] = {{1, 1}, {2, 1}, {16, 16}, {17, 17}, {3, 128}, {63, 63}, {200, 128}, {1, 128}};
        std::vector<int> counts = simd_harness::RowCounts();
        for (int count : {31, 32, 33, 37, 40, 47, 100, 258, 300}) counts.push_back(count);
        counts.push_back(simd_harness::kNegativeCount);
        for (const Window w : windows)
            for (int count : counts)
                for (bool bright : {false, true}) {
                    const int entries = count > 0 ? count : 0;
                    ColumnData data = MakeColumns(random, entries, w.cols, w.rows, weighted);
                    if (bright) {
                        // Every other column as bright as a column of this box gets.
                        for (int column = 0; column < entries + w.cols; column += 2)
                            for (int c = 0; c < 4; ++c) data.columns[4 * column + c] = 255u * w.rows;
                        data.sums.assign(4, 0);
                        for (int column = 0; column < w.cols; ++column)
                            for (int c = 0; c < 4; ++c) data.sums[c] += data.columns[4 * column + c];
                    }
                    GuardedRow<std::uint16_t> entering(entries * 4, 4), leaving(entries * 4, 0);
                    GuardedRow<std::uint32_t> wideEntering(entries * 4, 0), wideLeaving(entries * 4, 0);
                    CopyInto(entering, data.columns, static_cast<std::size_t>(w.cols) * 4);
                    CopyInto(leaving, data.columns, 0);
                    CopyInto(wideEntering, data.columns, static_cast<std::size_t>(w.cols) * 4);
                    CopyInto(wideLeaving, data.columns, 0);
                    const int n = w.cols * w.rows;
                    // The second half's window slid to, or summed from the
                    // columns where the kernel is told they are one row.
                    for (int width : {0, w.cols}) {
                        GuardedRow<std::uint32_t> window(4, 0), oracleWindow(4, 0);
                        CopyInto(window, data.sums, 0);
                        CopyInto(oracleWindow, data.sums, 0);
                        PixelRow dst(entries, 4), expected(entries, 0);
                        routine(dst.data(), window.data(), entering.data(), leaving.data(), n, count, width);
                        if (count > 0)
                            oracle(expected.data(), oracleWindow.data(), wideEntering.data(), wideLeaving.data(), n,
                                   count);
                        const std::string context = std::to_string(w.cols) + " x " + std::to_string(w.rows) +
                                                    ", count " + std::to_string(count) + ", width " +
                                                    std::to_string(width) + (bright ? ", bright" : "") +
                                                    (weighted ? ", weighted" : "") + ", " + name;
                        ASSERT_TRUE(dst.GuardIntact() && window.GuardIntact()) << context;
                        for (int i = 0; i < entries; ++i)
                            ASSERT_EQ(dst[i], expected[i]) << "pixel " << i << ", " << context;
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(window[c], oracleWindow[c]) << "window sum " << c << ", " << context;
                    }
                }
    }
}

// The same twins where a float quotient could slip: for every divisor up to
// just past the largest they divide in float, windows whose s + h runs
// across multiples of n (where the reciprocal falls one short unless n is a
// power of two), from the darkest window to the brightest.
TEST(BoxKernelTwins, NarrowColumnQuotientsAcrossMultiplesOfEveryDivisor) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    InitPixelLibrary();
    constexpr int kCount = 32;  // long enough for the two halves and the four quarters
    // Each call takes four multiples, one per channel: every k of 0 .. 255.
    std::vector<std::array<std::uint32_t, 4>> multiples;
    for (std::uint32_t k = 0; k < 256; k += 4) multiples.push_back({k, k + 1, k + 2, k + 3});
    for (const auto& [name, weighted, routine] : NarrowAverages()) {
        ASSERT_NE(routine, nullptr) << name;
        const auto oracle = weighted ? ReciprocalModel<true> : ReciprocalModel<false>;
        std::uint16_t entering[4 * kCount];
        const std::uint16_t leaving[4 * kCount] = {};
        std::uint32_t wideEntering[4 * kCount];
        const std::uint32_t wideLeaving[4 * kCount] = {};
        for (std::uint32_t n = 1; n <= 4100; ++n)
            for (const auto& k : multiples) {
                // Channel c's sum before pixel i: k n - h - 8 + i, held to
                // 0 .. 255 n; the columns carry the steps.
                const auto sumAt = [&](int c, int i) {
                    const std::int64_t v = std::int64_t{k[c]} * n - n / 2 - 8 + i;
                    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::int64_t{255} * n));
                };
                std::uint32_t window[4], oracleWindow[4];
                for (int c = 0; c < 4; ++c) {
                    window[c] = oracleWindow[c] = sumAt(c, 0);
                    for (int i = 0; i < kCount; ++i)
                        wideEntering[4 * i + c] = entering[4 * i + c] =
                            static_cast<std::uint16_t>(sumAt(c, i + 1) - sumAt(c, i));
                }
                std::uint32_t dst[kCount], expected[kCount];
                routine(dst, window, entering, leaving, static_cast<int>(n), kCount, 0);
                oracle(expected, oracleWindow, wideEntering, wideLeaving, static_cast<int>(n), kCount);
                for (int i = 0; i < kCount; ++i)
                    ASSERT_EQ(dst[i], expected[i]) << "n " << n << ", pixel " << i << ", multiples from " << k[0]
                                                   << (weighted ? ", weighted" : "") << ", " << name;
                for (int c = 0; c < 4; ++c) ASSERT_EQ(window[c], oracleWindow[c]) << "n " << n << ", " << name;
            }
    }
}

// The fused quotient of those twins against the reciprocal's on every sum a
// window of n pixels can hold, for every n the float quotients serve: the
// window starts at 0 and each column adds 1 to every channel, so pixel s of
// a row of 255 n + 1 averages the sum s, and its bytes are all the model's
// quotient of s, which steps up at known sums.
TEST(BoxKernelTwins, FusedQuotientsEqualTheReciprocalsOnEveryReachableSum) {
    if (!platform::SupportsAvx2() || !BoxFusedMultiplyAddRuns()) GTEST_SKIP() << "no AVX2 with FMA here";
    constexpr std::uint32_t kLargest = 4096;
    std::vector<BoxAverageNarrowColumnsKernel> routines{BoxAverageNarrowColumnsTwinOf(BoxAverage32LineMmxAvx2, true)};
    if (const BoxAverageNarrowColumnsKernel quarters = BoxAverageNarrowColumnsAvx512TwinOf(BoxAverage32LineMmxAvx2))
        routines.push_back(quarters);
    const std::size_t longest = 255 * kLargest + 1;
    const std::vector<std::uint16_t> ones(4 * longest, 1), zeros(4 * longest, 0);
    std::vector<std::uint32_t> dst(longest), expected(longest);
    for (std::uint32_t n = 1; n <= kLargest; ++n) {
        const std::uint32_t count = 255 * n + 1;
        // Where the model's quotient becomes k: the first s with
        // (s + h) R >= k 2^32, R = floor(2^32 / n) (the sum itself for n = 1).
        const std::uint64_t r = n == 1 ? 0 : (std::uint64_t{1} << 32) / n;
        std::uint32_t from = 0;
        for (std::uint32_t k = 0; k < 256; ++k) {
            std::uint32_t to = count;
            if (k < 255) {
                const std::uint64_t next = k + 1;
                const std::int64_t first = n == 1 ? static_cast<std::int64_t>(next)
                                                  : static_cast<std::int64_t>(((next << 32) + r - 1) / r) - n / 2;
                to = static_cast<std::uint32_t>(std::clamp<std::int64_t>(first, from, count));
            }
            std::memset(expected.data() + from, static_cast<int>(k), 4 * std::size_t{to - from});
            from = to;
        }
        for (std::size_t body = 0; body < routines.size(); ++body) {
            std::uint32_t window[4] = {};
            routines[body](dst.data(), window, ones.data(), zeros.data(), static_cast<int>(n), static_cast<int>(count),
                           0);
            if (std::memcmp(dst.data(), expected.data(), 4 * std::size_t{count}) != 0) {
                const auto at = std::mismatch(dst.begin(), dst.begin() + count, expected.begin()).first - dst.begin();
                FAIL() << "body " << body << ", n " << n << ", sum " << at << ": " << std::hex << dst[at] << " for "
                       << expected[at];
            }
            for (int c = 0; c < 4; ++c) ASSERT_EQ(window[c], count) << "body " << body << ", n " << n;
        }
    }
}

template <typename Sum>
using UpdateKernelOf = void (*)(Sum*, const std::uint32_t*, const std::uint32_t*, int);

template <typename Sum>
void CheckUpdate(UpdateKernelOf<Sum> routine, UpdateKernelOf<Sum> oracle) {
    std::mt19937 random(31);
    std::vector<int> counts = simd_harness::RowCounts();
    counts.push_back(simd_harness::kNegativeCount);
    for (int count : counts)
        for (int phase : simd_harness::kPhases)
            for (int round = 0; round < 4; ++round) {
                const int entries = count > 0 ? count : 0;
                simd_harness::EdgeWeightedSource source(random());
                PixelRow entering(entries, phase), leaving(entries, 4 - phase);
                source.Fill(entering);
                source.Fill(leaving);
                if (round == 3) leaving.CopyFrom(entering);
                GuardedRow<Sum> sums(entries * 4, phase), expected(entries * 4, 0);
                for (int i = 0; i < entries * 4; ++i)
                    sums[i] = expected[i] = static_cast<Sum>(random() % (sizeof(Sum) == 2 ? 65026 : 1u << 31));
                routine(sums.data(), entering.data(), leaving.data(), count);
                oracle(expected.data(), entering.data(), leaving.data(), count);
                ASSERT_TRUE(sums.GuardIntact());
                for (int i = 0; i < entries * 4; ++i)
                    ASSERT_EQ(sums[i], expected[i]) << "sum " << i << ", count " << count << ", phase " << phase;
            }
}

// The edge twins on a row of random column sums with zeros past both
// sides, as a pass lays them out: runs of every start and several lengths,
// each against the exact quotient of every pixel's own window, and the
// window slid past the run. Runs that only take columns in, or only let
// them out, are also given the other side as null, as the pass gives them.
struct EdgeRow {
    int width, reachLeft, reachRight, rows;
};

void CheckEdgeRuns(BoxEdgeAveragesKernel routine, const EdgeRow& g, bool weighted, std::mt19937& random) {
    // padded[j] is picture column j - reachLeft; zeros past the sides, and
    // past the right as far as a run at the row's end reads.
    const int paddedCount = g.reachLeft + g.width + g.reachRight + 8;
    std::vector<std::uint16_t> padded(static_cast<std::size_t>(paddedCount) * 4, 0);
    simd_harness::EdgeWeightedSource pixels(random());
    for (int x = 0; x < g.width; ++x)
        for (int row = 0; row < g.rows; ++row) {
            std::uint32_t channels[4];
            if (weighted)
                box_blur::WeightedChannels(pixels.Pixel(), channels);
            else
                box_blur::Channels(pixels.Pixel(), channels);
            for (int c = 0; c < 4; ++c) padded[4 * (g.reachLeft + x) + c] += static_cast<std::uint16_t>(channels[c]);
        }
    const auto columnsOf = [&](int x) {
        return std::min(g.width - 1, x + g.reachRight) - std::max(0, x - g.reachLeft) + 1;
    };
    const auto windowOf = [&](int x, std::uint32_t out[4]) {
        std::fill_n(out, 4, 0u);
        for (int j = x; j <= x + g.reachLeft + g.reachRight; ++j)
            for (int c = 0; c < 4; ++c) out[c] += padded[4 * j + c];
    };
    const float rowInverse = 1.0f / static_cast<float>(g.rows);
    for (int first = 0; first < g.width; ++first)
        for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 11, 15, 16, 17, g.width - first}) {
            if (first + count > g.width) continue;
            std::vector<float> oddHalves(static_cast<std::size_t>(count + 7) * 4, 0.5f);
            std::vector<float> inverses(oddHalves.size(), 1.0f);
            for (int i = 0; i < count; ++i) {
                const auto columns = static_cast<std::uint32_t>(columnsOf(first + i));
                const float columnInverse = 1.0f / static_cast<float>(columns);
                std::fill_n(&oddHalves[4 * i], 4, box_blur::EdgeOddHalfInverse(columns, columnInverse));
                std::fill_n(&inverses[4 * i], 4, columnInverse);
            }
            const std::uint16_t* const entering = &padded[4 * (first + g.reachLeft + g.reachRight + 1)];
            const std::uint16_t* const leaving = &padded[4 * first];
            std::uint32_t start[4], expectedWindow[4];
            windowOf(first, start);
            windowOf(first + count, expectedWindow);
            std::vector<std::uint32_t> expected(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                std::uint32_t window[4], averages[4];
                windowOf(first + i, window);
                const auto n = static_cast<std::uint32_t>(columnsOf(first + i) * g.rows);
                for (int c = 0; c < 4; ++c) averages[c] = (window[c] + n / 2) / n;
                const std::uint32_t bytes = box_blur::PlainPixel(averages);
                expected[i] = weighted ? box_blur::UnpremultipliedBytes(bytes) : bytes;
            }
            const bool noneLeave = first + count - 1 - g.reachLeft < 0;
            const bool noneEnter = first + g.reachRight + 1 >= g.width;
            std::vector<std::pair<const std::uint16_t*, const std::uint16_t*>> sides{{entering, leaving}};
            if (noneLeave) sides.emplace_back(entering, nullptr);
            if (noneEnter && !noneLeave) sides.emplace_back(nullptr, leaving);
            for (const auto& [in, out] : sides) {
                PixelRow dst(count, first % 2 * 4);
                GuardedRow<std::uint32_t> window(4, 0);
                std::copy_n(start, 4, window.data());
                routine(dst.data(), window.data(), in, out, oddHalves.data(), inverses.data(), rowInverse,
                        box_blur::EdgeRowTerm(static_cast<std::uint32_t>(g.rows), rowInverse), count);
                const std::string context = "width " + std::to_string(g.width) + ", reach " +
                                            std::to_string(g.reachLeft) + " / " + std::to_string(g.reachRight) +
                                            ", rows " + std::to_string(g.rows) + ", run " + std::to_string(first) +
                                            " + " + std::to_string(count) + (in ? "" : ", none enter") +
                                            (out ? "" : ", none leave") + (weighted ? ", weighted" : "");
                ASSERT_TRUE(dst.GuardIntact() && window.GuardIntact()) << context;
                for (int i = 0; i < count; ++i) ASSERT_EQ(dst[i], expected[i]) << "pixel " << i << ", " << context;
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(window[c], expectedWindow[c]) << "window sum " << c << ", " << context;
            }
        }
}

TEST(BoxKernelTwins, EdgeRunsDivideEachWindowExactly) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    InitPixelLibrary();
    EXPECT_EQ(BoxEdgeAveragesTwinOf(portable::BoxAverage32Line), nullptr);
    const EdgeRow rows[] = {{70, 31, 31, 63}, {48, 5, 9, 17}, {45, 40, 2, 3}, {30, 0, 7, 1}, {9, 30, 30, 2}};
    std::mt19937 random(61);
    for (const auto& [weighted, fused] : NarrowBodies()) {
        const BoxEdgeAveragesKernel routine =
            BoxEdgeAveragesTwinOf(weighted ? BoxAverage32DaLineMmxAvx2 : BoxAverage32LineMmxAvx2, fused);
        ASSERT_NE(routine, nullptr);
        for (const EdgeRow& g : rows) {
            CheckEdgeRuns(routine, g, weighted, random);
            if (HasFatalFailure()) return;
        }
    }
}

// Windows whose sums stand on both sides of every step of their quotients,
// one pixel a run, in shapes of odd and even columns and rows up to 4096
// pixels: random sums rarely meet the steps, where an odd window's lift
// (n / 2 one short of half of n) decides the quotient.
TEST(BoxKernelTwins, EdgeRunsDivideWindowsOnBothSidesOfEveryStep) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    InitPixelLibrary();
    struct Shape {
        std::uint32_t columns, rows;
    };
    const Shape shapes[] = {{63, 63}, {33, 63}, {32, 63}, {63, 32}, {31, 33}, {1, 1},
                            {3, 1},   {1, 3},   {4095, 1}, {1, 4095}, {2047, 2}, {64, 64}};
    // Columns of zeros entering, as far as a run reads past its pixel.
    const std::vector<std::uint16_t> zeros(4 * 16, 0);
    for (const auto& [weighted, fused] : NarrowBodies()) {
        if (weighted) continue;  // the weighted twins share the quotients
        const BoxEdgeAveragesKernel routine = BoxEdgeAveragesTwinOf(BoxAverage32LineMmxAvx2, fused);
        ASSERT_NE(routine, nullptr);
        for (const Shape& shape : shapes) {
            const std::uint32_t n = shape.columns * shape.rows, h = n / 2;
            const float columnInverse = 1.0f / static_cast<float>(shape.columns);
            const float rowInverse = 1.0f / static_cast<float>(shape.rows);
            const std::vector<float> oddHalves(4 * 8, box_blur::EdgeOddHalfInverse(shape.columns, columnInverse));
            const std::vector<float> inverses(4 * 8, columnInverse);
            const float rowTerm = box_blur::EdgeRowTerm(shape.rows, rowInverse);
            for (std::uint32_t k = 1; k <= 255; ++k) {
                const std::uint32_t step = k * n - h;  // the least sum whose quotient is k
                GuardedRow<std::uint32_t> window(4, 0);
                const std::uint32_t sums[4] = {step - 1, step, step - 1, step};
                std::copy_n(sums, 4, window.data());
                PixelRow dst(1, 0);
                routine(dst.data(), window.data(), zeros.data(), nullptr, oddHalves.data(), inverses.data(),
                        rowInverse, rowTerm, 1);
                const std::uint32_t expected = (k - 1) | k << 8 | (k - 1) << 16 | k << 24;
                ASSERT_EQ(dst[0], expected) << shape.columns << " x " << shape.rows << ", quotient " << k
                                            << (fused ? ", fused" : "");
            }
        }
    }
}

// A row's first window from its 16-bit columns: every count up to past two
// eight-column steps and a wide box's, the columns as bright as they get.
TEST(BoxKernelTwins, ColumnsSumIsTheSumOfEveryChannel) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    EXPECT_EQ(BoxColumnsSumTwinOf(portable::BoxAverage32Line), nullptr);
    const BoxColumnsSumKernel routine = BoxColumnsSumTwinOf(BoxAverage32LineMmxAvx2);
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(BoxColumnsSumTwinOf(BoxAverage32DaLineMmxAvx2), routine);
    std::mt19937 random(67);
    std::vector<int> counts;
    for (int count = 0; count <= 19; ++count) counts.push_back(count);
    for (int count : {31, 32, 63, 64, 127}) counts.push_back(count);
    for (int count : counts)
        for (bool bright : {false, true}) {
            GuardedRow<std::uint16_t> columns(count * 4, 0);
            std::uint32_t expected[4] = {};
            for (int i = 0; i < count * 4; ++i) {
                columns[i] = static_cast<std::uint16_t>(bright ? 0x7FFF : random() % 0x8000);
                expected[i % 4] += columns[i];
            }
            GuardedRow<std::uint32_t> sums(4, 4);
            routine(columns.data(), count, sums.data());
            ASSERT_TRUE(sums.GuardIntact()) << count;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(sums[c], expected[c]) << "channel " << c << ", count " << count << (bright ? ", bright" : "");
        }
}

using KeepingKernel = void (*)(std::uint16_t*, const std::uint32_t*, const std::uint32_t*, std::uint32_t*, int);

// An update that keeps the entering row: the kept row is the entering one
// (weighted: each pixel as it enters the weighted sums) and the sums change
// as the plain update of the kept row against the leaving one. Rows of
// opaque and of transparent runs take the shortcuts of whole groups (runs
// of 8 in round 3, of 16 in round 6, as long as the widest groups); round
// 4 keeps the row in the place of the row leaving, and round 5 has no row
// leaving (null, as a row of zeros).
void CheckKeepingUpdate(KeepingKernel routine, bool weighted) {
    std::mt19937 random(53);
    std::vector<int> counts = simd_harness::RowCounts();
    counts.push_back(simd_harness::kNegativeCount);
    for (int count : {23, 24, 25, 31, 32, 33, 1923}) counts.push_back(count);
    for (int count : counts)
        for (int phase : simd_harness::kPhases)
            for (int round = 0; round < 7; ++round) {
                const int entries = count > 0 ? count : 0;
                simd_harness::EdgeWeightedSource source(random());
                PixelRow entering(entries, phase), leaving(entries, 4 - phase), kept(entries, round == 4 ? 4 - phase : phase);
                source.Fill(entering);
                const bool noneLeaves = round == 5;
                if (!noneLeaves) source.Fill(leaving);  // else its zeros are what the sums expect
                if (round == 2)
                    for (int i = 0; i < entries; ++i) entering[i] |= 0xFF000000u;
                if (round == 3)
                    for (int i = 0; i < entries; ++i)
                        entering[i] = i / 8 % 2 ? entering[i] & 0xFFFFFFu : entering[i] | 0xFF000000u;
                if (round == 6)
                    for (int i = 0; i < entries; ++i)
                        entering[i] = i / 16 % 2 ? entering[i] & 0xFFFFFFu : entering[i] | 0xFF000000u;
                std::vector<std::uint32_t> expectedKept(static_cast<std::size_t>(entries));
                for (int i = 0; i < entries; ++i)
                    expectedKept[i] = weighted ? box_blur::WeightedPixel(entering[i]) : entering[i];
                GuardedRow<std::uint16_t> sums(entries * 4, phase), expected(entries * 4, 0);
                for (int i = 0; i < entries * 4; ++i)
                    sums[i] = expected[i] = static_cast<std::uint16_t>(random() % 65026);
                const bool inPlace = round == 4;
                if (inPlace) kept.CopyFrom(leaving);
                const std::uint32_t* const leavingRow =
                    noneLeaves ? nullptr : inPlace ? kept.data() : leaving.data();
                routine(sums.data(), entering.data(), leavingRow, kept.data(), count);
                portable::BoxColumnUpdateLine(expected.data(), expectedKept.data(), leaving.data(), count);
                const std::string context = std::string(weighted ? "weighted" : "plain") + ", count " +
                                            std::to_string(count) + ", phase " + std::to_string(phase) +
                                            ", round " + std::to_string(round);
                ASSERT_TRUE(sums.GuardIntact() && kept.GuardIntact()) << context;
                for (int i = 0; i < entries; ++i) ASSERT_EQ(kept[i], expectedKept[i]) << "pixel " << i << ", " << context;
                for (int i = 0; i < entries * 4; ++i) ASSERT_EQ(sums[i], expected[i]) << "sum " << i << ", " << context;
            }
}

TEST(BoxKernelTwins, KeepingUpdatesKeepTheRowAsItEntersTheSums) {
    CheckKeepingUpdate(BoxColumnUpdateKeepingLineMmx, false);
    CheckKeepingUpdate(BoxColumnUpdateKeepingDaLineMmx, true);
    EXPECT_EQ(BoxColumnUpdateKeepingTwinOf(BoxColumnUpdateLineMmx, true), BoxColumnUpdateKeepingDaLineMmx);
    EXPECT_EQ(BoxColumnUpdateKeepingTwinOf(portable::BoxColumnUpdateLine, false), nullptr);
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    CheckKeepingUpdate(BoxColumnUpdateKeepingLineMmxAvx2, false);
    CheckKeepingUpdate(BoxColumnUpdateKeepingDaLineMmxAvx2, true);
    EXPECT_EQ(BoxColumnUpdateKeepingTwinOf(BoxColumnUpdateLineMmxAvx2, false), BoxColumnUpdateKeepingLineMmxAvx2);
    EXPECT_EQ(BoxColumnUpdateKeepingAvx512TwinOf(BoxColumnUpdateLineMmx, false), nullptr);
    if (!BoxAvx512Runs()) GTEST_SKIP() << "no AVX-512 here";
    for (bool weighted : {false, true}) {
        const BoxColumnUpdateKeepingKernel routine =
            BoxColumnUpdateKeepingAvx512TwinOf(BoxColumnUpdateLineMmxAvx2, weighted);
        ASSERT_NE(routine, nullptr);
        CheckKeepingUpdate(routine, weighted);
    }
}

// Rows entering together: each kept as the keeping update keeps a row
// entering alone, and the sums as after each such update in turn, for
// rows laid out with a pitch wider than the row and counts around the
// eight-column steps.
TEST(BoxKernelTwins, RowsEnteringTogetherEqualTheirKeepingUpdatesInTurn) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    EXPECT_EQ(BoxColumnEnterKeptRowsTwinOf(BoxColumnUpdateLineMmx, false), nullptr);
    std::mt19937 random(71);
    for (bool weighted : {false, true}) {
        const BoxColumnEnterKeptRowsKernel routine = BoxColumnEnterKeptRowsTwinOf(BoxColumnUpdateLineMmxAvx2, weighted);
        ASSERT_NE(routine, nullptr);
        for (int rows : {1, 2, 5, 32})
            for (int count : {1, 7, 8, 9, 15, 16, 17, 256}) {
                const int pitch = count + 3, keptStride = count + 1;
                simd_harness::EdgeWeightedSource source(random());
                std::vector<std::uint32_t> picture(static_cast<std::size_t>(rows * pitch));
                for (std::uint32_t& p : picture) p = source.Pixel();
                GuardedRow<std::uint16_t> sums(count * 4, 0), expected(count * 4, 0);
                for (int i = 0; i < count * 4; ++i)
                    sums[i] = expected[i] = static_cast<std::uint16_t>(random() % 65026);
                PixelRow kept(rows * keptStride, 4);
                std::vector<std::uint32_t> expectedKept(static_cast<std::size_t>(rows * keptStride));
                for (int row = 0; row < rows; ++row)
                    for (int i = 0; i < count; ++i) {
                        const std::uint32_t p = picture[static_cast<std::size_t>(row * pitch + i)];
                        expectedKept[static_cast<std::size_t>(row * keptStride + i)] =
                            weighted ? box_blur::WeightedPixel(p) : p;
                    }
                const std::vector<std::uint32_t> zeros(static_cast<std::size_t>(count), 0);
                for (int row = 0; row < rows; ++row) {
                    const std::uint32_t* const entering = &expectedKept[static_cast<std::size_t>(row * keptStride)];
                    portable::BoxColumnUpdateLine(expected.data(), entering, zeros.data(), count);
                }
                routine(sums.data(), picture.data(), static_cast<std::ptrdiff_t>(pitch) * 4, kept.data(), keptStride,
                        rows, count);
                const std::string context = std::string(weighted ? "weighted" : "plain") + ", " +
                                            std::to_string(rows) + " rows of " + std::to_string(count);
                ASSERT_TRUE(sums.GuardIntact() && kept.GuardIntact()) << context;
                for (int row = 0; row < rows; ++row)
                    for (int i = 0; i < count; ++i) {
                        const int at = row * keptStride + i;
                        ASSERT_EQ(kept[at], expectedKept[static_cast<std::size_t>(at)])
                            << "row " << row << ", pixel " << i << ", " << context;
                    }
                for (int i = 0; i < count * 4; ++i) ASSERT_EQ(sums[i], expected[i]) << "sum " << i << ", " << context;
            }
    }
}

// A row leaving alone: the subtracting twin through the update's shape (its
// entering row unread), against the portable update of a row of zeros in.
template <BoxColumnSubtractKernel Subtract>
void SubtractIgnoringEntering(std::uint16_t* sums, const std::uint32_t*, const std::uint32_t* leaving, int count) {
    Subtract(sums, leaving, count);
}

template <UpdateKernelOf<std::uint16_t> Update>
void UpdateFromZeros(std::uint16_t* sums, const std::uint32_t*, const std::uint32_t* leaving, int count) {
    const std::vector<std::uint32_t> zeros(static_cast<std::size_t>(std::max(count, 0)), 0);
    Update(sums, zeros.data(), leaving, count);
}

TEST(BoxKernelTwins, SubtractingUpdatesEqualTheUpdateOfARowOfZeros) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    CheckUpdate<std::uint16_t>(SubtractIgnoringEntering<BoxColumnSubtractLineMmxAvx2>,
                               UpdateFromZeros<portable::BoxColumnUpdateLine>);
    CheckUpdate<std::uint16_t>(SubtractIgnoringEntering<BoxColumnSubtractDaLineMmxAvx2>,
                               UpdateFromZeros<portable::BoxColumnUpdateDaLine>);
    EXPECT_EQ(BoxColumnSubtractTwinOf(BoxColumnUpdateLineMmxAvx2), BoxColumnSubtractLineMmxAvx2);
    EXPECT_EQ(BoxColumnSubtractTwinOf(BoxColumnUpdateDaLineMmxAvx2), BoxColumnSubtractDaLineMmxAvx2);
    EXPECT_EQ(BoxColumnSubtractTwinOf(BoxColumnUpdateLineMmx), nullptr);
}

TEST(BoxKernelTwins, ColumnUpdatesEqualThePortableKernels) {
    CheckUpdate<std::uint16_t>(BoxColumnUpdateLineMmx, portable::BoxColumnUpdateLine);
    CheckUpdate<std::uint16_t>(BoxColumnUpdateDaLineMmx, portable::BoxColumnUpdateDaLine);
    CheckUpdate<std::uint32_t>(BoxColumnUpdate32LineMmx, portable::BoxColumnUpdate32Line);
    CheckUpdate<std::uint32_t>(BoxColumnUpdate32DaLineMmx, portable::BoxColumnUpdate32DaLine);
}

// The 16-bit AVX2 averages told the box's width (which may sum the second
// half's first window from its columns instead of sliding to it): the
// portable kernels' bits, for boxes 1 to 16 columns wide.
TEST(BoxKernelTwins, SixteenBitAveragesToldTheWidthEqualThePortableKernels) {
    EXPECT_EQ(BoxAverageKnownWidthTwinOf(BoxAverageLineMmx), nullptr);
    EXPECT_EQ(BoxAverageKnownWidthTwinOf(portable::BoxAverageLine), nullptr);
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    InitPixelLibrary();
    for (bool weighted : {false, true}) {
        const BoxAverageKnownWidthKernel routine =
            BoxAverageKnownWidthTwinOf(weighted ? BoxAverageDaLineMmxAvx2 : BoxAverageLineMmxAvx2);
        ASSERT_NE(routine, nullptr);
        CheckAverage<std::uint16_t>(routine, weighted ? portable::BoxAverageDaLine : portable::BoxAverageLine,
                                    weighted, 255);
    }
}

// The AVX-512 twins of the 16-bit averages told the width: the portable
// kernels' bits (rows long enough run as four quarters, the rest through
// the AVX2 twins); and the weighted twins, 16-bit and over 16-bit columns,
// over every alpha and colour of the unpremultiply table in rows that run
// as quarters: the window starts at colour 0 and each column adds one, so a
// row of 256 pixels walks every colour under one alpha.
TEST(BoxKernelTwins, Avx512BodiesGiveTheTwinsBits) {
    EXPECT_EQ(BoxAverageKnownWidthAvx512TwinOf(BoxAverageLineMmx), nullptr);
    EXPECT_EQ(BoxAverageKnownWidthAvx512TwinOf(portable::BoxAverageLine), nullptr);
    if (!BoxAvx512Runs()) GTEST_SKIP() << "no AVX-512 here";
    InitPixelLibrary();
    for (bool weighted : {false, true}) {
        const BoxAverageKnownWidthKernel routine =
            BoxAverageKnownWidthAvx512TwinOf(weighted ? BoxAverageDaLineMmxAvx2 : BoxAverageLineMmxAvx2);
        ASSERT_NE(routine, nullptr);
        CheckAverage<std::uint16_t>(routine, weighted ? portable::BoxAverageDaLine : portable::BoxAverageLine,
                                    weighted, 255);
    }
    const BoxAverageKnownWidthKernel weighted16 = BoxAverageKnownWidthAvx512TwinOf(BoxAverageDaLineMmxAvx2);
    const BoxAverageNarrowColumnsKernel weightedNarrow = BoxAverageNarrowColumnsAvx512TwinOf(BoxAverage32DaLineMmxAvx2);
    ASSERT_NE(weightedNarrow, nullptr);
    std::vector<std::uint16_t> step(256 * 4), zeros(256 * 4, 0);
    for (int i = 0; i < 256 * 4; ++i) step[i] = i % 4 == 3 ? 0 : 1;
    for (std::uint32_t a = 0; a < 256; ++a) {
        std::uint16_t window16[4] = {0, 0, 0, static_cast<std::uint16_t>(a)};
        std::uint32_t window32[4] = {0, 0, 0, a};
        std::vector<std::uint32_t> out16(256), out32(256);
        weighted16(out16.data(), window16, step.data(), zeros.data(), 1, 256, 0);
        weightedNarrow(out32.data(), window32, step.data(), zeros.data(), 1, 256, 0);
        for (std::uint32_t c = 0; c < 256; ++c) {
            const std::uint32_t expected = static_cast<std::uint32_t>(UnpremultiplyTable[a][c]) * 0x010101u | a << 24;
            ASSERT_EQ(out16[c], expected) << "16-bit, " << a << ", " << c;
            ASSERT_EQ(out32[c], expected) << "narrow columns, " << a << ", " << c;
        }
    }
}

// The AVX2 bodies against the same oracles as the twins they stand for, and
// the weighted ones over every alpha and colour of the unpremultiply table
// (their division in float lanes replaces its look-ups).
TEST(BoxKernelTwins, Avx2BodiesGiveTheTwinsBits) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 here";
    InitPixelLibrary();
    CheckUpdate<std::uint16_t>(BoxColumnUpdateLineMmxAvx2, portable::BoxColumnUpdateLine);
    CheckUpdate<std::uint16_t>(BoxColumnUpdateDaLineMmxAvx2, portable::BoxColumnUpdateDaLine);
    CheckUpdate<std::uint32_t>(BoxColumnUpdate32LineMmxAvx2, portable::BoxColumnUpdate32Line);
    CheckUpdate<std::uint32_t>(BoxColumnUpdate32DaLineMmxAvx2, portable::BoxColumnUpdate32DaLine);
    CheckAverage<std::uint16_t>(BoxAverageLineMmxAvx2, portable::BoxAverageLine, false, 255);
    CheckAverage<std::uint16_t>(BoxAverageDaLineMmxAvx2, portable::BoxAverageDaLine, true, 255);
    CheckAverage<std::uint32_t>(BoxAverage32LineMmxAvx2, ReciprocalModel<false>, false, 1 << 24);
    CheckAverage<std::uint32_t>(BoxAverage32DaLineMmxAvx2, ReciprocalModel<true>, true, 1 << 24);

    const std::uint16_t none16[8] = {};
    const std::uint32_t none32[8] = {};
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; ++c) {
            const std::uint32_t expected = static_cast<std::uint32_t>(UnpremultiplyTable[a][c]) * 0x010101u | a << 24;
            std::uint16_t window16[4] = {static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c),
                                         static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(a)};
            std::uint32_t window32[4] = {c, c, c, a};
            std::uint32_t out16[2] = {}, out32[2] = {};
            BoxAverageDaLineMmxAvx2(out16, window16, none16, none16, 1, 2);
            BoxAverage32DaLineMmxAvx2(out32, window32, none32, none32, 1, 2);
            ASSERT_EQ(out16[0], expected) << a << ", " << c;
            ASSERT_EQ(out16[1], expected) << a << ", " << c;
            ASSERT_EQ(out32[0], expected) << a << ", " << c;
            ASSERT_EQ(out32[1], expected) << a << ", " << c;
        }
    // The same table through long rows (their halves unpremultiply eight
    // pixels at once): the window starts at colour 0 and each column adds
    // one, so a row of 256 pixels walks every colour under one alpha.
    std::vector<std::uint16_t> step16(256 * 4), zero16(256 * 4, 0);
    std::vector<std::uint32_t> step32(256 * 4), zero32(256 * 4, 0);
    for (int i = 0; i < 256 * 4; ++i) {
        step16[i] = i % 4 == 3 ? 0 : 1;
        step32[i] = step16[i];
    }
    for (std::uint32_t a = 0; a < 256; ++a) {
        std::uint16_t window16[4] = {0, 0, 0, static_cast<std::uint16_t>(a)};
        std::uint32_t window32[4] = {0, 0, 0, a};
        std::vector<std::uint32_t> out16(256), out32(256);
        BoxAverageDaLineMmxAvx2(out16.data(), window16, step16.data(), zero16.data(), 1, 256);
        BoxAverage32DaLineMmxAvx2(out32.data(), window32, step32.data(), zero32.data(), 1, 256);
        for (std::uint32_t c = 0; c < 256; ++c) {
            const std::uint32_t expected = static_cast<std::uint32_t>(UnpremultiplyTable[a][c]) * 0x010101u | a << 24;
            ASSERT_EQ(out16[c], expected) << "long row, " << a << ", " << c;
            ASSERT_EQ(out32[c], expected) << "long row, " << a << ", " << c;
        }
    }
}

#endif

}  // namespace
