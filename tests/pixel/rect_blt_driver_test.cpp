// The unscaled blit drivers: which kernel each method, opacity and
// destination kind reaches, once per row with the clipped rows; the clipping
// against both pictures; the copy driver's row order when the areas overlap.
#include "pixel/rect_blt_driver.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/pixel/spy_kernels.h"
#include "tests/pixel/test_picture.h"

namespace {

// The kernels one method is expected to reach, by opacity and kind of destination. An empty name
// stands for a blit that calls no kernel.
struct MethodKernelNames {
    int method;
    std::string plain, da, opa, daOpa;  // 255 / 255 onto alpha / below 255 / below 255 onto alpha
};

// Method 13 has no row because it draws nothing, which has a test of its own. Where a row repeats
// a name, the method uses one kernel for both kinds of destination. Method 15 shares its
// full-opacity kernel with method 1 and differs from it only below 255.
std::vector<MethodKernelNames> ExpectedKernels() {
    std::vector<MethodKernelNames> rows = {
        {0, "", "CopyDaLine", "CopyOpaLine", "CopyDaOpaLine"},
        {1, "OpaqueOverLine", "OpaqueOverLine", "OpaqueOverOpaLine", "OpaqueOverOpaLine"},
        {2, "AlphaLine", "AlphaDaLine", "AlphaOpaLine", "AlphaDaOpaLine"},
        {3, "AlphaOverLine", "AlphaOverLine", "AlphaOverOpaLine", "AlphaOverOpaLine"},
        {4, "AddLine", "AddDaLine", "AddOpaLine", "AddDaOpaLine"},
        {5, "SubtractLine", "SubtractDaLine", "SubtractOpaLine", "SubtractDaOpaLine"},
        {6, "MultiplyLine", "MultiplyDaLine", "MultiplyOpaLine", "MultiplyDaOpaLine"},
        {7, "DodgeLine", "DodgeDaLine", "DodgeOpaLine", "DodgeDaOpaLine"},
        {8, "DarkenLine", "DarkenDaLine", "DarkenOpaLine", "DarkenDaOpaLine"},
        {9, "LightenLine", "LightenDaLine", "LightenOpaLine", "LightenDaOpaLine"},
        {10, "ScreenLine", "ScreenDaLine", "ScreenOpaLine", "ScreenDaOpaLine"},
        {11, "PremulAlphaLine", "PremulAlphaDaLine", "PremulAlphaOpaLine", "PremulAlphaDaOpaLine"},
        {12, "PremulAlphaOverLine", "PremulAlphaOverLine", "PremulAlphaOverOpaLine", "PremulAlphaOverOpaLine"},
        {14, "AlphaPremulOverLine", "AlphaPremulOverLine", "AlphaPremulOverOpaLine", "AlphaPremulOverOpaLine"},
        {15, "OpaqueOverLine", "OpaqueOverLine", "OpaquePremulOverOpaLine", "OpaquePremulOverOpaLine"},
    };
    // The position in this list is the method number less 16, so LayerOverlay at index 5 is method
    // 21. Inserting or reordering a name would shift the methods after it.
    const char* layerModes[] = {"LayerNormal",       "LayerAdd",         "LayerLinearBurn",
                                "LayerMultiply",     "LayerScreen",      "LayerOverlay",
                                "LayerHardLight",    "LayerSoftLight",   "LayerColorDodge",
                                "LayerColorDodgePremul", "LayerColorBurn", "LayerLighten",
                                "LayerDarken",       "LayerDifference",  "LayerDifferencePremul",
                                "LayerExclusion"};
    for (int i = 0; i < 16; ++i) {
        const std::string name = layerModes[i];
        rows.push_back({16 + i, name + "Line", name + "DaLine", name + "OpaLine", name + "DaOpaLine"});
    }
    return rows;
}

// The source is smaller than the destination, so a blit can run out of either picture. The pixels
// start as tags made from their coordinates, which lets a test tell where a pixel came from.
class RectBltDriverTest : public ::testing::Test {
protected:
    ScopedKernelTable m_spies{spy::SpyTable()};
    TestPicture m_dst{10, 8, 12};
    TestPicture m_src{6, 5};
};

// Every method in its four variants: the Part's kernel, once per clipped
// row, top row first, with the clipped width and the opacity as given.
TEST_F(RectBltDriverTest, EachMethodRunsItsKernelOncePerRow) {
    struct Variant {
        int opacity;
        bool dstAlpha;
    };
    // The order must match that of the names in expected below, since one index picks from both.
    const Variant variants[] = {{255, false}, {255, true}, {128, false}, {128, true}};
    const PixelView src = m_src.View();
    for (const MethodKernelNames& names : ExpectedKernels()) {
        const std::string expected[] = {names.plain, names.da, names.opa, names.daOpa};
        for (int v = 0; v < 4; ++v) {
            if (expected[v].empty()) continue;  // the whole-pixel copy, below
            SCOPED_TRACE("method " + std::to_string(names.method) + ", " + expected[v]);
            spy::Calls().clear();
            // The right and bottom edges of the source rectangle are exclusive, so {1, 1, 5, 4} is
            // 4 pixels wide and 3 rows high. It lies inside both pictures, and nothing is clipped.
            EXPECT_TRUE(RectBltDriver(m_dst.View(), 2, 1, &src, {1, 1, 5, 4}, names.method, variants[v].opacity,
                                      variants[v].dstAlpha));
            ASSERT_EQ(spy::Calls().size(), 3u);
            for (int row = 0; row < 3; ++row) {
                const spy::Call& call = spy::Calls()[row];
                EXPECT_EQ(call.kernel, expected[v]);
                EXPECT_EQ(call.dst, m_dst.Address(2, 1 + row));
                EXPECT_EQ(call.src, m_src.Address(1, 1 + row));
                EXPECT_EQ(call.count, 4);
                // The full-opacity kernels take no opacity and the spy records -1 for them; the
                // others must get 128 as it was passed in.
                EXPECT_EQ(call.opacity, variants[v].opacity == 255 ? -1 : 128);
            }
        }
    }
}

TEST_F(RectBltDriverTest, OpacityZeroOrBelowDrawsNothing) {
    const PixelView src = m_src.View();
    const std::vector<std::uint32_t> before = m_dst.Pixels();
    // The list mixes drawing methods with 13, 32 and -1, which draw nothing. At a positive opacity
    // those three return true, so false here shows that the opacity is checked before the method.
    for (int method : {0, 2, 13, 21, 32, -1})
        for (int opacity : {0, -5}) {
            EXPECT_FALSE(RectBltDriver(m_dst.View(), 0, 0, &src, {0, 0, 6, 5}, method, opacity, 0));
            EXPECT_FALSE(RectBltDriver(m_dst.View(), 0, 0, &src, {0, 0, 6, 5}, method, opacity, 1));
        }
    EXPECT_TRUE(spy::Calls().empty());
    EXPECT_EQ(m_dst.Pixels(), before);
}

// Above 255 the kernels would read past their tables: it counts as 255.
TEST_F(RectBltDriverTest, OpacityAbove255CountsAs255) {
    // Two different values above 255 and both kinds of destination: the full-opacity kernels must
    // be chosen, not the ones that take an opacity.
    const PixelView src = m_src.View();
    EXPECT_TRUE(RectBltDriver(m_dst.View(), 0, 0, &src, {0, 0, 2, 1}, 6, 300, 0));
    EXPECT_TRUE(RectBltDriver(m_dst.View(), 0, 0, &src, {0, 0, 2, 1}, 6, 1000, 1));
    EXPECT_EQ(spy::KernelsCalled(), (std::vector<std::string>{"MultiplyLine", "MultiplyDaLine"}));
    EXPECT_EQ(spy::Calls()[0].opacity, -1);
}

TEST_F(RectBltDriverTest, CopyAtFullOpacityOntoNoAlphaMovesWholePixels) {
    const PixelView src = m_src.View();
    // Source pixel (1, 0) lands on (3, 2), so a copied pixel carries the tag of (x - 2, y - 2).
    // The shift matters: both pictures use the same tags, and an unshifted copy would look like no
    // copy.
    EXPECT_TRUE(RectBltDriver(m_dst.View(), 3, 2, &src, {1, 0, 4, 2}, 0, 255, 0));
    // This path doesn't go through the kernel table, so the pixels themselves have to be compared,
    // including those around the rectangle that must stay as they were.
    EXPECT_TRUE(spy::Calls().empty());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;
            EXPECT_EQ(m_dst.At(x, y), inside ? TestPicture::Tag(x - 2, y - 2) : TestPicture::Tag(x, y));
        }
}

