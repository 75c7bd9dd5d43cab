// The twins of the fills and of the constant-colour and coverage-mask fills:
// the portable kernels as oracles where the twins compute the same, scalar
// models of their own arithmetic where they do not, over the harness's rows.
#include "pixel/fill_twins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "pixel/fill_channel_kernels.h"
#include "pixel/mask_fill_kernels.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/channel_model.h"

namespace {

using simd_harness::GuardedRow;
using simd_harness::RowKernelOptions;

// Holds the fast fills to a reference, byte for byte. Where a twin computes what the portable
// kernel does, the portable kernel is the oracle; elsewhere one of the scalar models below is. The
// Check helpers pass routine and oracle through one lambda, which fits a fill, an opacity fill or
// a mask fill to the row harness. The Da models index the over tables directly, so the library's
// set-up has to run before the first test.
class FillTwins : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelLibrary(); }  // the over tables
};

using channel_model::Ch;
// Bytes above 64 count as full coverage. With m at most 64, a product shifted by 6 reaches the
// colour exactly, and m stays within 0..64 as a table index.
int Coverage65(std::uint8_t m) { return std::min<int>(m, 64); }

// A fill kernel tried like a row kernel: the source row is ignored.
bool CheckFill(FillKernel routine, FillKernel oracle, std::uint32_t value) {
    RowKernelOptions options;
    options.allowInPlace = false;
    options.arguments = "value " + simd_harness::Hex(value);
    return simd_harness::CheckRowKernel(
        routine, oracle,
        [value](FillKernel kernel, std::uint32_t* dst, const std::uint32_t*, int count) { kernel(dst, count, value); },
        options);
}

// A mask kernel tried like a row kernel: the mask is made from the source
// row, leaning towards 0, 64, 255 and pairs of them.
std::uint8_t MaskOf(std::uint32_t p) {
    // The low three bits pick the case, so half the pixels get 0, 64 or 255 and pairs of equal
    // extremes turn up often. The rest fall in 0..79, which also reaches past 64: 0x4604 gives 70,
    // which Coverage65 cuts to 64.
    switch (p & 7) {
        case 0: return 0;
        case 1: return 64;
        case 2: case 3: return 255;
        default: return static_cast<std::uint8_t>((p >> 8) % 80);
    }
}

bool CheckMaskFill(MaskFillKernel routine, MaskFillKernel oracle, std::uint32_t colour) {
    RowKernelOptions options;
    options.allowInPlace = false;
    options.arguments = "colour " + simd_harness::Hex(colour);
    return simd_harness::CheckRowKernel(
        routine, oracle,
        [colour](MaskFillKernel kernel, std::uint32_t* dst, const std::uint32_t* src, int count) {
            // The mask is rebuilt from the source row inside each call, so the routine and the
            // oracle see the same coverage for the same source.
            GuardedRow<std::uint8_t> mask(count, 0);
            for (int i = 0; i < count; ++i) mask[i] = MaskOf(src[i]);
            kernel(dst, mask.data(), count, colour);
        },
        options);
}

bool CheckColorOpa(ColorOpaKernel routine, ColorOpaKernel oracle, std::uint32_t colour) {
    // 127 and 128 lie on either side of the step where op >> 7 becomes 1; 300 and -4 need the
    // clamp to 0..255.
    for (int opacity : {0, 1, 64, 127, 128, 129, 200, 254, 255, 300, -4}) {
        RowKernelOptions options;
        options.allowInPlace = false;
        options.arguments = "colour " + simd_harness::Hex(colour) + ", opacity " + std::to_string(opacity);
        const bool same = simd_harness::CheckRowKernel(
            routine, oracle,
            [colour, opacity](ColorOpaKernel kernel, std::uint32_t* dst, const std::uint32_t*, int count) {
                kernel(dst, count, colour, opacity);
            },
            options);
        if (!same) return false;
    }
    return true;
}

// Scalar models of the twins' own arithmetic.
std::uint32_t Pack(const int c[4]) { return static_cast<std::uint32_t>(c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24); }

// The colour's own top byte is never read: the opacity stands in for the source alpha, and both
// the weight and the new alpha depend on the destination's alpha.
void FillDaOpaModel(std::uint32_t* dst, int count, std::uint32_t colour, int opacity) {
    const int op = std::clamp(opacity, 0, 255);
    for (int i = 0; i < count; ++i) {
        const int dA = Ch(dst[i], 3), w = OverWeightTable[op][dA];
        int c[4];
        for (int j = 0; j < 3; ++j) c[j] = Ch(dst[i], j) + ((Ch(colour, j) - Ch(dst[i], j)) * w >> 8);
        c[3] = OverAlphaTable[op][dA];
        dst[i] = Pack(c);
    }
}

