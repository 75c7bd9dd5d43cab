// The SSE2 forms of the picture blits against their portable forms: the
// rows over random rows of every length and both 8-byte phases, and whole
// blits (unscaled, scaled and filtered) over random pictures and geometries
// drawn once with each form.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/blt_rows.h"
#include "pixel/cpu_features.h"
#include "pixel/pixel_library.h"
#include "platform/system/cpu.h"
#include "tests/fixtures/scoped_feature_word.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/image/picture_test_support.h"

namespace {

constexpr int kAllOpacities[] = {1, 2, 64, 127, 128, 129, 200, 254, 255};
constexpr int kOpaque[] = {255};

TEST(BltRowTwinsTest, EachSse2RowGivesThePortableBytes) {
    const BltRowSet* sse2 = Sse2BltRows();
    if (!sse2) GTEST_SKIP() << "no SSE2 forms on this processor";
    const BltRowSet& portable = PortableBltRows();
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->argb, portable.argb, true, kOpaque));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->argbOpa, portable.argbOpa));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->xrgbOpa, portable.xrgbOpa));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->xrgbAdd, portable.xrgbAdd, true, kAllOpacities));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->argbAdd, portable.argbAdd, true, kAllOpacities));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->argbDa, portable.argbDa, true, kOpaque));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->argbDaOpa, portable.argbDaOpa));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->xrgbDa, portable.xrgbDa, true, kOpaque));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(sse2->xrgbDaOpa, portable.xrgbDaOpa));
}

// The AVX2 opacity row, and the mix-and-add rows in both forms, against the
// portable rows: every opacity the row takes with constants of zero, the
// flash's whites, and bytes that saturate (byte 3 of a constant is zero).
TEST(BltRowTwinsTest, TheWideAndTheMixAndAddRowsGiveThePortableBytes) {
    const BltRowSet* wide = Avx2BltRows();
    if (!Sse2MixAddRows() || !wide) GTEST_SKIP() << "no SIMD forms on this processor";
    const bool avx2 = platform::SupportsAvx2();
    if (avx2) {
        EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(wide->xrgbOpa, PortableBltRows().xrgbOpa));
    }
    const MixAddRows& portable = PortableMixAddRows();
    std::vector<const MixAddRows*> forms{Sse2MixAddRows()};
    if (avx2) forms.push_back(Avx2MixAddRows());
    constexpr std::uint32_t kConstants[] = {0, 0x00010101u, 0x00505050u, 0x00FFFFFFu, 0x0000C07Fu};
    for (const MixAddRows* form : forms) {
        for (int opacity : {1, 2, 64, 127, 128, 129, 200, 254}) {
            for (std::uint32_t added : kConstants) {
                simd_harness::RowKernelOptions options;
                options.arguments = "opacity " + std::to_string(opacity) + ", added " + std::to_string(added);
                EXPECT_TRUE(simd_harness::CheckRowKernel(
                    form->mixAdd, portable.mixAdd,
                    [opacity, added](MixAddRowKernel kernel, std::uint32_t* dst, const std::uint32_t* src,
                                     int count) { kernel(dst, src, count, opacity, added); },
                    options));
                // The add reads only its own row: the source the harness gives is left alone.
                options.allowInPlace = false;
                EXPECT_TRUE(simd_harness::CheckRowKernel(
                    form->add, portable.add,
                    [added](AddRowKernel kernel, std::uint32_t* dst, const std::uint32_t*, int count) {
                        kernel(dst, count, added);
                    },
                    options));
            }
        }
    }
}

// The rows with AVX2 forms, where the processor runs them: every length
// and phase against the portable rows, as the SSE2 forms are checked.
TEST(BltRowTwinsTest, EachAvx2RowGivesThePortableBytes) {
    const BltRowSet* avx2 = Avx2BltRows();
    if (!avx2 || !platform::SupportsAvx2()) GTEST_SKIP() << "no AVX2 forms on this processor";
    const BltRowSet& portable = PortableBltRows();
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(avx2->argb, portable.argb, true, kOpaque));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(avx2->argbOpa, portable.argbOpa));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(avx2->argbOpa, portable.argbOpa, true, kAllOpacities));
}