TEST_F(RectBltDriverTest, MethodsThatDrawNothingStillAnswerTrue) {
    const PixelView src = m_src.View();
    // The extremes are there because a method number used as an index or offset without a range
    // check would reach far outside a table. At both opacities an unknown method counts as a
    // successful blit that changes nothing.
    for (int method : {13, 32, -1, INT_MAX, INT_MIN}) {
        EXPECT_TRUE(RectBltDriver(m_dst.View(), 0, 0, &src, {0, 0, 3, 3}, method, 255, 0));
        EXPECT_TRUE(RectBltDriver(m_dst.View(), 0, 0, &src, {0, 0, 3, 3}, method, 100, 1));
        // Clipped to nothing: false before the method is looked at.
        EXPECT_FALSE(RectBltDriver(m_dst.View(), 20, 0, &src, {0, 0, 3, 3}, method, 255, 0));
    }
    EXPECT_TRUE(spy::Calls().empty());
}

struct ClipCase {
    const char* name;
    // The destination point belongs to the top left corner of the rectangle as given, before
    // clipping.
    int x, y;
    PixelRect rect;
    bool drawn;
    // What the first kernel call should get after clipping: its destination and source pixel, the
    // width, and then the number of rows.
    int dstX = 0, dstY = 0, srcX = 0, srcY = 0, count = 0, rows = 0;
};

