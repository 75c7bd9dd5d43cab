// The SIMD twins of blend methods 5, 6, 8, 9 and 10 against a per-channel
// model of their own arithmetic over the harness's rows (every length,
// both phases, in place), and the examples their arithmetic gives.
#include "pixel/arith_kernels_simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pixel/arithmetic_kernels.h"
#include "pixel/pixel_library.h"
#include "tests/fixtures/simd_harness.h"

#if defined(__x86_64__)

namespace {

// Checks each SIMD row kernel against references that compute the same row one byte at a time.
// Combine gives one byte, Moved first weakens the source byte when there is an opacity, and
// ModelPixel joins four such bytes into a pixel. The Model templates wrap that in functions with a
// kernel's signature, so the harness can run twin and model side by side. A second test takes the
// portable kernels as the reference, a third does so after putting the model's alpha byte in
// place, and the last runs fixed pixels with known results.
enum Method { kSubtract = 5, kMultiply = 6, kDarken = 8, kLighten = 9, kScreen = 10 };

// Takes bytes 0 to 255 and stays in that range. Multiply and screen divide by 256, not 255, so
// white is not quite neutral: 255 * 255 >> 8 is 254, and black screened over black gives 255 - 254
// = 1.
int Combine(Method method, int d, int s) {
    switch (method) {
        case kSubtract: return std::max(0, d + s - 255);
        case kMultiply: return d * s >> 8;
        case kDarken: return std::min(d, s);
        case kLighten: return std::max(d, s);
        case kScreen: return 255 - ((255 - d) * (255 - s) >> 8);
    }
    // Reached only by a value outside the five enumerators, since each case returns.
    return 0;
}

// The source byte moved by the opacity towards the byte that leaves d.
int Moved(Method method, int s, int opacity) {
    // Screen scales the byte itself towards 0, the others scale its distance from 255. With s =
    // 100 and opacity 128 screen gets 50, the others 255 - (155 * 128 >> 8) = 178.
    if (method == kScreen) return s * opacity >> 8;
    return 255 - ((255 - s) * opacity >> 8);
}

// Colour bytes combined; the alpha byte combined too, or kept.
std::uint32_t ModelPixel(Method method, std::uint32_t d, std::uint32_t s, int opacity, bool keepAlpha) {
    std::uint32_t out = 0;
    // The shifts run 0, 8, 16, 24; the last one is the alpha byte.
    for (int shift = 0; shift < 32; shift += 8) {
        const int db = static_cast<int>(d >> shift & 0xFF);
        int sb = static_cast<int>(s >> shift & 0xFF);
        // A negative opacity marks the plain kernels. Passing 255 instead would change the source,
        // as a black byte would become 255 - (255 * 255 >> 8) = 1.
        if (opacity >= 0) sb = Moved(method, sb, opacity);
        const int r = shift == 24 && keepAlpha ? db : Combine(method, db, sb);
        out |= static_cast<std::uint32_t>(r) << shift;
    }
    return out;
}

// Method and alpha rule are template parameters, so each instantiation has the plain kernel
// signature and can be handed over where a kernel is expected.
template <Method M, bool KeepAlpha>
void Model(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = ModelPixel(M, dst[i], src[i], -1, KeepAlpha);
}

// As Model, but the opacity arrives with each call and must not be negative, or ModelPixel would
// skip the weakening.
template <Method M, bool KeepAlpha>
void ModelOpa(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    for (int i = 0; i < count; ++i) dst[i] = ModelPixel(M, dst[i], src[i], opacity, KeepAlpha);
}

using simd_harness::CheckBlendKernel;
using simd_harness::CheckBlendOpaKernel;

TEST(ArithTwins, FollowTheirOwnArithmetic) {
    EXPECT_TRUE(CheckBlendKernel(SubtractLineMmx, Model<kSubtract, false>));
    // Subtract's opacity twin is modelled with the alpha kept although its name has no Da, unlike
    // the multiply and screen forms below.
    EXPECT_TRUE(CheckBlendOpaKernel(SubtractOpaLineMmx, ModelOpa<kSubtract, true>));
    EXPECT_TRUE(CheckBlendKernel(SubtractDaLineMmx, Model<kSubtract, true>));
    EXPECT_TRUE(CheckBlendKernel(MultiplyLineMmx, Model<kMultiply, false>));
    EXPECT_TRUE(CheckBlendOpaKernel(MultiplyOpaLineMmx, ModelOpa<kMultiply, false>));
    EXPECT_TRUE(CheckBlendKernel(MultiplyDaLineMmx, Model<kMultiply, true>));
    EXPECT_TRUE(CheckBlendOpaKernel(MultiplyDaOpaLineMmx, ModelOpa<kMultiply, true>));
    EXPECT_TRUE(CheckBlendKernel(DarkenLineMmx, Model<kDarken, false>));
    EXPECT_TRUE(CheckBlendKernel(DarkenDaLineMmx, Model<kDarken, true>));
    EXPECT_TRUE(CheckBlendKernel(LightenLineMmx, Model<kLighten, false>));
    EXPECT_TRUE(CheckBlendKernel(LightenDaLineMmx, Model<kLighten, true>));
    EXPECT_TRUE(CheckBlendKernel(ScreenLineMmx, Model<kScreen, false>));
    EXPECT_TRUE(CheckBlendOpaKernel(ScreenOpaLineMmx, ModelOpa<kScreen, false>));
    EXPECT_TRUE(CheckBlendKernel(ScreenDaLineMmx, Model<kScreen, true>));
    EXPECT_TRUE(CheckBlendOpaKernel(ScreenDaOpaLineMmx, ModelOpa<kScreen, true>));
}

// Where the twins give the portable kernels' results, those are the oracle.
TEST(ArithTwins, EqualThePortableKernelsWhereTheirArithmeticMeets) {
    InitPixelLibrary();
    // Multiply and screen are compared here only in their Da forms, which keep the destination
    // alpha. Their other forms write a different alpha byte and are left to the next test.
    EXPECT_TRUE(CheckBlendKernel(SubtractLineMmx, portable::SubtractLine));
    EXPECT_TRUE(CheckBlendKernel(SubtractDaLineMmx, portable::SubtractDaLine));
    // The two formulas meet because d + (255 - x) - 255 is d - x, with x the weakened distance of
    // the source from white, and both stop at 0.
    EXPECT_TRUE(CheckBlendOpaKernel(SubtractOpaLineMmx, portable::SubtractOpaLine));
    EXPECT_TRUE(CheckBlendKernel(MultiplyDaLineMmx, portable::MultiplyDaLine));
    EXPECT_TRUE(CheckBlendOpaKernel(MultiplyDaOpaLineMmx, portable::MultiplyDaOpaLine));
    EXPECT_TRUE(CheckBlendKernel(DarkenLineMmx, portable::DarkenLine));
    EXPECT_TRUE(CheckBlendKernel(DarkenDaLineMmx, portable::DarkenDaLine));
    EXPECT_TRUE(CheckBlendKernel(LightenLineMmx, portable::LightenLine));
    EXPECT_TRUE(CheckBlendKernel(LightenDaLineMmx, portable::LightenDaLine));
    EXPECT_TRUE(CheckBlendKernel(ScreenDaLineMmx, portable::ScreenDaLine));
    EXPECT_TRUE(CheckBlendOpaKernel(ScreenDaOpaLineMmx, portable::ScreenDaOpaLine));
}

// Methods 6 and 10 onto a destination without alpha: the portable colour,
// and an alpha byte combined as the twin's own arithmetic says where the
// portable kernel writes 0 (Multiply) or 255 (Screen).
template <BlendKernel Portable, Method M>
void PortableColourTwinAlpha(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // A negative count would turn into a huge unsigned size, so it is taken as an empty row.
    std::vector<std::uint32_t> alphas(count > 0 ? count : 0);
    // The alpha bytes have to be worked out before the portable kernel runs, because it overwrites
    // dst, and with it src when the row is blended onto itself.
    for (int i = 0; i < count; ++i) alphas[i] = ModelPixel(M, dst[i], src[i], -1, false) & 0xFF000000u;
    Portable(dst, src, count);
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0x00FFFFFFu) | alphas[i];
}