// Rows as a figure gives them: runs of opaque and of transparent pixels
// long enough to fill whole blocks, which the fast forms pass by or copy
// whole, between partial pixels; at every start within a block.
TEST(BltRowTwinsTest, RunsOfOpaqueAndTransparentPixelsGiveThePortableBytes) {
    std::vector<const BltRowSet*> sets = {Sse2BltRows()};
    if (platform::SupportsAvx2()) sets.push_back(Avx2BltRows());
    std::mt19937 random(5);
    std::vector<std::uint32_t> source;
    for (int run = 0; run < 40; ++run) {
        const int length = 1 + static_cast<int>(random() % 19);
        const std::uint32_t kind = random() % 3;
        for (int i = 0; i < length; ++i) {
            const std::uint32_t colour = random() & 0x00FFFFFFu;
            source.push_back(kind == 0 ? colour : kind == 1 ? colour | 0xFF000000u : colour | (random() << 24));
        }
    }
    std::vector<std::uint32_t> original(source.size());
    for (std::uint32_t& pixel : original) pixel = random();
    for (const BltRowSet* set : sets) {
        if (!set) continue;
        for (int start = 0; start < 8; ++start)
            for (int opacity : {255, 200}) {
                const int count = static_cast<int>(source.size()) - start;
                std::vector<std::uint32_t> fast(original.begin() + start, original.end());
                std::vector<std::uint32_t> expected = fast;
                const BlendOpaKernel row = opacity == 255 ? set->argb : set->argbOpa;
                row(fast.data(), source.data() + start, count, opacity);
                (opacity == 255 ? PortableBltRows().argb : PortableBltRows().argbOpa)(expected.data(),
                                                                                     source.data() + start, count,
                                                                                     opacity);
                ASSERT_EQ(fast, expected) << "start " << start << ", opacity " << opacity;
            }
    }
}

// The over rule's divisions are done in floats by the SSE2 form: every pair
// of source weight and destination alpha, with colours at the ends and in
// between.
TEST(BltRowTwinsTest, TheOverRuleAgreesForEveryWeightAndDestinationAlpha) {
    const BltRowSet* sse2 = Sse2BltRows();
    if (!sse2) GTEST_SKIP() << "no SSE2 forms on this processor";
    std::vector<std::uint32_t> source(256);
    for (std::uint32_t a = 0; a < 256; ++a) source[a] = a << 24 | 0x00FF0089u;
    for (std::uint32_t destinationAlpha = 0; destinationAlpha < 256; ++destinationAlpha) {
        std::vector<std::uint32_t> viaSse2(256, destinationAlpha << 24 | 0x0000FF5Bu);
        std::vector<std::uint32_t> portable = viaSse2;
        sse2->argbDa(viaSse2.data(), source.data(), 256, 255);
        PortableBltRows().argbDa(portable.data(), source.data(), 256, 255);
        ASSERT_EQ(viaSse2, portable) << "destination alpha " << destinationAlpha;
    }
}

ref_ptr<IKBg> RandomPicture(std::mt19937& random, std::int32_t width, std::int32_t height, bool hasAlpha) {
    ref_ptr<IKBg> picture = NewPicture(width, height, hasAlpha);
    Paint(*picture, [&](std::int32_t, std::int32_t) {
        std::uint32_t pixel = random();
        switch (random() % 4) {
            case 0: return pixel & 0x00FFFFFF;
            case 1: return pixel | 0xFF000000;
            default: return pixel;
        }
    });
    return picture;
}

