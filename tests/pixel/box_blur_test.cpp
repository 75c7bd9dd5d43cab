// The box blur: random pictures, targets and boxes against a brute-force
// blur of the original picture, with every kernel tier; then its kernels'
// arithmetic and the driver's limits.
#include "pixel/box_blur.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixel/box_kernels.h"
#include "pixel/box_kernels_simd.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "platform/system/cpu.h"
#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/pixel/box_blur_reference.h"
#include "tests/pixel/test_picture.h"

namespace {

std::string Describe(const PixelRect& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

std::uint32_t RandomPixel(std::mt19937& random) {
    const std::uint32_t pick = random() % 8;
    const std::uint32_t alpha = pick < 2 ? 0 : pick < 5 ? 255 : random() % 256;
    return alpha << 24 | (random() & 0xFFFFFF);
}

// Which quotients the span of a 32-bit pass gets under a tier: exact for
// the portable kernels, the reciprocal for the SIMD twins.
// Each SIMD tier runs with its AVX2 bodies where the processor has them,
// and without; with AVX2, also with the AVX-512 bodies where it has those,
// and without.
struct Tier {
    std::string name;
    std::uint32_t word;
    bool spanReciprocal;
    bool avx2 = false;
    bool avx512 = false;
};

std::vector<Tier> Tiers() {
    std::vector<Tier> tiers = {{"portable", 0, false}};
#if defined(__x86_64__)
    const Tier simd[] = {{"MMX", kCpuMmx, true},
                         {"MMX-ext", kCpuMmx | kCpuMmxExt, true},
                         {"SSE", kCpuMmx | kCpuMmxExt | kCpuSse, true}};
    for (const Tier& tier : simd) {
        tiers.push_back(tier);
        if (!platform::SupportsAvx2()) continue;
        tiers.push_back({tier.name + " + AVX2", tier.word, true, true});
        if (BoxAvx512Runs()) tiers.push_back({tier.name + " + AVX2 + AVX-512", tier.word, true, true, true});
    }
#endif
    return tiers;
}

// Rules the box blur's AVX-512 bodies in or out for a scope, then rules
// them back in.
class ScopedBoxAvx512 {
public:
    explicit ScopedBoxAvx512(bool allowed) { AllowBoxAvx512ForTesting(allowed); }
    ~ScopedBoxAvx512() { AllowBoxAvx512ForTesting(true); }
    ScopedBoxAvx512(const ScopedBoxAvx512&) = delete;
    ScopedBoxAvx512& operator=(const ScopedBoxAvx512&) = delete;
};

struct Shape {
    int width, height;
};

TEST(BoxBlur, RandomBlursMatchTheBruteForceBlur) {
    std::mt19937 random(99);
    const Shape shapes[] = {{1, 1}, {1, 9}, {11, 1}, {7, 6}, {23, 17}, {64, 9}};
    const PixelRect boxes[] = {{-1, -1, 1, 1}, {-2, 0, 3, 1}, {0, -3, 0, 2}, {-7, -7, 7, 7}, {-15, -1, 15, 3},
                               {-3, -40, 2, 40}, {5, 5, -5, -5}, {2, -1, 4, 1}, {-50, -2, -30, 2}, {0, -1, 0, 0},
                               {-8, -8, 8, 7}, {-30, -30, 30, 30}};
    for (const Tier& tier : Tiers()) {
        ScopedPixelKernels kernels(tier.word, tier.avx2);
        ScopedBoxAvx512 wide(tier.avx512);
        for (const Shape shape : shapes)
            for (const PixelRect& box : boxes)
                for (bool weighted : {false, true})
                    for (int round = 0; round < 3; ++round) {
                        TestPicture picture(shape.width, shape.height);
                        for (int y = 0; y < shape.height; ++y)
                            for (int x = 0; x < shape.width; ++x) picture.At(x, y) = RandomPixel(random);
                        // The whole picture first, then targets that may reach
                        // past an edge.
                        PixelRect target{0, 0, shape.width, shape.height};
                        if (round > 0) {
                            target.left = static_cast<int>(random() % (shape.width + 2)) - 1;
                            target.top = static_cast<int>(random() % (shape.height + 2)) - 1;
                            target.right = target.left + 1 + static_cast<int>(random() % shape.width);
                            target.bottom = target.top + 1 + static_cast<int>(random() % shape.height);
                        }
                        const std::vector<std::uint32_t> expected = box_reference::Blur(
                            picture.Pixels(), shape.width, shape.height, target, box, weighted, tier.spanReciprocal);
                        const PixelView view = picture.View();
                        if (weighted)
                            view.BoxBlurDa(&target, &box);
                        else
                            view.BoxBlur(&target, &box);
                        ASSERT_EQ(picture.Pixels(), expected)
                            << tier.name << ", " << shape.width << " x " << shape.height << ", target "
                            << Describe(target) << ", box " << Describe(box) << (weighted ? ", weighted" : "");
                    }
    }
}

// Rows long enough that the average kernels run them as two halves (or
// four quarters, with the AVX-512 bodies), and a ring too large for the
// memory a thread keeps for small pictures; each blur twice over, so the
// second starts from memory the first left behind.
TEST(BoxBlur, LongRowsAndLargeRingsMatchTheBruteForceBlur) {
    struct Case {
        Shape shape;
        PixelRect box;
        bool stripes;  // columns of opaque white beside transparent black (the second time with
                       // some other pixels): the largest column sums and changes
    };
    const Case cases[] = {
        {{300, 9}, {-2, -1, 2, 1}, false},     // 16-bit sums
        {{301, 7}, {-9, -7, 9, 7}, false},     // 32-bit sums
        {{500, 60}, {0, -40, 0, 0}, false},    // 42 ring rows of 2000 bytes
        {{600, 60}, {0, -55, 0, 0}, false},    // 57 ring rows of 2400 bytes, past the memory a thread keeps
        {{260, 70}, {-1, -60, 2, 3}, false},   // 32-bit sums, 65 ring rows
        {{100, 50}, {-31, -20, 31, 20}, false},  // 31 edge pixels a side, their counts changing with the rows
        {{90, 45}, {-40, -20, 25, 30}, false},   // 40 edge pixels left, 25 right, a row count that changes every row
        {{40, 140}, {-1, -64, 1, 63}, true},   // 128 rows: 32-bit windows over 16-bit columns
        {{40, 140}, {-1, -64, 1, 64}, true},   // 129 rows: 32-bit columns
    };
    std::mt19937 random(17);
    for (const Tier& tier : Tiers()) {
        ScopedPixelKernels kernels(tier.word, tier.avx2);
        ScopedBoxAvx512 wide(tier.avx512);
        for (const Case& c : cases)
            for (bool weighted : {false, true}) {
                TestPicture picture(c.shape.width, c.shape.height);
                for (int round = 0; round < 2; ++round) {
                    for (int y = 0; y < c.shape.height; ++y)
                        for (int x = 0; x < c.shape.width; ++x)
                            picture.At(x, y) = c.stripes && (round == 0 || random() % 8) ? (x % 2 ? 0u : 0xFFFFFFFFu)
                                                                                       : RandomPixel(random);
                    const PixelRect whole{0, 0, c.shape.width, c.shape.height};
                    const std::vector<std::uint32_t> expected = box_reference::Blur(
                        picture.Pixels(), c.shape.width, c.shape.height, whole, c.box, weighted, tier.spanReciprocal);
                    const PixelView view = picture.View();
                    EXPECT_TRUE(weighted ? view.BoxBlurDa(&whole, &c.box) : view.BoxBlur(&whole, &c.box));
                    ASSERT_EQ(picture.Pixels(), expected) << tier.name << ", " << c.shape.width << " x "
                                                          << c.shape.height << ", box " << Describe(c.box)
                                                          << (weighted ? ", weighted" : "") << ", round " << round;
                }
            }
    }
}

// The pixels whose window reaches past the picture's side divide by a count
// that changes from pixel to pixel, up to the box's area: here from 2101 to
// 4201, across the largest count the float quotient serves (4096), and from
// 2048 to 4095 for a box of 4096 pixels, whose edges slide over columns of
// zeros 2048 deep past each side.
TEST(BoxBlur, EdgePixelsOfWideWindowsDivideExactly) {
    std::mt19937 random(23);
    const int width = 4300, height = 1;
    const PixelRect whole{0, 0, width, height};
    for (const Tier& tier : Tiers()) {
        if (tier.word != 0 && !tier.avx2) continue;
        ScopedPixelKernels kernels(tier.word, tier.avx2);
        ScopedBoxAvx512 wide(tier.avx512);
        for (const PixelRect box : {PixelRect{-2100, 0, 2100, 0}, PixelRect{-2048, 0, 2047, 0}})
            for (bool weighted : {false, true})
                for (int fill = 0; fill < 2; ++fill) {
                    TestPicture picture(width, height);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            picture.At(x, y) =
                                fill == 0 ? RandomPixel(random) : random() % 4 ? 0xFFFFFFFFu : 0xFF000000u;
                    const std::vector<std::uint32_t> expected = box_reference::Blur(
                        picture.Pixels(), width, height, whole, box, weighted, tier.spanReciprocal);
                    const PixelView view = picture.View();
                    EXPECT_TRUE(weighted ? view.BoxBlurDa(&whole, &box) : view.BoxBlur(&whole, &box));
                    ASSERT_EQ(picture.Pixels(), expected) << tier.name << ", box " << Describe(box)
                                                          << (weighted ? ", weighted" : "") << ", fill " << fill;
                }
    }
}

TEST(BoxBlur, Answers) {
    InitPixelLibrary();
    TestPicture picture(8, 5);
    const PixelView view = picture.View();
    const std::vector<std::uint32_t> before = picture.Pixels();
    const PixelRect whole{0, 0, 8, 5};
    const PixelRect outside{8, 0, 12, 5};
    const PixelRect alone{0, 0, 0, 0};
    const PixelRect wrongSide{3, 2, 5, 4};  // stretched to hold its centre: nothing either side
    const PixelRect huge{-2048, -2048, 2048, 2048};  // 2^24 pixels and more
    const PixelRect tooTall{0, INT_MIN, 0, INT_MAX};
    EXPECT_FALSE(view.BoxBlur(&outside, &huge));
    EXPECT_FALSE(view.BoxBlur(&whole, &alone));
    EXPECT_TRUE(view.BoxBlur(&whole, &huge));
    EXPECT_TRUE(view.BoxBlurDa(&whole, &tooTall));
    EXPECT_EQ(picture.Pixels(), before);
    // A box whose extents all point away from the centre still reaches
    // right and down: {3, 2, 5, 4} stretches to {0, 0, 5, 4}.
    EXPECT_TRUE(view.BoxBlur(&whole, &wrongSide));
    EXPECT_EQ(picture.Pixels(), box_reference::Blur(before, 8, 5, whole, {0, 0, 5, 4}, false));
    const PixelRect empty{3, 3, 3, 4};
    EXPECT_FALSE(view.BoxBlur(&empty, &wrongSide));
}

// Uniform pictures: the 32-bit quotient keeps the value, the 16-bit one
// can come out a step lower for large windows (255 over 200 pixels: 254).
TEST(BoxBlur, UniformPictures) {
    for (const Tier& tier : Tiers()) {
        ScopedPixelKernels kernels(tier.word, tier.avx2);
        ScopedBoxAvx512 wide(tier.avx512);
        TestPicture picture(60, 40);
        picture.FillWith(0xFFFFFFFF);
        const PixelView view = picture.View();
        const PixelRect whole{0, 0, 60, 40};
        const PixelRect box20x10{-10, -5, 9, 4};
        EXPECT_TRUE(view.BoxBlur(&whole, &box20x10));
        EXPECT_EQ(picture.At(30, 20), 0xFEFEFEFEu) << tier.name;
        picture.FillWith(0x80C0A0FF);
        const PixelRect box17{-8, -8, 8, 8};
        EXPECT_TRUE(view.BoxBlur(&whole, &box17));
        EXPECT_EQ(picture.Pixels(), std::vector<std::uint32_t>(60 * 40, 0x80C0A0FF)) << tier.name;
    }
}

TEST(BoxBlur, OneRowPictureWithABoxOfRowsAboveIsUnchanged) {
    for (const Tier& tier : Tiers()) {
        ScopedPixelKernels kernels(tier.word, tier.avx2);
        ScopedBoxAvx512 wide(tier.avx512);
        std::mt19937 random(5);
        TestPicture picture(40, 1);
        for (int x = 0; x < 40; ++x) picture.At(x, 0) = RandomPixel(random);
        const std::vector<std::uint32_t> before = picture.Pixels();
        const PixelRect whole{0, 0, 40, 1};
        const PixelRect box{0, -1, 0, 0};
        EXPECT_TRUE(picture.View().BoxBlur(&whole, &box));
        EXPECT_EQ(picture.Pixels(), before) << tier.name;
    }
}

// A ring as tall as the box's upper reach would be 16 million rows here;
// the blur keeps one slot per target row and still reads the old picture.
TEST(BoxBlur, FarUpperReachNeedsNoMoreRowsThanTheTarget) {
    for (const Tier& tier : Tiers()) {
        ScopedPixelKernels kernels(tier.word, tier.avx2);
        ScopedBoxAvx512 wide(tier.avx512);
        std::mt19937 random(8);
        TestPicture picture(50, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 50; ++x) picture.At(x, y) = RandomPixel(random);
        const std::vector<std::uint32_t> before = picture.Pixels();
        const PixelRect whole{0, 0, 50, 20};
        const PixelRect box{0, -16000000, 0, 0};
        EXPECT_TRUE(picture.View().BoxBlur(&whole, &box));
        EXPECT_EQ(picture.Pixels(), box_reference::Blur(before, 50, 20, whole, box, false, tier.spanReciprocal))
            << tier.name;
        // Three target rows under a box reaching five rows up.
        const std::vector<std::uint32_t> again = picture.Pixels();
        const PixelRect rows{4, 10, 30, 13};
        const PixelRect up5{-1, -5, 1, 0};
        EXPECT_TRUE(picture.View().BoxBlurDa(&rows, &up5));
        EXPECT_EQ(picture.Pixels(), box_reference::Blur(again, 50, 20, rows, up5, true)) << tier.name;
    }
}

// Which average kernel a pass calls: box area 255 the 16-bit one, 256 the
// 32-bit one.
int g_averages16 = 0;
int g_averages32 = 0;

void Count16(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering, const std::uint16_t* leaving,
             int n, int count) {
    ++g_averages16;
    portable::BoxAverageLine(dst, window, entering, leaving, n, count);
}

void Count32(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering, const std::uint32_t* leaving,
             int n, int count) {
    ++g_averages32;
    portable::BoxAverage32Line(dst, window, entering, leaving, n, count);
}

TEST(BoxBlur, AreaPicksThePass) {
    InitPixelLibrary();
    PixelKernelTable table = PortableKernelTable();
    table.BoxAverageLine = Count16;
    table.BoxAverage32Line = Count32;
    const PixelKernelTable saved = g_pixelKernels;
    g_pixelKernels = table;
    TestPicture picture(40, 30);
    const PixelRect whole{0, 0, 40, 30};
    const PixelRect area255{-8, -7, 8, 7};  // 17 x 15
    const PixelRect area256{-8, -8, 7, 7};  // 16 x 16
    EXPECT_TRUE(picture.View().BoxBlur(&whole, &area255));
    EXPECT_EQ(g_averages16, 30);
    EXPECT_EQ(g_averages32, 0);
    EXPECT_TRUE(picture.View().BoxBlur(&whole, &area256));
    EXPECT_EQ(g_averages32, 30);
    g_pixelKernels = saved;
}

TEST(BoxBlur, TransparentPixelsLendNoColour) {
    InitPixelLibrary();
    TestPicture picture(9, 9);
    picture.FillWith(0x00FFFFFF);  // transparent white
    picture.At(4, 4) = 0xFF204080;
    const PixelRect whole{0, 0, 9, 9};
    const PixelRect box{-1, -1, 1, 1};
    EXPECT_TRUE(picture.View().BoxBlurDa(&whole, &box));
    EXPECT_EQ(picture.At(0, 0), 0x00000000u);
    // Beside the opaque pixel: a ninth of its alpha, and its own colour
    // (up to the rounding of the small sums), no white.
    const std::uint32_t mixed = picture.At(3, 3);
    EXPECT_EQ(mixed >> 24, 28u);
    EXPECT_NEAR(static_cast<int>(mixed >> 16 & 0xFF), 0x20, 6);
    EXPECT_NEAR(static_cast<int>(mixed >> 8 & 0xFF), 0x40, 6);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 0x80, 6);
}

}  // namespace
