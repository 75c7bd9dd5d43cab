// The portable arithmetic blend kernels and the mask erase through their
// table entries, against per-channel models of their results.
#include "pixel/arithmetic_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "pixel/kernel_table.h"
#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/channel_model.h"

namespace {

using namespace channel_model;
using simd_harness::CheckBlendKernel;
using simd_harness::CheckBlendOpaKernel;
using simd_harness::Hex;

// The alpha byte a kernel writes: from an operation on all four bytes, the
// destination's, or a constant.
enum class AlphaRule { AllBytes, Keep, Zero, Full };

// The colour operation channel(d_c, s_c, k) on the colour bytes (and on the
// alpha byte for AllBytes), the alpha byte by the rule.
template <int (*Op)(int d, int s, int k), AlphaRule Rule>
std::uint32_t Apply(std::uint32_t d, std::uint32_t s, int k) {
    // Index 3 is the alpha byte and 0 to 2 are the colour bytes, which go through the operation
    // whatever the rule is.
    return FromChannels([&](int i) {
        if (i < 3) return Op(Ch(d, i), Ch(s, i), k);
        switch (Rule) {
            case AlphaRule::AllBytes: return Op(Ch(d, 3), Ch(s, 3), k);
            case AlphaRule::Keep: return Ch(d, 3);
            case AlphaRule::Zero: return 0;
            case AlphaRule::Full: return 255;
        }
        // Not reached for the four rules; -1 lies outside the byte range.
        return -1;
    });
}

// Drops the opacity parameter by fixing k at 256, so one set of operations serves both the plain
// and the opacity kernels.
template <int (*Op)(int d, int s, int k), AlphaRule Rule>
std::uint32_t ApplyFull(std::uint32_t d, std::uint32_t s) {
    return Apply<Op, Rule>(d, s, 256);
}

// k = 256 stands for "no opacity": the operations then apply unweakened.
int Weak(int s, int k) { return k == 256 ? s : s * k / 256; }
// Scales the distance from 255, so k = 0 gives white. A black byte at k = 128 becomes 255 - 32640
// / 256 = 128.
int WeakTowardsWhite(int s, int k) { return k == 256 ? s : 255 - (255 - s) * k / 256; }

int Add(int d, int s, int k) { return std::min(255, d + Weak(s, k)); }
// With an opacity, the source's distance from white is weakened and then taken from d. White
// therefore takes nothing at any k, while black at k = 128 takes 127.
int Subtract(int d, int s, int k) {
    return k == 256 ? std::max(0, d + s - 255) : std::max(0, d - (255 - s) * k / 256);
}
// The division by 256 truncates, so even a white source lowers a nonzero byte by one: 255 * 255 /
// 256 is 254.
int Multiply(int d, int s, int k) { return d * WeakTowardsWhite(s, k) / 256; }
// Divides by the inverse of the source through a truncated 16-bit fixed-point reciprocal. For s =
// 0 that is 65536 / 255 = 257, and d = 128 stays 128 * 257 / 256 = 128.
int Dodge(int d, int s, int k) {
    const int inverse = 255 - Weak(s, k);
    // An inverse of 0 cannot be divided by. With 65536 in its place d = 1 gives 256, cut to 255,
    // while d = 0 stays 0.
    const long reciprocal = inverse == 0 ? 65536 : 65536 / inverse;
    return static_cast<int>(std::min<long>(255, d * reciprocal / 256));
}
// The opacity acts on the result, mixing d with the darker byte, where the operations above weaken
// the source byte first. At k = 0 d is left as it was.
int Darken(int d, int s, int k) { return k == 256 ? std::min(d, s) : Mix(d, std::min(d, s), k); }
int Lighten(int d, int s, int k) { return k == 256 ? std::max(d, s) : Mix(d, std::max(d, s), k); }
// Truncation makes a black source raise d by one below 255: for d = 100 it is 255 - 155 * 255 /
// 256 = 101.
int Screen(int d, int s, int k) { return 255 - (255 - d) * (255 - Weak(s, k)) / 256; }

// The entry is a pointer to member, not a kernel, so it is looked up in whichever table is live
// when the test runs.
struct Case {
    const char* name;
    BlendKernel PixelKernelTable::*entry;
    BlendKernel model;
};
struct OpaCase {
    const char* name;
    BlendOpaKernel PixelKernelTable::*entry;
    BlendOpaKernel model;
};

using enum AlphaRule;
// Name and table member come from the same token, so a failure message cannot name a different
// entry from the one called.
#define PLAIN(entry, op, rule) {#entry, &PixelKernelTable::entry, ModelRow<ApplyFull<op, rule>>}
// Uses Apply directly, because here the row's opacity has to reach the operation as k.
#define OPA(entry, op, rule) {#entry, &PixelKernelTable::entry, ModelOpaRow<Apply<op, rule>>}

// The Da entries keep the destination alpha. Among the others multiply and dodge write 0, screen
// writes 255, and the rest combine the alpha like a colour.
const Case kCases[] = {
    PLAIN(AddLine, Add, AllBytes),           PLAIN(AddDaLine, Add, Keep),
    PLAIN(SubtractLine, Subtract, AllBytes), PLAIN(SubtractDaLine, Subtract, Keep),
    PLAIN(MultiplyLine, Multiply, Zero),     PLAIN(MultiplyDaLine, Multiply, Keep),
    PLAIN(DodgeLine, Dodge, Zero),           PLAIN(DodgeDaLine, Dodge, Keep),
    PLAIN(DarkenLine, Darken, AllBytes),     PLAIN(DarkenDaLine, Darken, Keep),
    PLAIN(LightenLine, Lighten, AllBytes),   PLAIN(LightenDaLine, Lighten, Keep),
    PLAIN(ScreenLine, Screen, Full),         PLAIN(ScreenDaLine, Screen, Keep),
};

// The rules are not those of the plain table: add and subtract keep the alpha even without Da, and
// darken and lighten write 0 instead of combining it.
const OpaCase kOpaCases[] = {
    OPA(AddOpaLine, Add, Keep),           OPA(AddDaOpaLine, Add, Keep),
    OPA(SubtractOpaLine, Subtract, Keep), OPA(SubtractDaOpaLine, Subtract, Keep),
    OPA(MultiplyOpaLine, Multiply, Zero), OPA(MultiplyDaOpaLine, Multiply, Keep),
    OPA(DodgeOpaLine, Dodge, Zero),       OPA(DodgeDaOpaLine, Dodge, Keep),
    OPA(DarkenOpaLine, Darken, Zero),     OPA(DarkenDaOpaLine, Darken, Keep),
    OPA(LightenOpaLine, Lighten, Zero),   OPA(LightenDaOpaLine, Lighten, Keep),
    OPA(ScreenOpaLine, Screen, Full),     OPA(ScreenDaOpaLine, Screen, Keep),
};

#undef PLAIN
#undef OPA

class ArithmeticKernels : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so g_pixelKernels holds the portable kernels,
    // selected by the word 0, before the test body reads it.
    ScopedPixelKernels portable{0};
};