TEST(BltTwinsTest, WholeBlitsGiveTheSameBytesWithEitherForm) {
    InitPixelLibrary();
    if (!Sse2BltRows() || (CpuFeatureFlags & kCpuSse2) == 0) GTEST_SKIP() << "the SSE2 forms are not in use";
    std::mt19937 random(99);
    auto between = [&](std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    const std::array<std::uint8_t, 5> opacities = {255, 255, 128, 1, 200};
    for (int round = 0; round < 600; ++round) {
        const bool sourceHasAlpha = between(0, 1) == 1;
        const bool destinationHasAlpha = between(0, 3) == 0;
        ref_ptr<IKBg> source = RandomPicture(random, between(1, 37), between(1, 9), sourceHasAlpha);
        ref_ptr<IKBg> original = RandomPicture(random, between(1, 41), between(1, 9), destinationHasAlpha);
        const std::int32_t x = between(-8, 40);
        const std::int32_t y = between(-3, 9);
        const std::uint8_t opacity = opacities[std::size_t(between(0, 4))];
        const std::int32_t mode = between(0, 2);
        const KLibSize size{between(-40, 60), between(-9, 12)};
        const KLibSize* sizeArgument = between(0, 1) ? &size : nullptr;

        ref_ptr<IKBg> withSse2 = NewPicture();
        withSse2->CopyFrom(original.Get());
        withSse2->Blt(source.Get(), x, y, opacity, nullptr, sizeArgument, nullptr, mode);
        ref_ptr<IKBg> portable = NewPicture();
        portable->CopyFrom(original.Get());
        {
            const ScopedFeatureWord off(0);
            portable->Blt(source.Get(), x, y, opacity, nullptr, sizeArgument, nullptr, mode);
        }
        ASSERT_EQ(FirstDifference(*withSse2, PixelsOf(*portable)), "")
            << "round " << round << ", mode " << mode << ", opacity " << int(opacity) << ", at (" << x << ", " << y
            << ")" << (sizeArgument ? ", scaled" : "");
    }
}

// Filtered blits over rows wider than the SIMD forms' groups of pixels, with
// and without a short last group: enlarged (rows shared by several
// destination rows), shrunk (rows skipped), mirrored either way, from inner
// source rectangles and through clips.
TEST(BltTwinsTest, FilteredBlitsOfWideRowsGiveTheSameBytesWithEitherForm) {
    InitPixelLibrary();
    if (!Sse2BltRows() || (CpuFeatureFlags & kCpuSse2) == 0) GTEST_SKIP() << "the SSE2 forms are not in use";
    struct Case {
        const char* what;
        KLibSize source;
        KLibRect sourceRect;  // empty: the whole source
        std::int32_t x, y;
        KLibSize size;
        KLibRect clip;  // empty: the whole destination
        std::uint8_t opacity;
    };
    const Case cases[] = {
        {"enlarged by 1.5", {70, 30}, {}, 0, 0, {105, 45}, {}, 255},
        {"enlarged by 1.5 at half opacity", {70, 30}, {}, 0, 0, {105, 45}, {}, 128},
        {"enlarged past every destination edge", {64, 36}, {}, -17, -9, {150, 80}, {}, 200},
        {"shrunk, a short last group", {90, 40}, {}, 3, 2, {37, 17}, {}, 255},
        {"whole groups only", {13, 11}, {}, 0, 0, {16, 24}, {}, 77},
        {"mirrored across", {50, 20}, {}, 90, 1, {-77, 33}, {}, 255},
        {"upside down from an inner rectangle", {60, 30}, {7, 3, 51, 25}, 2, 40, {81, -37}, {}, 128},
        {"both mirrored, clipped", {40, 40}, {}, 100, 50, {-95, -47}, {9, 5, 71, 43}, 255},
        {"one source column stretched", {1, 9}, {}, 4, 0, {29, 13}, {}, 255},
        {"an odd step through a clip", {83, 29}, {5, 1, 80, 28}, -3, 0, {103, 41}, {11, 4, 95, 30}, 1},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        ref_ptr<IKBg> source = RandomPicture(random, c.source.width, c.source.height, false);
        ref_ptr<IKBg> original = RandomPicture(random, 100, 50, false);
        const KLibRect* sourceRect = c.sourceRect.right > c.sourceRect.left ? &c.sourceRect : nullptr;
        const KLibRect* clip = c.clip.right > c.clip.left ? &c.clip : nullptr;
        ref_ptr<IKBg> withSimd = NewPicture();
        withSimd->CopyFrom(original.Get());
        withSimd->Blt(source.Get(), c.x, c.y, c.opacity, sourceRect, &c.size, clip, 2);
        ref_ptr<IKBg> portable = NewPicture();
        portable->CopyFrom(original.Get());
        {
            const ScopedFeatureWord off(0);
            portable->Blt(source.Get(), c.x, c.y, c.opacity, sourceRect, &c.size, clip, 2);
        }
        EXPECT_EQ(FirstDifference(*withSimd, PixelsOf(*portable)), "") << c.what;
        EXPECT_NE(FirstDifference(*withSimd, PixelsOf(*original)), "") << c.what << ": nothing drawn";
    }
}

}  // namespace
