// The drivers with the real kernels, portable and with the processor's own
// twins: every method of RectBltDriver draws what its kernel draws on the
// clipped rows; the live path, method 21 through StretchBltDriver at equal
// sizes, reaches the overlay kernels; the fills and copies change what they
// say.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/rect_blt_driver.h"
#include "pixel/stretch_blt_driver.h"
#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/pixel/test_picture.h"

namespace blit_end_to_end_test {

// Compares what the drivers draw with rows produced by calling the kernel table directly, once for
// each feature word listed by Words. Each test installs a word, fills the destination and the
// expected picture with the same pixels, lets the driver draw on one and draws the other by hand
// from the same live table. What is tested is therefore the driver's choice of kernel and its
// clipping, not the arithmetic of the kernels. The last two tests check fills and overlapping
// copies against fixed values or a snapshot instead.
struct Word {
    const char* name;
    std::uint32_t word;
};

std::vector<Word> Words() {
    // The word 0 selects the portable kernels, the detected one whatever this processor supports,
    // so the second round can differ between machines.
    return {{"portable", 0}, {"detected", DetectCpuFeaturesGuarded()}};
}

// The same seed and size give the same picture, which is how a destination and its expected twin
// start out equal.
void FillRandom(TestPicture& picture, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint32_t pick = random() % 4;
            // About a quarter of the pixels are fully transparent and a quarter opaque. Purely
            // random alphas would seldom hit these two ends, where blends often take a path of
            // their own.
            const std::uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 255 : random() % 256;
            picture.At(x, y) = alpha << 24 | (random() & 0xFFFFFF);
        }
}

// The rows the driver should have drawn, drawn here by calling the entry
// of the method's table row directly: source rectangle {1, 2, 9, 7} of the
// source at (3, 1) of the destination, the destination clipping its right
// edge (x 3 + 8 > 10).
constexpr int kX = 3, kY = 1;
// Left, top, right and bottom, with the last two exclusive: 8 columns and 5 rows.
constexpr PixelRect kSource{1, 2, 9, 7};
// Columns 3 to 9 of a destination 10 wide leave 7 of the 8. The 5 rows from row 1 fit in its
// height of 8.
constexpr int kCount = 7, kRows = 5;

// The opacity pack is empty for plain kernels and holds one value for the opacity forms, so one
// function drives both signatures.
template <typename Kernel, typename... Opacity>
void DrawByHand(TestPicture& dst, TestPicture& src, Kernel kernel, Opacity... opacity) {
    for (int row = 0; row < kRows; ++row)
        kernel(&dst.At(kX, kY + row), src.Address(kSource.left, kSource.top + row), kCount, opacity...);
}

// The four kernels of one method, by opacity and destination alpha. A null member means that there
// is no kernel to call.
struct Entries {
    BlendKernel PixelKernelTable::*plain;
    BlendKernel PixelKernelTable::*da;
    BlendOpaKernel PixelKernelTable::*opa;
    BlendOpaKernel PixelKernelTable::*daOpa;
};

#define ROW4(a, b, c, d) {&PixelKernelTable::a, &PixelKernelTable::b, &PixelKernelTable::c, &PixelKernelTable::d}
// Pastes the suffixes onto the layer name, which works only for methods that have all four forms.
#define LAYER(name) ROW4(name##Line, name##DaLine, name##OpaLine, name##DaOpaLine)

// The index is the method number, so the order of the rows matters. Methods whose kernel doesn't
// depend on the destination alpha repeat it in both places. Method 0 has no plain kernel and
// method 13 none at all; the test handles both before it would use a null member.
const Entries kEntries[32] = {
    {nullptr, &PixelKernelTable::CopyDaLine, &PixelKernelTable::CopyOpaLine, &PixelKernelTable::CopyDaOpaLine},
    ROW4(OpaqueOverLine, OpaqueOverLine, OpaqueOverOpaLine, OpaqueOverOpaLine),
    ROW4(AlphaLine, AlphaDaLine, AlphaOpaLine, AlphaDaOpaLine),
    ROW4(AlphaOverLine, AlphaOverLine, AlphaOverOpaLine, AlphaOverOpaLine),
    ROW4(AddLine, AddDaLine, AddOpaLine, AddDaOpaLine),
    ROW4(SubtractLine, SubtractDaLine, SubtractOpaLine, SubtractDaOpaLine),
    ROW4(MultiplyLine, MultiplyDaLine, MultiplyOpaLine, MultiplyDaOpaLine),
    ROW4(DodgeLine, DodgeDaLine, DodgeOpaLine, DodgeDaOpaLine),
    ROW4(DarkenLine, DarkenDaLine, DarkenOpaLine, DarkenDaOpaLine),
    ROW4(LightenLine, LightenDaLine, LightenOpaLine, LightenDaOpaLine),
    ROW4(ScreenLine, ScreenDaLine, ScreenOpaLine, ScreenDaOpaLine),
    ROW4(PremulAlphaLine, PremulAlphaDaLine, PremulAlphaOpaLine, PremulAlphaDaOpaLine),
    ROW4(PremulAlphaOverLine, PremulAlphaOverLine, PremulAlphaOverOpaLine, PremulAlphaOverOpaLine),
    {},
    ROW4(AlphaPremulOverLine, AlphaPremulOverLine, AlphaPremulOverOpaLine, AlphaPremulOverOpaLine),
    ROW4(OpaqueOverLine, OpaqueOverLine, OpaquePremulOverOpaLine, OpaquePremulOverOpaLine),
    LAYER(LayerNormal),
    LAYER(LayerAdd),
    LAYER(LayerLinearBurn),
    LAYER(LayerMultiply),
    LAYER(LayerScreen),
    LAYER(LayerOverlay),
    LAYER(LayerHardLight),
    LAYER(LayerSoftLight),
    LAYER(LayerColorDodge),
    LAYER(LayerColorDodgePremul),
    LAYER(LayerColorBurn),
    LAYER(LayerLighten),
    LAYER(LayerDarken),
    LAYER(LayerDifference),
    LAYER(LayerDifferencePremul),
    LAYER(LayerExclusion),
};