TEST_F(ArithmeticKernels, RowsMatchTheirModels) {
    for (const Case& c : kCases) EXPECT_TRUE(CheckBlendKernel(g_pixelKernels.*c.entry, c.model)) << c.name;
    for (const OpaCase& c : kOpaCases) EXPECT_TRUE(CheckBlendOpaKernel(g_pixelKernels.*c.entry, c.model)) << c.name;
}

// The pixel comes by value, so the kernel overwrites the local copy and the caller's pixel can be
// used again.
std::uint32_t One(BlendKernel kernel, std::uint32_t d, std::uint32_t s) {
    kernel(&d, &s, 1);
    return d;
}
std::uint32_t OneOpa(BlendOpaKernel kernel, std::uint32_t d, std::uint32_t s, int k) {
    kernel(&d, &s, 1, k);
    return d;
}

TEST_F(ArithmeticKernels, EdgeCases) {
    const PixelKernelTable& t = g_pixelKernels;
    // The colour bytes cover 0, 1 and the middle of the range, and alpha 200 shows whether it was
    // kept.
    const std::uint32_t d = Pixel(0, 1, 128, 200);
    struct Expect {
        const char* what;
        std::uint32_t result, expected;
    };
    // The kernels run while this array is being filled. In the multiply case with black at k 128
    // the source becomes 128, so 255, 100 and 3 give 127, 50 and 1.
    const Expect cases[] = {
        {"AddLine: two opaque pixels", One(t.AddLine, Pixel(1, 2, 3, 255), Pixel(4, 5, 6, 255)), Pixel(5, 7, 9, 255)},
        {"AddLine: alphas 200 + 100", One(t.AddLine, Pixel(0, 0, 0, 200), Pixel(0, 0, 0, 100)), Pixel(0, 0, 0, 255)},
        {"SubtractLine: white source", One(t.SubtractLine, d, 0xFFFFFFFF), d},
        {"SubtractOpaLine: white source", OneOpa(t.SubtractOpaLine, d, 0xFFFFFFFF, 77), d},
        {"MultiplyLine: white source", One(t.MultiplyLine, Pixel(255, 255, 0, 9), 0xFFFFFFFF), Pixel(254, 254, 0, 0)},
        {"MultiplyOpaLine: black source, k 128", OneOpa(t.MultiplyOpaLine, Pixel(255, 100, 3, 9), 0, 128),
         Pixel(127, 50, 1, 0)},
        {"DodgeLine: s 255 over 1 and 0", One(t.DodgeLine, Pixel(1, 0, 1, 9), Pixel(255, 255, 255, 0)),
         Pixel(255, 0, 255, 0)},
        {"DodgeLine: s 0 over 255 and 128", One(t.DodgeLine, Pixel(255, 128, 0, 9), 0), Pixel(255, 128, 0, 0)},
        {"ScreenLine: black source", One(t.ScreenLine, Pixel(0, 100, 254, 9), 0), Pixel(1, 101, 255, 255)},
        {"ScreenOpaLine: black source", OneOpa(t.ScreenOpaLine, Pixel(0, 100, 255, 9), 0, 50),
         Pixel(1, 101, 255, 255)},
        {"DarkenOpaLine: k 0", OneOpa(t.DarkenOpaLine, d, 0, 0), d & 0x00FFFFFF},
    };
    for (const Expect& c : cases) EXPECT_EQ(Hex(c.result), Hex(c.expected)) << c.what;
}