void FillPmOpaModel(std::uint32_t* dst, int count, std::uint32_t colour, int opacity) {
    // Adding op >> 7 stretches 0..255 to 0..256, so opacity 255 gives o = 256 and the shift by 8
    // replaces the colour completely. Opacity 127 stays 127, 128 becomes 129.
    const int op = std::clamp(opacity, 0, 255), o = op + (op >> 7);
    for (int i = 0; i < count; ++i) {
        int c[4];
        for (int j = 0; j < 3; ++j)
            c[j] = Ch(dst[i], j) - (Ch(dst[i], j) * o >> 8) + (Ch(colour, j) * o >> 8);
        // Alpha adds o itself, not a scaled byte, and can pass 255: from 255 at o = 129 it is 255
        // - 128 + 129 = 256. Without the min the extra bit would be lost in Pack's shift. The
        // colour channels cannot pass 255, since at 255 onto 255 both products are equal.
        c[3] = std::min(255, Ch(dst[i], 3) - (Ch(dst[i], 3) * o >> 8) + o);
        dst[i] = Pack(c);
    }
}

// Pairs from the row's start: 255, 255 and 0, 0 are the pair shortcuts;
// an odd last pixel alone.
template <typename Pixel>
void MaskPairs(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t stored, Pixel pixel) {
    for (int i = 0; i < count; ++i) {
        // An odd index always has its partner before it; an even one needs a pixel after it. With
        // count 5 the pairs are 0-1 and 2-3, and pixel 4 stands alone.
        const bool paired = (i & 1) ? true : i + 1 < count;
        const int partner = (i & 1) ? i - 1 : i + 1;
        // The shortcut can differ from blending at full coverage, so a pixel's result depends on
        // its partner. In the Pm model, colour 0x11223344 under 255, 255 is stored as it is, but
        // under a lone 255 its alpha becomes min(255, 256) = 255.
        if (paired && mask[i] == 255 && mask[partner] == 255) {
            dst[i] = stored;
        } else if (!(paired && mask[i] == 0 && mask[partner] == 0)) {
            dst[i] = pixel(dst[i], Coverage65(mask[i]));
        }
    }
}

void FillMask65Model(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    MaskPairs(dst, mask, count, colour, [colour](std::uint32_t d, int m) {
        int c[4];
        // Alpha is blended like a colour channel. The shift rounds a negative step down: from 200
        // towards 100 at m = 1 it is -100 >> 6 = -2, giving 198.
        for (int j = 0; j < 4; ++j) c[j] = Ch(d, j) + ((Ch(colour, j) - Ch(d, j)) * m >> 6);
        return Pack(c);
    });
}

void FillMask65DaModel(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    // A fully covered pair comes out opaque, whatever top byte the colour has.
    MaskPairs(dst, mask, count, (colour & 0xffffff) | 0xff000000u, [colour](std::uint32_t d, int m) {
        const int dA = Ch(d, 3), w = OverWeight65Table[m][dA];
        int c[4];
        for (int j = 0; j < 3; ++j) c[j] = Ch(d, j) + ((Ch(colour, j) - Ch(d, j)) * w >> 8);
        c[3] = OverAlpha65Table[m][dA];
        return Pack(c);
    });
}

void FillMask65PmModel(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour) {
    MaskPairs(dst, mask, count, colour, [colour](std::uint32_t d, int m) {
        int c[4];
        for (int j = 0; j < 3; ++j) c[j] = Ch(d, j) - (Ch(d, j) * m >> 6) + (Ch(colour, j) * m >> 6);
        // 4 * m puts coverage on the 0..256 scale, so m = 64 adds 256 and needs the min.
        c[3] = std::min(255, Ch(d, 3) - (Ch(d, 3) * m >> 6) + 4 * m);
        return Pack(c);
    });
}

#if defined(__x86_64__)

const std::uint32_t kValues[] = {0x00000000u, 0xffffffffu, 0x80402010u, 0x12fe01c3u};

TEST_F(FillTwins, FillsGiveThePortableBytes) {
    for (std::uint32_t value : kValues) {
        EXPECT_TRUE(CheckFill(FillLineMmx, portable::FillLine, value));
        EXPECT_TRUE(CheckFill(FillLineSse, portable::FillLine, value));
        EXPECT_TRUE(CheckFill(FillLargeLineSse, portable::FillLine, value));
        EXPECT_TRUE(CheckFill(FillDaLineMmx, portable::FillDaLine, value));
        EXPECT_TRUE(CheckColorOpa(FillKeepOpaLineMmx, FillKeepOpaLine, value));
    }
    // Long rows, past the twins' 64-byte lead and their 16-pixel steps.
    for (int count : {100, 257, 1030})
        for (int offset : {0, 1, 3}) {
            // Four extra pixels of 7 surround the filled span. Even at offset 3 one is left after
            // the end, so a write on either side of the span shows.
            std::vector<std::uint32_t> a(static_cast<std::size_t>(count + 4), 7), b = a, c = a;
            FillLineMmx(a.data() + offset, count, 0xabcdef01u);
            FillLineSse(b.data() + offset, count, 0xabcdef01u);
            FillLargeLineSse(c.data() + offset, count, 0xabcdef01u);
            for (int i = 0; i < count + 4; ++i) {
                const std::uint32_t want = i >= offset && i < offset + count ? 0xabcdef01u : 7u;
                ASSERT_EQ(a[i], want) << count << " " << offset << " " << i;
                ASSERT_EQ(b[i], want);
                ASSERT_EQ(c[i], want);
            }
        }
}