#undef LAYER
#undef ROW4

TEST(BlitEndToEnd, EveryMethodDrawsWhatItsKernelDraws) {
    for (const Word& w : Words()) {
        // Has to be in place before both the driver call and the drawing by hand, which read the
        // same table.
        ScopedPixelKernels kernels(w.word);
        for (int method = 0; method < 32; ++method)
            for (int opacity : {255, 100})
                for (bool alpha : {false, true}) {
                    SCOPED_TRACE(std::string(w.name) + ", method " + std::to_string(method) + ", opacity " +
                                 std::to_string(opacity) + (alpha ? ", destination alpha" : ""));
                    TestPicture src(11, 9), dst(10, 8), expected(10, 8);
                    FillRandom(src, 1000 + method);
                    FillRandom(dst, 2000 + method);
                    // Uses the seed of dst, so any difference at the end comes from drawing.
                    FillRandom(expected, 2000 + method);
                    const PixelView source = src.View();
                    // Success is expected from method 13 as well, although it leaves the
                    // destination alone.
                    EXPECT_TRUE(RectBltDriver(dst.View(), kX, kY, &source, kSource, method, opacity, alpha));

                    const Entries& e = kEntries[method];
                    // Here the whole pixel is copied, alpha included. The table row has a null
                    // plain entry, so this case must be caught before the general one.
                    if (opacity == 255 && method == 0 && !alpha) {
                        for (int row = 0; row < kRows; ++row)
                            for (int i = 0; i < kCount; ++i)
                                expected.At(kX + i, kY + row) = src.At(kSource.left + i, kSource.top + row);
                    } else if (method == 13) {
                        // nothing drawn
                    } else if (opacity == 255) {
                        DrawByHand(expected, src, g_pixelKernels.*(alpha ? e.da : e.plain));
                    } else {
                        // The Da forms are chosen by the destination alpha flag alone; the opacity
                        // only decides between the plain and the opacity pair.
                        DrawByHand(expected, src, g_pixelKernels.*(alpha ? e.daOpa : e.opa), opacity);
                    }
                    // The whole pictures are compared, so a pixel written outside the clipped
                    // rectangle fails too.
                    ASSERT_EQ(dst.Pixels(), expected.Pixels());
                }
    }
}

// The picture blit's overlay mode: method 21 at equal sizes, cut to the
// clip, blended by the overlay kernels chosen by opacity and destination
// alpha; at another size nothing.
TEST(BlitEndToEnd, TheLivePathBlendsByOverlay) {
    for (const Word& w : Words()) {
        ScopedPixelKernels kernels(w.word);
        for (int opacity : {255, 128})
            for (bool alpha : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + ", opacity " + std::to_string(opacity) +
                             (alpha ? ", destination alpha" : ""));
                TestPicture src(12, 10), dst(20, 16), expected(20, 16);
                FillRandom(src, 31);
                FillRandom(dst, 32);
                FillRandom(expected, 32);
                // The target {3, 2, 15, 12} loses 2 columns on the left and 3 rows at the bottom
                // to this clip, leaving 10 by 7 pixels.
                const PixelRect clip{5, 0, 20, 9};
                EXPECT_TRUE(StretchBltDriver(dst.View(), clip, {3, 2, 15, 12}, src.View(), {0, 0, 12, 10},
                                             kBlendLayerOverlay, opacity, alpha, FilterNearest));
                // Columns 5..14 and rows 2..8 of the destination, from source
                // columns 2..11 and rows 0..6.
                for (int row = 0; row < 7; ++row) {
                    // Row 0 of the source falls on row 2 of the destination, and column 2 on
                    // column 5, because 5 - 3 = 2 columns were cut off.
                    std::uint32_t* out = &expected.At(5, 2 + row);
                    const std::uint32_t* in = src.Address(2, row);
                    if (opacity == 255)
                        (alpha ? g_pixelKernels.LayerOverlayDaLine : g_pixelKernels.LayerOverlayLine)(out, in, 10);
                    else
                        (alpha ? g_pixelKernels.LayerOverlayDaOpaLine : g_pixelKernels.LayerOverlayOpaLine)(out, in, 10,
                                                                                                          opacity);
                }
                EXPECT_EQ(dst.Pixels(), expected.Pixels());
                EXPECT_NE(dst.Pixels(), TestPicture(20, 16).Pixels());

                const std::vector<std::uint32_t> before = dst.Pixels();
                // The target is now 13 wide for a source of 12. The call still succeeds, but the
                // picture has to stay as it was.
                EXPECT_TRUE(StretchBltDriver(dst.View(), clip, {3, 2, 16, 12}, src.View(), {0, 0, 12, 10},
                                             kBlendLayerOverlay, opacity, alpha, FilterNearest));
                EXPECT_EQ(dst.Pixels(), before);
            }
    }
}