// The mask erase, against its formula, at every mask byte and a spread of
// strengths; bytes above 64 count as full coverage.
TEST_F(ArithmeticKernels, MaskEraseLowersAlphaByCoverage) {
    // 127 and 128 sit on either side of the step where the strength is widened by one.
    for (const int strength : {0, 1, 64, 127, 128, 200, 254, 255}) {
        for (int m = 0; m < 256; ++m) {
            for (const int dA : {0, 1, 128, 255}) {
                std::uint32_t pixel = Pixel(1, 2, 3, dA);
                const std::uint8_t mask = static_cast<std::uint8_t>(m);
                g_pixelKernels.MaskEraseAlphaLine(&pixel, &mask, 1, strength);
                // Widening turns 255 into 256, so full coverage gives 64 * 256 = 16384 and erases
                // the alpha completely. Without it a trace would remain.
                const int widened = strength > 127 ? strength + 1 : strength;
                const int alpha = dA * (16384 - std::min(m, 64) * widened) / 16384;
                // Stops at the first mismatch, as the loops go through 8192 combinations.
                ASSERT_EQ(Hex(pixel), Hex(Pixel(1, 2, 3, alpha))) << "strength " << strength << ", m " << m;
            }
        }
    }
    const auto erase = [](int strength, int m) {
        std::uint32_t pixel = Pixel(0, 0, 0, 255);
        const std::uint8_t mask = static_cast<std::uint8_t>(m);
        g_pixelKernels.MaskEraseAlphaLine(&pixel, &mask, 1, strength);
        return Ch(pixel, 3);
    };
    // Strength 128 is widened to 129, and 16384 - 64 * 129 = 8128, which leaves an alpha of 126.
    EXPECT_EQ(erase(128, 64), 255 * 8128 / 16384);
    EXPECT_EQ(erase(255, 64), 0);
    EXPECT_EQ(erase(255, 0), 255);
    EXPECT_EQ(erase(200, 200), erase(200, 64));
}

TEST_F(ArithmeticKernels, MaskEraseRows) {
    simd_harness::RowKernelOptions options;
    options.arguments = "strength 150";
    const auto model = [](std::uint32_t* dst, const std::uint8_t* mask, int count, int strength) {
        for (int i = 0; i < count; ++i) {
            // The + 1 is the widening from the test above, written without its condition because
            // the strength here is 150; any below 128 would need it back.
            const int alpha = Ch(dst[i], 3) * (16384 - std::min<int>(mask[i], 64) * (strength + 1)) / 16384;
            dst[i] = (dst[i] & 0x00FFFFFF) | static_cast<std::uint32_t>(alpha) << 24;
        }
    };
    // The model is cast to the kernel's pointer type so that the same adapter can call either one.
    // The adapter is needed because the harness supplies 32-bit source pixels, whereas these
    // kernels read one mask byte per pixel.
    EXPECT_TRUE(simd_harness::CheckRowKernel(
        g_pixelKernels.MaskEraseAlphaLine, static_cast<MaskStrengthKernel>(model),
        [](MaskStrengthKernel kernel, std::uint32_t* dst, const std::uint32_t* src, int count) {
            // The mask as a row of its own, ending at its last byte.
            simd_harness::GuardedRow<std::uint8_t> mask(count, 0);
            // The remainder runs from 0 to 69, so some bytes can exceed 64 and test the cap.
            for (int i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(src[i] % 70);
            // The strength is fixed here and has to agree with the text in options.arguments,
            // which is only a label.
            kernel(dst, mask.data(), count, 150);
        },
        options));
}

}  // namespace