// The destination is 10 x 8, the source 6 x 5.
const ClipCase kClipCases[] = {
    {"inside", 2, 1, {1, 1, 5, 4}, true, 2, 1, 1, 1, 4, 3},
    {"source left of its picture moves the destination right", 2, 1, {-3, 0, 4, 2}, true, 5, 1, 0, 0, 4, 2},
    {"source above its picture moves the destination down", 0, 0, {0, -2, 2, 3}, true, 0, 2, 0, 0, 2, 3},
    {"source past the source picture", 0, 0, {2, 3, 100, 100}, true, 0, 0, 2, 3, 4, 2},
    {"destination left of and above the picture", -2, -3, {0, 0, 6, 5}, true, 0, 0, 2, 3, 4, 2},
    {"destination past the picture", 7, 6, {0, 0, 6, 5}, true, 7, 6, 0, 0, 3, 2},
    {"reaching past all four sides", -6, -6, {-5, -5, 50, 50}, true, 0, 0, 1, 1, 5, 4},
    {"wholly right of the destination", 10, 0, {0, 0, 6, 5}, false},
    {"wholly below the destination", 0, 8, {0, 0, 6, 5}, false},
    {"empty source rectangle", 0, 0, {3, 0, 3, 5}, false},
    {"inverted source rectangle", 0, 0, {4, 4, 1, 1}, false},
    {"source wholly outside its picture", 0, 0, {6, 0, 9, 5}, false},
    {"32-bit extremes would wrap", INT_MAX, INT_MAX, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false},
    {"destination at INT_MIN", INT_MIN, INT_MIN, {0, 0, 6, 5}, false},
    {"source left at INT_MIN", 0, 0, {INT_MIN, 0, 2, 2}, false},
    {"source from INT_MIN, column 0 at x 2", INT_MIN + 2, 0, {INT_MIN, 0, INT_MAX, 2}, true, 2, 0, 0, 0, 6, 2},
};

// Cutting one side of the source has to move the destination by the same amount. With the left
// edge at -3 and x = 2, three columns are lost, so source column 0 lands at 5 and 4 columns
// remain. When both pictures cut, the larger loss counts: from -5 to x = -6, column 0 would land
// at -1, so the blit starts with column 1 at x = 0. The case from INT_MIN at INT_MIN + 2 is the
// one that must still draw: the offset is just 2, but reaching it passes through distances that
// don't fit in 32 bits.
TEST_F(RectBltDriverTest, ClipsToBothPicturesIn64Bits) {
    const PixelView src = m_src.View();
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(c.name);
        spy::Calls().clear();
        // Method 2 at full opacity makes one kernel call per row, so the number of calls is the
        // number of clipped rows.
        EXPECT_EQ(RectBltDriver(m_dst.View(), c.x, c.y, &src, c.rect, 2, 255, 0), c.drawn);
        if (!c.drawn) {
            EXPECT_TRUE(spy::Calls().empty());
            continue;
        }
        ASSERT_EQ(static_cast<int>(spy::Calls().size()), c.rows);
        EXPECT_EQ(spy::Calls()[0].dst, m_dst.Address(c.dstX, c.dstY));
        EXPECT_EQ(spy::Calls()[0].src, m_src.Address(c.srcX, c.srcY));
        EXPECT_EQ(spy::Calls()[0].count, c.count);
    }
}