TEST_F(FillTwins, ColourKeyGivesThePortableBytes) {
    for (std::uint32_t key : {0x00000000u, 0x00ffffffu, 0x00ff00ffu, 0x01000000u, 0xff000000u})
        EXPECT_TRUE(CheckFill(ColorKeyAlphaLineCmov, portable::ColorKeyAlphaLine, key)) << std::hex << key;
    std::uint32_t row[3] = {0x00000000u, 0x7fff00ffu, 0x00ff00ffu};
    ColorKeyAlphaLineCmov(row, 3, 0x01ff00ffu);
    EXPECT_EQ(row[0] >> 24, 255u) << "a key with a non-zero top byte matches nothing";
    EXPECT_EQ(row[1], 0xffff00ffu);
    // This pass works on the first one's output, where nothing matched and row[2] became
    // 0xffff00ff. It must still match, so the comparison ignores the pixel's top byte, and a match
    // gets alpha 0.
    ColorKeyAlphaLineCmov(row, 3, 0x00ff00ffu);
    EXPECT_EQ(row[2], 0x00ff00ffu);
}

TEST_F(FillTwins, ConstantColourTwinsFollowTheirOwnArithmetic) {
    for (std::uint32_t colour : kValues) {
        EXPECT_TRUE(CheckColorOpa(FillDaOpaLineMmx, FillDaOpaModel, colour));
        EXPECT_TRUE(CheckColorOpa(FillPmOpaLineMmx, FillPmOpaModel, colour));
    }
    // Added scaled, opacity 128 (o = 129): colour 100 - 50 + 100, alpha 100 - 50 + 129;
    // the portable kernel gives 149 and 178.
    std::uint32_t twin = 0x64646464u, port = twin;
    FillPmOpaLineMmx(&twin, 1, 0x00c8c8c8u, 128);
    FillPmOpaLine(&port, 1, 0x00c8c8c8u, 128);
    EXPECT_EQ(twin, 0xb3969696u);
    EXPECT_EQ(port, 0xb2959595u);
    // Onto alpha: FillDaOpaLine's colour, the alpha from OverAlphaTable.
    twin = port = 0x40102030u;
    FillDaOpaLineMmx(&twin, 1, 0x00f0e0d0u, 90);
    FillDaOpaLine(&port, 1, 0x00f0e0d0u, 90);
    EXPECT_EQ(twin & 0xffffff, port & 0xffffff);
    EXPECT_EQ(twin >> 24, OverAlphaTable[90][0x40]);
}

TEST_F(FillTwins, CoverageMaskTwinsFollowTheirOwnArithmetic) {
    for (std::uint32_t colour : kValues) {
        // The Mmx and MmxExt forms share a model, so they must also agree with each other.
        EXPECT_TRUE(CheckMaskFill(FillMask65LineMmx, FillMask65Model, colour));
        EXPECT_TRUE(CheckMaskFill(FillMask65LineMmxExt, FillMask65Model, colour));
        EXPECT_TRUE(CheckMaskFill(FillMask65DaLineMmx, FillMask65DaModel, colour));
        EXPECT_TRUE(CheckMaskFill(FillMask65DaLineMmxExt, FillMask65DaModel, colour));
        EXPECT_TRUE(CheckMaskFill(FillMask65PmLineMmx, FillMask65PmModel, colour));
        EXPECT_TRUE(CheckMaskFill(FillMask65PmLineMmxExt, FillMask65PmModel, colour));
    }
    // Worked pixels: the pair 255, 255 stores the colour; the pair 0, 0
    // leaves both; a last odd 0 is blended alone (to itself).
    const std::uint8_t mask[5] = {255, 255, 0, 0, 0};
    std::uint32_t row[5] = {1, 2, 0x00405060u, 4, 0x80102030u};
    FillMask65PmLineMmx(row, mask, 5, 0x11223344u);
    EXPECT_EQ(row[0], 0x11223344u);
    EXPECT_EQ(row[1], 0x11223344u);
    EXPECT_EQ(row[2], 0x00405060u);
    EXPECT_EQ(row[4], 0x80102030u);
    // The same two pixels again, now holding the first call's colour. The Da form stores the pair
    // with alpha 255 instead of the colour's 0x11.
    FillMask65DaLineMmx(row, mask, 2, 0x11223344u);
    EXPECT_EQ(row[0], 0xff223344u);
    // Added scaled, m 32: colour 100 - 50 + 100, alpha 100 - 50 + 128; the
    // portable kernel gives 149 and 178.
    const std::uint8_t half = 32;
    std::uint32_t twin = 0x64646464u, port = twin;
    FillMask65PmLineMmx(&twin, &half, 1, 0x00c8c8c8u);
    FillMask65PmLine(&port, &half, 1, 0x00c8c8c8u);
    EXPECT_EQ(twin, 0xb2969696u);
    EXPECT_EQ(port, 0xb2959595u);
}

#endif

}  // namespace
