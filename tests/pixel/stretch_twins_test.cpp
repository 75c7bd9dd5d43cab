// The SIMD twins of the scaled kernels and of the row-averaging and
// width-doubling kernels, each against its oracle over the harness's rows:
// the portable kernel where the twin equals it, else a per-channel model of
// the twin's own arithmetic.
#include "pixel/stretch_kernels_simd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel/fill_channel_kernels.h"
#include "pixel/scaled_kernels.h"
#include "platform/system/cpu.h"
#include "tests/fixtures/simd_harness.h"

#if defined(__x86_64__)

namespace stretch_twins_test {

using Channels = std::array<int, 4>;

Channels Split(std::uint32_t p) {
    return {static_cast<int>(p & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p >> 16 & 0xFF),
            static_cast<int>(p >> 24)};
}

std::uint32_t Join(const Channels& c) {
    return static_cast<std::uint32_t>(c[0] | c[1] << 8 | c[2] << 16) | static_cast<std::uint32_t>(c[3]) << 24;
}

int Mix(int d, int s, int w) { return d + ((s - d) * w >> 8); }

// Per channel min(255, s + d - floor(d * sA / 256)).
std::uint32_t AddScaledModel(std::uint32_t dst, std::uint32_t src) {
    const Channels d = Split(dst), s = Split(src);
    Channels out;
    for (int c = 0; c < 4; ++c) out[c] = std::min(255, s[c] + d[c] - (d[c] * s[3] >> 8));
    return Join(out);
}

std::uint32_t MixModel(std::uint32_t dst, std::uint32_t src, int w) {
    const Channels d = Split(dst), s = Split(src);
    Channels out;
    for (int c = 0; c < 4; ++c) out[c] = Mix(d[c], s[c], w);
    return Join(out);
}

std::uint32_t ScaleModel(std::uint32_t p, int w) {
    Channels c = Split(p);
    for (int& v : c) v = v * w >> 8;
    return Join(c);
}

// The bilinear sample of the Part, channel by channel.
std::uint32_t SampleModel(const std::uint32_t* upper, const std::uint32_t* lower, int fy, std::int32_t x) {
    const int i = x >> 16, fx = x >> 8 & 255, wy = fy + (fy >> 7);
    const Channels a = Split(upper[i]), b = Split(upper[i + 1]), c = Split(lower[i]), e = Split(lower[i + 1]);
    Channels s;
    for (int ch = 0; ch < 4; ++ch) s[ch] = Mix(Mix(a[ch], b[ch], fx), Mix(c[ch], e[ch], fx), wy);
    return Join(s);
}

template <typename PixelModel>
void PointModel(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, PixelModel model) {
    for (int i = 0; i < count; ++i) {
        dst[i] = model(dst[i], src[(x + i * step) >> 16]);
    }
}

template <typename PixelModel>
void BilinearModel(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                   int x, int step, PixelModel model) {
    for (int i = 0; i < count; ++i) dst[i] = model(dst[i], SampleModel(upper, lower, fy, x + i * step));
}

// Walks through the source: x and step for a source row of `length`
// pixels, forward, mirrored, still and fast, never leaving the row (nor, for
// the bilinear forms, its last pixel as a left neighbour).
struct Walk {
    const char* name;
    int (*start)(int length);
    int step;
};

const Walk kWalks[] = {
    {"step 1, fraction 0", [](int) { return 0; }, 65536},
    {"step 1 from pixel 3", [](int) { return 3 * 65536; }, 65536},
    {"step 1.5", [](int) { return 32768 + 5; }, 98304},
    {"step 2 less 1", [](int) { return 17; }, 131071},
    // Left pixels 1 and 2 apart, then 0 and 1 apart, in no fixed pattern.
    {"step 1.3", [](int) { return 12345; }, 85197},
    {"step 0.7", [](int) { return 5000; }, 45875},
    {"still", [](int length) { return (length / 2) * 65536 + 40000; }, 0},
    {"mirrored", [](int length) { return (length - 2) * 65536 + 65535; }, -65536},
    {"mirrored 0.6", [](int length) { return (length - 2) * 65536 + 3; }, -39321},
    // Whole pixels a whole number of pixels apart, where a row's samples are
    // its own pixels.
    {"step 2, whole pixels", [](int) { return 65536; }, 131072},
    {"mirrored 2, whole pixels", [](int length) { return (length - 2) * 65536; }, -131072},
    {"step 3, whole pixels", [](int) { return 65536; }, 196608},
    {"mirrored 3, whole pixels", [](int length) { return (length - 2) * 65536; }, -196608},
    {"mirrored 1.5", [](int length) { return (length - 2) * 65536 + 40000; }, -98304},
    // Left pixels of eight samples 14 to 22 columns apart.
    {"step 2.9", [](int) { return 12345; }, 190054},
    {"mirrored 2.6", [](int length) { return (length - 2) * 65536 + 3; }, -170394},
    {"still on a whole pixel", [](int length) { return (length / 2) * 65536; }, 0},
};

// Source pixels for a count: room for three per destination pixel, plus the
// bilinear right neighbour.
int SourceLength(int count) { return 3 * count + 3; }

using simd_harness::CheckRowKernel;
using simd_harness::RowKernelOptions;

void CheckPoint(StretchKernel twin, StretchKernel oracle) {
    for (const Walk& walk : kWalks) {
        RowKernelOptions options;
        options.sourceLength = SourceLength;
        options.arguments = walk.name;
        EXPECT_TRUE(CheckRowKernel(twin, oracle,
                                   [&walk](StretchKernel k, std::uint32_t* dst, const std::uint32_t* src, int count) {
                                       const int length = SourceLength(count > 0 ? count : 0);
                                       k(dst, count, src, walk.start(length), walk.step);
                                   },
                                   options));
    }
}

void CheckPointOpa(StretchOpaKernel twin, StretchOpaKernel oracle) {
    for (const Walk& walk : kWalks)
        for (int opacity : simd_harness::kOpacities) {
            RowKernelOptions options;
            options.sourceLength = SourceLength;
            options.arguments = std::string(walk.name) + ", opacity " + std::to_string(opacity);
            options.rounds = 2;
            EXPECT_TRUE(CheckRowKernel(
                twin, oracle,
                [&walk, opacity](StretchOpaKernel k, std::uint32_t* dst, const std::uint32_t* src, int count) {
                    const int length = SourceLength(count > 0 ? count : 0);
                    k(dst, count, src, walk.start(length), walk.step, opacity);
                },
                options));
        }
}

// The harness's source row holds both source rows, upper then lower; or,
// with oneRow, a single row given as both.
void CheckBilinear(BilinearKernel twin, BilinearKernel oracle, bool oneRow = false) {
    for (const Walk& walk : kWalks)
        for (int fy : {0, 1, 127, 128, 200, 255}) {
            RowKernelOptions options;
            options.sourceLength = [](int count) { return 2 * SourceLength(count); };
            options.arguments = std::string(walk.name) + ", fy " + std::to_string(fy) + (oneRow ? ", one row" : "");
            options.rounds = 2;
            EXPECT_TRUE(CheckRowKernel(
                twin, oracle,
                [&walk, fy, oneRow](BilinearKernel k, std::uint32_t* dst, const std::uint32_t* src, int count) {
                    const int length = SourceLength(count > 0 ? count : 0);
                    k(dst, count, src, oneRow ? src : src + length, fy, walk.start(length), walk.step);
                },
                options));
        }
}

void CheckBilinearOpa(BilinearOpaKernel twin, BilinearOpaKernel oracle) {
    for (const Walk& walk : kWalks)
        for (int fy : {0, 128, 255})
            for (int opacity : simd_harness::kOpacities) {
                RowKernelOptions options;
                options.sourceLength = [](int count) { return 2 * SourceLength(count); };
                options.arguments =
                    std::string(walk.name) + ", fy " + std::to_string(fy) + ", opacity " + std::to_string(opacity);
                options.rounds = 1;
                EXPECT_TRUE(CheckRowKernel(
                    twin, oracle,
                    [&walk, fy, opacity](BilinearOpaKernel k, std::uint32_t* dst, const std::uint32_t* src,
                                         int count) {
                        const int length = SourceLength(count > 0 ? count : 0);
                        k(dst, count, src, src + length, fy, walk.start(length), walk.step, opacity);
                    },
                    options));
            }
}

TEST(StretchTwins, PlainCopiesEqualThePortableKernels) {
    CheckPoint(CopyStretchLineMmx, portable::CopyStretchLine);
    for (const bool oneRow : {false, true}) {
        CheckBilinear(CopyBilinearLineMmx, portable::CopyBilinearLine, oneRow);
        if (platform::SupportsAvx2()) CheckBilinear(CopyBilinearLineMmxAvx2, portable::CopyBilinearLine, oneRow);
    }
}

TEST(StretchTwins, NearestBlendsFollowTheirOwnArithmetic) {
    CheckPointOpa(CopyStretchOpaLineMmx, [](std::uint32_t* d, int n, const std::uint32_t* s, int x, int step, int op) {
        PointModel(d, n, s, x, step, [op](std::uint32_t dp, std::uint32_t sp) { return MixModel(dp, sp, op); });
    });
    CheckPoint(AlphaStretchLineMmx, [](std::uint32_t* d, int n, const std::uint32_t* s, int x, int step) {
        PointModel(d, n, s, x, step, [](std::uint32_t dp, std::uint32_t sp) { return MixModel(dp, sp, sp >> 24); });
    });
    CheckPoint(PremulAlphaStretchLineMmx, [](std::uint32_t* d, int n, const std::uint32_t* s, int x, int step) {
        PointModel(d, n, s, x, step, AddScaledModel);
    });
}

TEST(StretchTwins, BilinearBlendsFollowTheirOwnArithmetic) {
    CheckBilinearOpa(CopyBilinearOpaLineMmx, [](std::uint32_t* d, int n, const std::uint32_t* u,
                                                const std::uint32_t* l, int fy, int x, int step, int op) {
        BilinearModel(d, n, u, l, fy, x, step,
                      [op](std::uint32_t dp, std::uint32_t sp) { return MixModel(dp, sp, op + (op >> 7)); });
    });
    for (const BilinearKernel premul : {PremulAlphaBilinearLineMmx, PremulAlphaBilinearLineMmxAvx2}) {
        if (premul == PremulAlphaBilinearLineMmxAvx2 && !platform::SupportsAvx2()) continue;
        for (const bool oneRow : {false, true})
            CheckBilinear(
                premul,
                [](std::uint32_t* d, int n, const std::uint32_t* u, const std::uint32_t* l, int fy, int x, int step) {
                    BilinearModel(d, n, u, l, fy, x, step, AddScaledModel);
                },
                oneRow);
    }
    CheckBilinearOpa(PremulAlphaBilinearOpaLineMmx, [](std::uint32_t* d, int n, const std::uint32_t* u,
                                                       const std::uint32_t* l, int fy, int x, int step, int op) {
        BilinearModel(d, n, u, l, fy, x, step, [op](std::uint32_t dp, std::uint32_t sp) {
            return AddScaledModel(dp, ScaleModel(sp, op + (op >> 7)));
        });
    });
}

// A premultiplied source with clear runs (all four bytes zero) between
// islands of colour, the rows' runs offset from each other, so that groups
// of samples are wholly clear, wholly coloured or mixed at every walk the
// kernel has a path for: clear samples leave the destination as laying them
// over does.
TEST(StretchTwins, ClearSamplesLeaveTheDestinationAsTheyFind) {
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2";
    constexpr int kCount = 77;
    const int length = 4 * kCount + 3;
    std::vector<std::uint32_t> rows(2 * static_cast<std::size_t>(length));
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const bool clear = (i + (i < static_cast<std::size_t>(length) ? 0 : 11)) / 17 % 3 != 0;
        const std::uint32_t alpha = state >> 24;
        const auto channel = [state, alpha](int shift) { return (state >> shift & 0xFF) * alpha / 255; };
        rows[i] = clear ? 0 : alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
    }
    const std::uint32_t* upper = rows.data();
    const std::uint32_t* lower = rows.data() + length;
    struct Walk3 {
        const char* name;
        int x, step;
    };
    const Walk3 walks[] = {
        {"step 1, whole pixels", 0, 65536},
        {"step 1.5", 16384, 98304},
        {"mirrored 1.5", (length - 2) * 65536 + 40000, -98304},
        {"step 2.5", 300, 163840},
        {"mirrored 2", (length - 2) * 65536 + 7, -131072},
        {"step just past 3", 300, 205970},
        {"step 3, whole pixels", 65536, 196608},
        {"mirrored 3, whole pixels", (length - 2) * 65536, -196608},
    };
    for (const Walk3& walk : walks)
        for (const bool oneRow : {false, true})
            for (const int fy : {0, 64, 255}) {
                SCOPED_TRACE(std::string(walk.name) + ", fy " + std::to_string(fy) + (oneRow ? ", one row" : ""));
                std::vector<std::uint32_t> dst(kCount);
                for (std::size_t i = 0; i < dst.size(); ++i)
                    dst[i] = 0x9F000000u + static_cast<std::uint32_t>(i) * 0x030507u;
                std::vector<std::uint32_t> expected = dst;
                const std::uint32_t* below = oneRow ? upper : lower;
                PremulAlphaBilinearLineMmxAvx2(dst.data(), kCount, upper, below, fy, walk.x, walk.step);
                BilinearModel(expected.data(), kCount, upper, below, fy, walk.x, walk.step, AddScaledModel);
                EXPECT_EQ(dst, expected);
            }
}