TEST_F(RectBltDriverTest, CopyDriverModes) {
    const PixelView src = m_src.View();
    // kCopyColour reaches the same kernel as method 0 onto a destination with alpha, and
    // kCopyAlpha has its own.
    EXPECT_TRUE(RectCopyDriver(m_dst.View(), 0, 0, &src, {0, 0, 2, 2}, kCopyColour));
    EXPECT_TRUE(RectCopyDriver(m_dst.View(), 0, 0, &src, {0, 0, 2, 2}, kCopyAlpha));
    EXPECT_EQ(spy::KernelsCalled(),
              (std::vector<std::string>{"CopyDaLine", "CopyDaLine", "CopyAlphaLine", "CopyAlphaLine"}));
    spy::Calls().clear();
    const std::vector<std::uint32_t> before = m_dst.Pixels();
    // Values that are no copy mode return true and draw nothing, as unknown methods do in the blit
    // driver.
    for (int mode : {0, 4, -1}) EXPECT_TRUE(RectCopyDriver(m_dst.View(), 0, 0, &src, {0, 0, 2, 2}, mode));
    // An empty rectangle gives false even with a mode that does nothing, so the clipping is
    // decided before the mode.
    EXPECT_FALSE(RectCopyDriver(m_dst.View(), 0, 0, &src, {2, 0, 2, 2}, 0));
    EXPECT_TRUE(spy::Calls().empty());
    EXPECT_EQ(m_dst.Pixels(), before);
}

// A picture moved within itself through two views made apart, one row down
// and one row up (and sideways): every pixel lands where it belongs.
TEST_F(RectBltDriverTest, CopyWithinOnePictureThroughTwoViewsDoesNotSmear) {
    struct Move {
        int dx, dy;
    };
    // The 3 x 3 block overlaps its target in all six moves. The vertical ones need the right row
    // order; in the sideways ones a row overlaps itself, which row order can't help, so the copy
    // within a row must cope with overlap too.
    for (const Move move : {Move{0, 1}, Move{0, -1}, Move{1, 1}, Move{-1, -1}, Move{2, 0}, Move{-2, 0}}) {
        SCOPED_TRACE(std::to_string(move.dx) + ", " + std::to_string(move.dy));
        TestPicture picture(7, 6, 8);
        // The second view is a separate object on the same pixels, so the driver can detect the
        // overlap only from the pixel memory, not by comparing views.
        const PixelView source = picture.View();
        EXPECT_TRUE(RectCopyDriver(picture.View(), 2 + move.dx, 2 + move.dy, &source, {2, 2, 5, 5}, kCopyPixels));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(picture.At(2 + move.dx + x, 2 + move.dy + y), TestPicture::Tag(2 + x, 2 + y));
    }
}

// Overlapping rows run last to first when the destination lies after the
// source in memory, for the kernel modes too.
TEST_F(RectBltDriverTest, CopyRowOrderFollowsTheMemory) {
    TestPicture picture(7, 6);
    const PixelView source = picture.View();
    // Rows 0..2 go to rows 1..3. Top first, row 0 would overwrite row 1 before it had been read,
    // so the first call must write row 3.
    EXPECT_TRUE(RectCopyDriver(picture.View(), 0, 1, &source, {0, 0, 7, 3}, kCopyColour));
    ASSERT_EQ(spy::Calls().size(), 3u);
    EXPECT_EQ(spy::Calls()[0].dst, picture.Address(0, 3));
    EXPECT_EQ(spy::Calls()[2].dst, picture.Address(0, 1));
    spy::Calls().clear();
    // The opposite direction: rows 1..3 move up to 0..2, and top first is the order that reads
    // each row before it is overwritten.
    EXPECT_TRUE(RectCopyDriver(picture.View(), 0, 0, &source, {0, 1, 7, 4}, kCopyAlpha));
    ASSERT_EQ(spy::Calls().size(), 3u);
    EXPECT_EQ(spy::Calls()[0].dst, picture.Address(0, 0));
    // Separate pictures: top row first.
    spy::Calls().clear();
    // The rectangle and target are those of the downward move above, but the pictures are
    // separate, so the offset alone must not reverse the rows.
    EXPECT_TRUE(RectCopyDriver(m_dst.View(), 0, 1, &source, {0, 0, 7, 3}, kCopyColour));
    EXPECT_EQ(spy::Calls()[0].dst, m_dst.Address(0, 1));
}

}  // namespace