template <BlendOpaKernel Portable, Method M>
void PortableColourTwinAlphaOpa(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    std::vector<std::uint32_t> alphas(count > 0 ? count : 0);
    // The source alpha is weakened by the opacity too, as it is combined like a colour byte.
    for (int i = 0; i < count; ++i) alphas[i] = ModelPixel(M, dst[i], src[i], opacity, false) & 0xFF000000u;
    Portable(dst, src, count, opacity);
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0x00FFFFFFu) | alphas[i];
}

TEST(ArithTwins, PartFromThePortableKernelsInTheAlphaByteOnly) {
    InitPixelLibrary();
    EXPECT_TRUE(CheckBlendKernel(MultiplyLineMmx, PortableColourTwinAlpha<portable::MultiplyLine, kMultiply>));
    EXPECT_TRUE(
        CheckBlendOpaKernel(MultiplyOpaLineMmx, PortableColourTwinAlphaOpa<portable::MultiplyOpaLine, kMultiply>));
    EXPECT_TRUE(CheckBlendKernel(ScreenLineMmx, PortableColourTwinAlpha<portable::ScreenLine, kScreen>));
    EXPECT_TRUE(CheckBlendOpaKernel(ScreenOpaLineMmx, PortableColourTwinAlphaOpa<portable::ScreenOpaLine, kScreen>));
    // The portable alpha bytes themselves.
    std::uint32_t multiplied = 0x80FFFFFF, screened = 0x10000000;
    const std::uint32_t source = 0x80FFFFFF;
    // The kernels write in place, so the twins below start from fresh copies of the same two
    // pixels.
    portable::MultiplyLine(&multiplied, &source, 1);
    portable::ScreenLine(&screened, &source, 1);
    EXPECT_EQ(multiplied >> 24, 0u);
    EXPECT_EQ(screened >> 24, 255u);
    std::uint32_t twinMultiplied = 0x80FFFFFF, twinScreened = 0x10000000;
    MultiplyLineMmx(&twinMultiplied, &source, 1);
    ScreenLineMmx(&twinScreened, &source, 1);
    EXPECT_EQ(twinMultiplied >> 24, 0x40u);               // floor(128 * 128 / 256)
    EXPECT_EQ(twinScreened >> 24, 255u - (239 * 127 >> 8));  // 255 - floor((255 - 16) * (255 - 128) / 256)
}