// The steps build on each other's pixels, so their order matters: the alpha fill, for instance,
// starts from the colour that the fade left.
TEST(BlitEndToEnd, FillsChangeWhatTheySay) {
    for (const Word& w : Words()) {
        ScopedPixelKernels kernels(w.word);
        SCOPED_TRACE(w.name);
        TestPicture picture(300, 100);
        picture.FillWith(0x80102030);
        const PixelView view = picture.View();
        // The top byte of the colour argument is ignored: the pixels keep their alpha of 0x80 and
        // take only the colour.
        EXPECT_TRUE(view.FillColor(0, 0, 300, 100, 0xFFAABBCC, 255));
        EXPECT_EQ(picture.At(299, 99), 0x80AABBCCu);
        // 400 is beyond the byte range and acts as full opacity. The colour replaces the old one
        // and the alpha rises to 0xFF, although the argument's own top byte is 0.
        EXPECT_TRUE(view.FillOver(10, 10, 20, 20, 0x00123456, 400, 0));
        EXPECT_EQ(picture.At(15, 15), 0xFF123456u);
        EXPECT_EQ(picture.At(9, 15), 0x80AABBCCu);
        // A full fade takes the alpha to 0 and leaves the colour bytes in place.
        EXPECT_TRUE(view.FadeAlpha(0, 0, 5, 5, 255));
        EXPECT_EQ(picture.At(4, 4), 0x00AABBCCu);
        // An alpha argument above 255 has to come out as 0xFF and must not spill into other bits.
        EXPECT_TRUE(view.FillAlpha(0, 0, 5, 5, 0x1FF));
        EXPECT_EQ(picture.At(4, 4), 0xFFAABBCCu);
        EXPECT_TRUE(view.Fill(0, 0, 300, 100, 0x01020304));  // 30000 pixels: the large fill
        EXPECT_EQ(picture.Pixels(), std::vector<std::uint32_t>(300 * 100, 0x01020304));
        EXPECT_TRUE(view.FadeAlpha(0, 0, 1, 1, 128));
        // A half-strength colour fill right beside the faded pixel; only its alpha is checked,
        // which stays at the 1 from the large fill.
        EXPECT_TRUE(view.FillColor(1, 0, 2, 1, 0xFFFFFF, 128));
        EXPECT_EQ(picture.At(0, 0), 0x00020304u);  // floor(1 * 127 / 256)
        EXPECT_EQ(picture.At(1, 0) >> 24, 1u);     // alpha kept
    }
}

// The colour and alpha copies move a picture down and up a row within
// itself through two views without smearing.
TEST(BlitEndToEnd, ChannelCopiesWithinOnePicture) {
    for (const Word& w : Words()) {
        ScopedPixelKernels kernels(w.word);
        for (int mode : {kCopyColour, kCopyAlpha})
            for (int dy : {1, -1}) {
                SCOPED_TRACE(std::string(w.name) + ", mode " + std::to_string(mode) + ", dy " + std::to_string(dy));
                // Both views taken below refer to this one picture, so writing the destination
                // also changes the source.
                TestPicture picture(6, 6);
                FillRandom(picture, 7);
                // The expected values need the pixels as they were, since the copy overwrites one
                // of its own source rows.
                const std::vector<std::uint32_t> before = picture.Pixels();
                const PixelView source = picture.View();
                // Rows 2 and 3 go to rows 3 and 4, or to 1 and 2, so one row is both source and
                // destination. Moving down, row 3 must be read before row 2 is written over it;
                // moving up, the order is the reverse.
                EXPECT_TRUE(RectCopyDriver(picture.View(), 0, 2 + dy, &source, {0, 2, 6, 4}, mode));
                // The bytes that the mode moves; the others must remain those of the destination.
                const std::uint32_t taken = mode == kCopyColour ? 0x00FFFFFFu : 0xFF000000u;
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 6; ++x) {
                        // The snapshot is stored row by row, 6 pixels to a row, and is indexed by
                        // the destination row here and by the source row below.
                        const std::uint32_t old = before[static_cast<std::size_t>(2 + dy + y) * 6 + x];
                        const std::uint32_t moved = before[static_cast<std::size_t>(2 + y) * 6 + x];
                        EXPECT_EQ(picture.At(x, 2 + dy + y), (old & ~taken) | (moved & taken)) << x << ", " << y;
                    }
            }
    }
}

}  // namespace blit_end_to_end_test