// The Part's examples of where the twins part from the portable kernels.
TEST(StretchTwins, DifferencesFromThePortableKernels) {
    // A transparent black source leaves the destination as it was.
    const std::uint32_t black = 0;
    std::uint32_t d = 0xFF8040FF, portableD = d;
    PremulAlphaStretchLineMmx(&d, 1, &black, 0, 0);
    portable::PremulAlphaStretchLine(&portableD, 1, &black, 0, 0);
    EXPECT_EQ(d, 0xFF8040FFu);
    EXPECT_EQ(portableD & 0xFF, 254u);  // floor(255 * 255 / 256)
    EXPECT_EQ(portableD >> 24, 0u);

    // Opacity 1: bytes with s >= d stay, bytes with s < d drop by one.
    const std::uint32_t source = 0x10FF2080;
    std::uint32_t dst = 0x20FF2070;
    CopyStretchOpaLineMmx(&dst, 1, &source, 0, 0, 1);
    EXPECT_EQ(dst, 0x1FFF2070u);

    // The bilinear copy at an opacity weighs by op + (op >> 7) where the
    // portable kernel takes op + 1 from 8 up: they part for 8 to 127.
    const std::uint32_t white[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    for (int op = 1; op <= 254; ++op) {
        std::uint32_t twin = 0, exact = 0;
        CopyBilinearOpaLineMmx(&twin, 1, white, white, 0, 0, 0, op);
        portable::CopyBilinearOpaLine(&exact, 1, white, white, 0, 0, 0, op);
        EXPECT_EQ((twin & 0xFFFFFF) != (exact & 0xFFFFFF), op >= 8 && op <= 127) << op;
    }
}

// The row averaging and doubling twins give their portable kernels' results
// bit for bit.
TEST(StretchTwins, RowAveragingAndDoublingEqualThePortableKernels) {
    RowKernelOptions average;
    average.sourceLength = [](int count) { return 2 * count; };
    EXPECT_TRUE(CheckRowKernel<AverageRowsKernel>(
        AverageRowsLineMmx, portable::AverageRowsLine,
        [](AverageRowsKernel k, std::uint32_t* dst, const std::uint32_t* src, int count) {
            k(dst, count, src, src + count);
        },
        average));
    // The destination row may be either source row.
    RowKernelOptions inPlace;
    inPlace.arguments = "the destination as row a";
    EXPECT_TRUE(CheckRowKernel<AverageRowsKernel>(
        AverageRowsLineMmx, portable::AverageRowsLine,
        [](AverageRowsKernel k, std::uint32_t* dst, const std::uint32_t* src, int count) { k(dst, count, dst, src); },
        inPlace));

    RowKernelOptions doubling;
    doubling.sourceLength = [](int count) { return (count + 1) / 2; };
    EXPECT_TRUE(CheckRowKernel<DoubleWidthKernel>(
        DoubleWidthLineMmx, portable::DoubleWidthLine,
        [](DoubleWidthKernel k, std::uint32_t* dst, const std::uint32_t* src, int count) { k(dst, count, src); },
        doubling));
    // The mirrored form reads leftwards from the row's last pixel.
    EXPECT_TRUE(CheckRowKernel<DoubleWidthKernel>(
        DoubleWidthMirrorLineMmx, portable::DoubleWidthMirrorLine,
        [](DoubleWidthKernel k, std::uint32_t* dst, const std::uint32_t* src, int count) {
            if (count > 0) k(dst, count, src + (count + 1) / 2 - 1);
        },
        doubling));
}

// Where the scaled kernels' replacements give the portable colour: the
// nearest opacity copy and the nearest alpha blend (their alpha bytes are
// mixed where the portable kernels write 0).
template <StretchOpaKernel Kernel>
void ColourOnlyOpa(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity) {
    Kernel(dst, count, src, x, step, opacity);
    for (int i = 0; i < count; ++i) dst[i] &= 0x00FFFFFFu;
}

template <StretchKernel Kernel>
void ColourOnly(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    Kernel(dst, count, src, x, step);
    for (int i = 0; i < count; ++i) dst[i] &= 0x00FFFFFFu;
}

TEST(StretchTwins, NearestBlendsKeepThePortableColour) {
    CheckPointOpa(ColourOnlyOpa<CopyStretchOpaLineMmx>, ColourOnlyOpa<portable::CopyStretchOpaLine>);
    CheckPoint(ColourOnly<AlphaStretchLineMmx>, ColourOnly<portable::AlphaStretchLine>);
}

// An opacity outside 0..255 counts as its nearest end, in the portable
// kernels and the twins alike.
TEST(StretchTwins, OpacityIsClampedToAByte) {
    const std::uint32_t upper[4] = {0x80FF4010, 0x20304050, 0xFF00FF00, 0x00000000};
    const std::uint32_t lower[4] = {0x11223344, 0xFFFFFFFF, 0x7F7F7F7F, 0x01020304};
    const auto run = [&](BilinearOpaKernel k, int opacity) {
        std::uint32_t dst[2] = {0x12345678, 0xFEDCBA98};
        k(dst, 2, upper, lower, 100, 0x8000, 0x10000, opacity);
        return std::vector<std::uint32_t>(dst, dst + 2);
    };
    for (BilinearOpaKernel k : {CopyBilinearOpaLineMmx, PremulAlphaBilinearOpaLineMmx,
                                portable::CopyBilinearOpaLine, portable::PremulAlphaBilinearOpaLine}) {
        EXPECT_EQ(run(k, 300), run(k, 255));
        EXPECT_EQ(run(k, -7), run(k, 0));
    }
    std::uint32_t high = 0x12345678, top = 0x12345678, low = 0x12345678, zero = 0x12345678;
    CopyStretchOpaLineMmx(&high, 1, upper, 0, 0, 999);
    CopyStretchOpaLineMmx(&top, 1, upper, 0, 0, 255);
    CopyStretchOpaLineMmx(&low, 1, upper, 0, 0, -1);
    CopyStretchOpaLineMmx(&zero, 1, upper, 0, 0, 0);
    EXPECT_EQ(high, top);
    EXPECT_EQ(low, zero);
}

}  // namespace stretch_twins_test

#endif