// One pixel through a plain kernel. dst is only the starting value, and name labels a failure.
struct Example {
    const char* name;
    BlendKernel kernel;
    std::uint32_t dst, src, expected;
};

// Da entries expect the top byte of dst unchanged, the others a combined one. "Lowers by one" is
// 0x10 * 255 >> 8 = 15, so 0x10 becomes 0x0F.
const Example kExamples[] = {
    {"multiply, white over white", MultiplyLineMmx, 0xFFFFFFFF, 0xFFFFFFFF, 0xFEFEFEFE},
    {"multiply lowers by one", MultiplyDaLineMmx, 0x80102030, 0xFFFFFFFF, 0x800F1F2F},
    {"multiply by black", MultiplyLineMmx, 0xFF8090A0, 0x00000000, 0x00000000},
    {"screen, black over black", ScreenLineMmx, 0x00000000, 0x00000000, 0x01010101},
    {"screen, white source", ScreenDaLineMmx, 0x40102030, 0x00FFFFFF, 0x40FFFFFF},
    {"screen, white destination", ScreenLineMmx, 0xFFFFFFFF, 0x12345678, 0xFFFFFFFF},
    {"subtract, white source", SubtractLineMmx, 0x80102030, 0xFFFFFFFF, 0x80102030},
    {"subtract, black source", SubtractDaLineMmx, 0x80102030, 0x00000000, 0x80000000},
    {"darken, equal", DarkenLineMmx, 0x80102030, 0x80102030, 0x80102030},
    {"lighten, equal", LightenDaLineMmx, 0x80102030, 0x80102030, 0x80102030},
};

TEST(ArithTwins, PartExamples) {
    for (const Example& e : kExamples) {
        // The table is const and the kernel writes its destination, so it works on a copy.
        std::uint32_t d = e.dst;
        e.kernel(&d, &e.src, 1);
        EXPECT_EQ(d, e.expected) << e.name;
    }
    // The subtract opacity form keeps the destination alpha even for a
    // destination without alpha.
    std::uint32_t d = 0x7F808080;
    // Black at opacity 128 becomes 255 - (255 * 128 >> 8) = 128, and 128 + 128 - 255 leaves 1 in
    // each colour byte.
    const std::uint32_t black = 0;
    SubtractOpaLineMmx(&d, &black, 1, 128);
    EXPECT_EQ(d, 0x7F010101u);
    // Screen at opacity 1 turns the source black and so raises every
    // colour byte below 255 by one.
    std::uint32_t row[2] = {0xFF0010FE, 0x00FF7F00};
    // White at opacity 1 gives 255 * 1 >> 8 = 0. Then 0x10 turns into 255 - (239 * 255 >> 8) =
    // 0x11, and 0xFE into 0xFF.
    const std::uint32_t white[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    ScreenDaOpaLineMmx(row, white, 2, 1);
    EXPECT_EQ(row[0], 0xFF0111FFu);
    EXPECT_EQ(row[1], 0x00FF8001u);
}

}  // namespace

#endif
