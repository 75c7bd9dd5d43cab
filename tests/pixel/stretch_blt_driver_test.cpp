// The scaled blit driver: the stepper and kernel each request reaches, the
// 16.16 walk forward and mirrored with its clipping, the bilinear edges and
// centring, the hand-over of equal sizes, and the requests it refuses.
#include "pixel/stretch_blt_driver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/rect_blt_driver.h"
#include "pixel/scaled_kernels.h"
#include "pixel/simd_selection.h"
#include "pixel/stretch_rows.h"
#include "platform/system/cpu.h"
#include "pixel/pixel_helpers.h"
#include "tests/pixel/spy_kernels.h"
#include "tests/pixel/test_picture.h"

namespace {

constexpr PixelRect kNoClip{INT_MIN, INT_MIN, INT_MAX, INT_MAX};

bool Stretch(TestPicture& dst, const PixelRect& clip, const PixelRect& dstRect, TestPicture& src,
             const PixelRect& srcRect, int method, int opacity, bool dstAlpha, std::uint32_t filter) {
    return StretchBltDriver(dst.View(), clip, dstRect, src.View(), srcRect, method, opacity, dstAlpha, filter);
}

// The row of pixels of a one-row picture.
std::vector<std::uint32_t> Row(TestPicture& picture, int y = 0) {
    std::vector<std::uint32_t> row;
    for (int x = 0; x < picture.Width(); ++x) row.push_back(picture.At(x, y));
    return row;
}

class StretchSpyTest : public ::testing::Test {
protected:
    ScopedKernelTable m_spies{spy::SpyTable()};
    TestPicture m_dst{16, 12};
    TestPicture m_src{8, 6};
};

struct Selection {
    int method;
    int opacity;
    bool dstAlpha;
    std::uint32_t filter;
    const char* kernel;
};

// The driver's table, enlarging 4 x 3 source pixels to 8 x 6.
const Selection kSelections[] = {
    {0, 255, false, 0, "CopyStretchLine"},
    {0, 255, false, 1, "CopyBilinearLine"},
    {0, 255, false, 7, "CopyBilinearLine"},
    {0, 255, true, 1, "CopyStretchDaLine"},
    {0, 128, false, 0, "CopyStretchOpaLine"},
    {0, 128, false, 15, "CopyBilinearOpaLine"},
    {0, 128, true, 1, "CopyStretchDaOpaLine"},
    {1, 255, true, 1, "OpaqueOverStretchLine"},
    {1, 128, false, 0, "OpaqueOverStretchOpaLine"},
    {2, 255, false, 1, "AlphaStretchLine"},
    {2, 255, true, 0, "AlphaStretchDaLine"},
    {2, 128, false, 1, "AlphaStretchOpaLine"},
    {2, 128, true, 0, "AlphaStretchDaOpaLine"},
    {3, 255, false, 1, "AlphaOverStretchLine"},
    {3, 128, true, 0, "AlphaOverStretchOpaLine"},
    {11, 255, false, 0, "PremulAlphaStretchLine"},
    {11, 255, false, 1, "PremulAlphaBilinearLine"},
    {11, 255, true, 1, "PremulAlphaStretchDaLine"},
    {11, 128, false, 0, "PremulAlphaStretchOpaLine"},
    {11, 128, false, 2, "PremulAlphaBilinearOpaLine"},
    {11, 128, true, 1, "PremulAlphaStretchDaOpaLine"},
    {12, 255, true, 1, "PremulAlphaOverStretchLine"},
    {12, 128, false, 1, "PremulAlphaOverStretchOpaLine"},
    {14, 255, false, 1, "AlphaPremulOverStretchLine"},
    {14, 128, true, 0, "AlphaPremulOverStretchOpaLine"},
    {15, 255, true, 0, "OpaqueOverStretchLine"},
    {15, 128, false, 1, "OpaquePremulOverStretchOpaLine"},
    {0, 300, false, 0, "CopyStretchLine"},  // above 255 counts as 255
    {0, 255, false, 16, "CopyStretchLine"},  // the whole-source bit alone is no filter mode
};

TEST_F(StretchSpyTest, PicksTheKernelOfItsTable) {
    for (const Selection& s : kSelections) {
        SCOPED_TRACE(s.kernel);
        spy::Calls().clear();
        EXPECT_TRUE(Stretch(m_dst, kNoClip, {2, 2, 10, 8}, m_src, {1, 1, 5, 4}, s.method, s.opacity, s.dstAlpha,
                            s.filter));
        ASSERT_FALSE(spy::Calls().empty());
        // The premultiplied bilinear blit makes its rows' samples with the
        // bilinear copy.
        const bool premultiplied = std::string(s.kernel) == "PremulAlphaBilinearLine";
        for (const spy::Call& call : spy::Calls()) {
            if (!premultiplied || std::string(call.kernel) != "CopyBilinearLine") {
                EXPECT_EQ(call.kernel, s.kernel);
            }
        }
        const bool bilinear = std::string(s.kernel).find("Bilinear") != std::string::npos;
        if (!bilinear) {
            // One call per destination row, the whole clipped width.
            ASSERT_EQ(spy::Calls().size(), 6u);
            EXPECT_EQ(spy::Calls()[0].dst, m_dst.Address(2, 2));
            EXPECT_EQ(spy::Calls()[0].count, 8);
            EXPECT_EQ(spy::Calls()[0].x, 65536);
            EXPECT_EQ(spy::Calls()[0].step, 32768);
            EXPECT_EQ(spy::Calls()[1].src, m_src.Address(0, 1));
            EXPECT_EQ(spy::Calls()[2].src, m_src.Address(0, 2));
        }
        const bool opaque = s.opacity >= 255;
        EXPECT_EQ(spy::Calls()[0].opacity, opaque ? -1 : s.opacity);
    }
}

TEST_F(StretchSpyTest, MethodsWithoutScaledKernelsDrawNothing) {
    const std::vector<std::uint32_t> before = m_dst.Pixels();
    for (int method : {4, 5, 6, 7, 8, 9, 10, 13, 16, 21, 31, 32, -1})
        for (int opacity : {255, 100})
            for (bool alpha : {false, true})
                EXPECT_TRUE(Stretch(m_dst, kNoClip, {0, 0, 8, 8}, m_src, {0, 0, 4, 4}, method, opacity, alpha, 1))
                    << method;
    EXPECT_TRUE(spy::Calls().empty());
    EXPECT_EQ(m_dst.Pixels(), before);
}

struct Refusal {
    const char* name;
    PixelRect clip, dstRect, srcRect;
    int opacity;
};

// Nothing is read or drawn, and the answer is false.
const Refusal kRefusals[] = {
    {"zero destination width", kNoClip, {3, 0, 3, 5}, {0, 0, 4, 4}, 255},
    {"zero source height", kNoClip, {0, 0, 5, 5}, {0, 2, 4, 2}, 255},
    {"opacity 0", kNoClip, {0, 0, 8, 8}, {0, 0, 4, 4}, 0},
    {"opacity below 0", kNoClip, {0, 0, 8, 8}, {0, 0, 4, 4}, -7},
    {"clip misses the destination rectangle", {10, 0, 16, 12}, {0, 0, 8, 8}, {0, 0, 4, 4}, 255},
    {"clip outside the picture", {16, 0, 30, 12}, {0, 0, 30, 8}, {0, 0, 4, 4}, 255},
    {"destination rectangle above the picture", kNoClip, {0, -20, 8, -4}, {0, 0, 4, 4}, 255},
    {"source extent of 32768", kNoClip, {0, 0, 8, 8}, {0, 0, 32768, 4}, 255},
    {"destination extent of 32768", kNoClip, {0, 0, 32768, 8}, {0, 0, 4, 4}, 255},
    {"mirrored extent of 32768", kNoClip, {0, 0, 8, 8}, {4, 32768, 0, 0}, 255},
    {"source left of its picture", kNoClip, {0, 0, 8, 8}, {-1, 0, 3, 4}, 255},
    {"source past its picture", kNoClip, {0, 0, 8, 8}, {6, 0, 9, 4}, 255},
    {"mirrored source past its picture", kNoClip, {0, 0, 8, 8}, {0, 7, 4, 0}, 255},
    {"extreme destination", kNoClip, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 4, 4}, 255},
};

TEST_F(StretchSpyTest, RefusesWhatItCannotDraw) {
    for (const Refusal& r : kRefusals) {
        for (int method : {0, 11, 21}) {
            SCOPED_TRACE(std::string(r.name) + ", method " + std::to_string(method));
            spy::Calls().clear();
            EXPECT_FALSE(Stretch(m_dst, r.clip, r.dstRect, m_src, r.srcRect, method, r.opacity, false, 1));
            EXPECT_TRUE(spy::Calls().empty());
        }
    }
}

// Equal extents go to RectBltDriver with both rectangles cut to the clip;
// method 21 (the picture blit's overlay mode) reaches the overlay kernels.
TEST_F(StretchSpyTest, EqualSizesAreAnUnscaledBlit) {
    struct Variant {
        int opacity;
        bool alpha;
        const char* kernel;
    };
    for (const Variant v : {Variant{255, false, "LayerOverlayLine"}, Variant{255, true, "LayerOverlayDaLine"},
                            Variant{128, false, "LayerOverlayOpaLine"}, Variant{128, true, "LayerOverlayDaOpaLine"}}) {
        SCOPED_TRACE(v.kernel);
        spy::Calls().clear();
        EXPECT_TRUE(Stretch(m_dst, {3, 4, 6, 12}, {1, 2, 5, 5}, m_src, {2, 1, 6, 4}, 21, v.opacity, v.alpha, 0));
        // Clip left 3 cuts two columns, clip top 4 two rows, clip right 6
        // nothing: columns 3..4 and row 4 from source columns 4..5, row 3.
        ASSERT_EQ(spy::Calls().size(), 1u);
        EXPECT_EQ(spy::Calls()[0].kernel, v.kernel);
        EXPECT_EQ(spy::Calls()[0].dst, m_dst.Address(3, 4));
        EXPECT_EQ(spy::Calls()[0].src, m_src.Address(4, 3));
        EXPECT_EQ(spy::Calls()[0].count, 2);
    }
    spy::Calls().clear();
    // Both rectangles inverted alike count as equal: an empty source.
    EXPECT_FALSE(Stretch(m_dst, kNoClip, {5, 5, 1, 1}, m_src, {4, 4, 0, 0}, 2, 255, false, 0));
    EXPECT_TRUE(spy::Calls().empty());
}

TEST_F(StretchSpyTest, OneColumnSourceMakesEveryPixelAnEdge) {
    TestPicture src(1, 1);
    src.At(0, 0) = 0x80402010;
    TestPicture dst(5, 1);
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 5, 1}, src, {0, 0, 1, 1}, 0, 255, false, 1));
    EXPECT_TRUE(spy::Calls().empty());
    EXPECT_EQ(Row(dst), std::vector<std::uint32_t>(5, 0x80402010));
}

// Each bilinear row call with the rows the stepper named as the next row's
// when it was made.
struct RowsSeen {
    const std::uint32_t* upper;
    const std::uint32_t* lower;
    BilinearRowsAhead ahead;
};

std::vector<RowsSeen>& RowsSeenCalls() {
    static std::vector<RowsSeen> calls;
    return calls;
}

void RecordRows(std::uint32_t*, int, const std::uint32_t* upper, const std::uint32_t* lower, int, int, int) {
    RowsSeenCalls().push_back({upper, lower, g_bilinearRowsAhead});
}

TEST(StretchRowsAhead, EachRowNamesTheRowsTheNextRowReads) {
    PixelKernelTable table = spy::SpyTable();
    table.CopyBilinearLine = RecordRows;
    table.PremulAlphaBilinearLine = RecordRows;
    const ScopedKernelTable scoped(table);
    TestPicture src(12, 40);
    TestPicture dst(4, 12);
    // Where destination rows share source rows, each source row's lerps are
    // made alone (the row given as both rows) naming the source row walked
    // after it as both, and the vertical lerps of the kept rows name none.
    enum class Named { NextCall, RowAfter };
    struct Case {
        const char* name;
        int method;
        PixelRect dstRect, srcRect;
        Named named;
        int rowAfter = 0;  // source rows from a row to the one walked after it
    };
    const Case cases[] = {
        {"copy, reduced by 3.3", kBlendCopy, {0, 0, 4, 12}, {0, 0, 12, 40}, Named::NextCall},
        {"premultiplied, reduced by 3.3", kBlendPremulAlpha, {0, 0, 4, 12}, {0, 0, 12, 40}, Named::NextCall},
        {"copy, reduced by 3, on whole rows", kBlendCopy, {0, 0, 4, 12}, {0, 2, 12, 38}, Named::NextCall},
        {"copy, reduced by 3.3, mirrored", kBlendCopy, {0, 12, 4, 0}, {0, 0, 12, 40}, Named::NextCall},
        {"copy, reduced by 1.5", kBlendCopy, {0, 0, 4, 12}, {0, 0, 6, 18}, Named::RowAfter, 1},
        {"premultiplied, reduced by 1.5", kBlendPremulAlpha, {0, 0, 4, 12}, {0, 0, 6, 18}, Named::RowAfter, 1},
        {"copy, reduced by 1.5, mirrored", kBlendCopy, {0, 12, 4, 0}, {0, 0, 6, 18}, Named::RowAfter, -1},
    };
    const std::uint32_t* const srcBegin = src.Address(0, 0);
    const std::uint32_t* const srcEnd = src.Address(0, 39) + 12;
    const std::ptrdiff_t srcPitch = src.Address(0, 1) - srcBegin;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsSeenCalls().clear();
        EXPECT_TRUE(Stretch(dst, kNoClip, c.dstRect, src, c.srcRect, c.method, 255, false, 1));
        const std::vector<RowsSeen> calls = RowsSeenCalls();
        ASSERT_FALSE(calls.empty());
        if (c.named == Named::RowAfter) {
            int sourceRows = 0;
            for (const RowsSeen& call : calls) {
                if (call.upper >= srcBegin && call.upper < srcEnd) {
                    ++sourceRows;
                    EXPECT_EQ(call.lower, call.upper);
                    EXPECT_EQ(call.ahead.upper, call.upper + c.rowAfter * srcPitch);
                    EXPECT_EQ(call.ahead.lower, call.ahead.upper);
                } else {
                    EXPECT_EQ(call.ahead.upper, nullptr);
                    EXPECT_EQ(call.ahead.lower, nullptr);
                }
            }
            // 12 destination rows on 18 source rows: each read once.
            EXPECT_EQ(sourceRows, 18);
        } else {
            ASSERT_EQ(calls.size(), 12u);
            for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
                EXPECT_EQ(calls[i].ahead.upper, calls[i + 1].upper) << "row " << i;
                EXPECT_EQ(calls[i].ahead.lower, calls[i + 1].lower) << "row " << i;
            }
            EXPECT_EQ(calls.back().ahead.upper, nullptr);
        }
        // Nothing stays named once the blit is drawn.
        EXPECT_EQ(g_bilinearRowsAhead.upper, nullptr);
        EXPECT_EQ(g_bilinearRowsAhead.lower, nullptr);
    }
}

// The portable scaled kernels drawing.
class StretchDrawTest : public ::testing::Test {
protected:
    ScopedKernelTable m_portable{PortableKernelTable()};
};

TEST_F(StretchDrawTest, PointSamplingForwardAndMirrored) {
    TestPicture src(2, 2);
    TestPicture dst(4, 4);
    const std::uint32_t s00 = src.At(0, 0), s10 = src.At(1, 0), s01 = src.At(0, 1), s11 = src.At(1, 1);
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 1}, src, {0, 0, 2, 1}, 0, 255, false, 0));
    EXPECT_EQ(Row(dst), (std::vector<std::uint32_t>{s00, s00, s10, s10}));
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 1}, src, {2, 0, 0, 1}, 0, 255, false, 0));
    EXPECT_EQ(Row(dst), (std::vector<std::uint32_t>{s10, s10, s00, s00}));
    // Mirrored destination and mirrored source cancel out.
    EXPECT_TRUE(Stretch(dst, kNoClip, {4, 0, 0, 1}, src, {2, 0, 0, 1}, 0, 255, false, 0));
    EXPECT_EQ(Row(dst), (std::vector<std::uint32_t>{s00, s00, s10, s10}));
    // Rows mirrored: 1, 1, 0, 0.
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 1, 4}, src, {0, 2, 1, 0}, 0, 255, false, 0));
    EXPECT_EQ(dst.At(0, 0), s01);
    EXPECT_EQ(dst.At(0, 1), s01);
    EXPECT_EQ(dst.At(0, 2), s00);
    EXPECT_EQ(dst.At(0, 3), s00);
    (void)s11;
}

// A clip that cuts the destination rectangle leaves the visible pixels as
// the unclipped blit draws them, for every filter, forward and mirrored.
TEST_F(StretchDrawTest, ClippingKeepsThePixelsOfTheUnclippedBlit) {
    TestPicture src(7, 5);
    for (std::uint32_t filter : {0u, 1u})
        for (const PixelRect srcRect : {PixelRect{0, 0, 7, 5}, PixelRect{7, 5, 0, 0}, PixelRect{1, 1, 6, 4}})
            for (const PixelRect dstRect : {PixelRect{-3, -2, 16, 11}, PixelRect{15, 12, 2, 0}}) {
                TestPicture whole(20, 14), clipped(20, 14);
                EXPECT_TRUE(Stretch(whole, kNoClip, dstRect, src, srcRect, 0, 255, false, filter));
                const PixelRect clip{4, 3, 13, 9};
                EXPECT_TRUE(Stretch(clipped, clip, dstRect, src, srcRect, 0, 255, false, filter));
                for (int y = 0; y < 14; ++y)
                    for (int x = 0; x < 20; ++x) {
                        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                        ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : TestPicture::Tag(x, y))
                            << "filter " << filter << ", pixel " << x << ", " << y;
                    }
            }
}

// 2 source columns to 4: samples at -0.25, 0.25, 0.75 and 1.25; the ends
// lie beyond the bound and take the edge colours, the inner two the
// kernel's mix.
TEST_F(StretchDrawTest, BilinearEdgesAndCentring) {
    TestPicture src(2, 1);
    src.At(0, 0) = 0x00000000;
    src.At(1, 0) = 0xFFFFFFFF;
    TestPicture dst(4, 1);
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 1}, src, {0, 0, 2, 1}, 0, 255, false, 1));
    EXPECT_EQ(Row(dst), (std::vector<std::uint32_t>{0x00000000, 0x3F3F3F3F, 0xBFBFBFBF, 0xFFFFFFFF}));
    // Mirrored: 1.75, 1.25, 0.75 and 0.25, each less 1/65536, so the inner
    // fractions are 191 and 63.
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 1}, src, {2, 0, 0, 1}, 0, 255, false, 1));
    EXPECT_EQ(Row(dst), (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xBEBEBEBE, 0x3E3E3E3E}));
}

TEST_F(StretchDrawTest, WholeSourceLetsBilinearReadPastTheRectangle) {
    TestPicture src(4, 1);
    src.At(0, 0) = 0x00000000;
    src.At(1, 0) = 0xFFFFFFFF;
    src.At(2, 0) = 0x00000000;
    src.At(3, 0) = 0xFFFFFFFF;
    TestPicture dst(4, 1);
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 1}, src, {1, 0, 3, 1}, 0, 255, false, 1));
    EXPECT_EQ(dst.At(0, 0), 0xFFFFFFFFu);  // the edge colour of column 1
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 1}, src, {1, 0, 3, 1}, 0, 255, false, 1 | FilterWholeSource));
    EXPECT_EQ(dst.At(0, 0), 0xBFBFBFBFu);  // 0.75 between columns 0 and 1
}

// The edge pixels mix the two rows by fy as it is; the kernel widens it.
TEST_F(StretchDrawTest, BilinearEdgesMixVertically) {
    TestPicture src(2, 2);
    src.At(0, 0) = 0x00000000;
    src.At(1, 0) = 0x00000000;
    src.At(0, 1) = 0xFFFFFFFF;
    src.At(1, 1) = 0xFFFFFFFF;
    TestPicture dst(4, 4);
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 4}, src, {0, 0, 2, 2}, 0, 255, false, 1));
    // Rows sample at -0.25 (row 0 twice), 0.25, 0.75 and 1.25 (row 1 twice).
    // At 0.75 the edge pixels mix by 192, the kernel by 193.
    const std::uint32_t expected[4][4] = {
        {0x00000000, 0x00000000, 0x00000000, 0x00000000},
        {0x3F3F3F3F, 0x3F3F3F3F, 0x3F3F3F3F, 0x3F3F3F3F},
        {0xBFBFBFBF, 0xC0C0C0C0, 0xC0C0C0C0, 0xBFBFBFBF},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, y), expected[y][x]) << x << ", " << y;
}

struct EdgeCase {
    int method, opacity;
    std::uint32_t (*edge)(std::uint32_t d, std::uint32_t e, std::uint32_t op);
};

// Each bilinear stepper's edge operation on a one-column source.
TEST_F(StretchDrawTest, BilinearEdgeOperations) {
    const EdgeCase cases[] = {
        {0, 255, [](std::uint32_t, std::uint32_t e, std::uint32_t) { return e; }},
        {0, 100, [](std::uint32_t d, std::uint32_t e, std::uint32_t op) { return LerpPixel(d, e, op); }},
        {11, 255, [](std::uint32_t d, std::uint32_t e, std::uint32_t) { return PremulAlphaPixel(d, e); }},
        {11, 100, [](std::uint32_t d, std::uint32_t e, std::uint32_t op) { return PremulAlphaOpaPixel(d, e, op); }},
    };
    TestPicture src(1, 1);
    src.At(0, 0) = 0x80604020;
    for (const EdgeCase& c : cases) {
        TestPicture dst(3, 1);
        const std::vector<std::uint32_t> before = Row(dst);
        EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 3, 1}, src, {0, 0, 1, 1}, c.method, c.opacity, false, 1));
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.At(x, 0), c.edge(before[x], 0x80604020, static_cast<std::uint32_t>(c.opacity)))
                << c.method << " at " << c.opacity;
    }
}

TEST_F(StretchDrawTest, FilterModesTwoAndThreeDrawAsOne) {
    TestPicture src(3, 3);
    for (std::uint32_t mode : {2u, 3u, 9u}) {
        TestPicture one(7, 5), other(7, 5);
        EXPECT_TRUE(Stretch(one, kNoClip, {0, 0, 7, 5}, src, {0, 0, 3, 3}, 0, 255, false, 1));
        EXPECT_TRUE(Stretch(other, kNoClip, {0, 0, 7, 5}, src, {0, 0, 3, 3}, 0, 255, false, mode));
        EXPECT_EQ(other.Pixels(), one.Pixels()) << mode;
    }
}

TEST_F(StretchDrawTest, MethodsOneAndFifteenDrawAlikeWhenOpaque) {
    TestPicture src(3, 2);
    TestPicture one(5, 5), fifteen(5, 5);
    EXPECT_TRUE(Stretch(one, kNoClip, {0, 0, 5, 5}, src, {0, 0, 3, 2}, 1, 255, true, 0));
    EXPECT_TRUE(Stretch(fifteen, kNoClip, {0, 0, 5, 5}, src, {0, 0, 3, 2}, 15, 255, true, 0));
    EXPECT_EQ(one.Pixels(), fifteen.Pixels());
    EXPECT_EQ(one.At(0, 0), src.At(0, 0) | 0xFF000000u);
}

// Reducing reads whole source pixels at the 16.16 positions: 9 to 4.
TEST_F(StretchDrawTest, ReducingSkipsColumns) {
    TestPicture src(9, 1);
    TestPicture dst(4, 1);
    EXPECT_TRUE(Stretch(dst, kNoClip, {0, 0, 4, 1}, src, {0, 0, 9, 1}, 0, 255, false, 0));
    // step = 9 * 65536 / 4 = 147456: columns 0, 2, 4, 6.
    EXPECT_EQ(Row(dst), (std::vector<std::uint32_t>{src.At(0, 0), src.At(2, 0), src.At(4, 0), src.At(6, 0)}));
}

// Bilinear copies over noise pictures: ratios whose destination rows share
// source rows and ratios whose rows do not, mirrored either way, clipped,
// from inside a larger picture, and one row. A hash of each destination,
// recorded before destination rows shared their source rows' work, under the
// portable kernels and under the processor's own; the same with the source
// premultiplied and laid over.
struct BilinearCase {
    const char* name;
    int srcWidth, srcHeight;
    PixelRect srcRect;
    int dstWidth, dstHeight;
    PixelRect dstRect;
    PixelRect clip;
    std::uint64_t hash;
    // The premultiplied source laid over instead: by the portable kernels,
    // and by the SIMD twins, whose arithmetic differs.
    std::uint64_t premultipliedHash[2];
};

const BilinearCase kBilinearFrames[] = {
    {"enlarge 2", 48, 27, {0, 0, 48, 27}, 96, 54, {0, 0, 96, 54}, kNoClip, 0xebc6c1d8320d4a51ull,
     {0x45d26280cc88e3f8ull, 0xcbdf4486f9b10378ull}},
    {"reduce 1.5", 96, 54, {0, 0, 96, 54}, 64, 36, {0, 0, 64, 36}, kNoClip, 0xf020528041f8551full,
     {0xbf1337a6bb7fdf69ull, 0xad76a4228485aea8ull}},
    {"enlarge 1.3, inner rect", 70, 50, {5, 7, 45, 37}, 80, 60, {3, 2, 55, 41}, kNoClip, 0x6540b0faf7e2f239ull,
     {0xd3ec2add67b875a2ull, 0x680361867561f063ull}},
    {"reduce 3", 90, 60, {0, 0, 90, 60}, 30, 20, {0, 0, 30, 20}, kNoClip, 0xbe01174524606942ull,
     {0x4305f52fb8d54a47ull, 0x7a12aaebf444e2acull}},
    {"mirrored both ways", 40, 30, {40, 30, 0, 0}, 75, 47, {0, 0, 75, 47}, kNoClip, 0x8f3d3488550cd886ull,
     {0xec3e10158af143cfull, 0xc02a80c583554369ull}},
    {"mirrored rows, clipped", 33, 21, {0, 21, 33, 0}, 70, 50, {2, 1, 68, 49}, {10, 7, 50, 33}, 0x6c8aa31e6fa34f31ull,
     {0x64bd11210438d73aull, 0xa490c2f20506cdf8ull}},
    {"one row tall", 40, 1, {0, 0, 40, 1}, 77, 9, {0, 0, 77, 9}, kNoClip, 0x7aa7373d6677fa03ull,
     {0x84c61c2d99df6b59ull, 0xe9b8cac2f619dc22ull}},
    {"enlarge 5 of a strip", 9, 6, {0, 0, 9, 6}, 45, 30, {0, 0, 45, 30}, kNoClip, 0x6fe7027efe3fefdull,
     {0xfd127a691ba409e7ull, 0x17b4549c6b09f6b8ull}},
    // Samples on whole pixels both ways, the destination placed and cut.
    {"reduce 3, placed and clipped", 100, 70, {4, 3, 94, 63}, 44, 30, {6, 4, 36, 24}, {8, 5, 35, 22}, 0x094c4c3db6bfd8fcull,
     {0x01398536418053fbull, 0x58732f05685f2406ull}},
    // Near 3 but off whole pixels: some rows fall on whole pixels, most not.
    {"reduce 3.07, placed", 100, 70, {1, 2, 93, 64}, 40, 26, {5, 3, 35, 23}, kNoClip, 0xa1461b1988988d17ull,
     {0x3b8d1c423b9c17a7ull, 0x94ca10fae0212129ull}},
    // Rows on whole pixels one to one, columns widened: the shared rows.
    {"rows kept, widened", 40, 30, {0, 0, 40, 30}, 70, 34, {0, 2, 70, 32}, kNoClip, 0xf251974214e8e84cull,
     {0xb08346f1613f681eull, 0x0afc4927b4ce04adull}},
};

std::uint64_t Fnv(const TestPicture& picture) {
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint32_t p = *picture.Address(x, y);
            for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ (p >> shift & 0xFF)) * 1099511628211ull;
        }
    return hash;
}

void FillNoise(TestPicture& picture, std::uint32_t seed) {
    std::uint32_t state = seed;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            state = state * 1664525u + 1013904223u;
            picture.At(x, y) = state ^ state >> 13;
        }
}

TEST(StretchBilinearFrames, CopiesKeepTheirRecordedPixels) {
    InitPixelLibrary();
    const PixelKernelTable tables[] = {PortableKernelTable(),
                                       MakePixelKernelTable(DetectCpuFeaturesGuarded(), platform::SupportsAvx2())};
    for (const PixelKernelTable& table : tables) {
        ScopedKernelTable installed{table};
        for (const BilinearCase& f : kBilinearFrames) {
            SCOPED_TRACE(f.name);
            TestPicture src(f.srcWidth, f.srcHeight);
            FillNoise(src, 11);
            TestPicture dst(f.dstWidth, f.dstHeight);
            FillNoise(dst, 5);
            EXPECT_TRUE(StretchBltDriver(dst.View(), f.clip, f.dstRect, src.View(), f.srcRect, 0, 255, false,
                                         FilterBilinear));
            EXPECT_EQ(Fnv(dst), f.hash) << std::hex << "0x" << Fnv(dst);
            FillNoise(dst, 5);
            for (int y = 0; y < src.Height(); ++y)
                for (int x = 0; x < src.Width(); ++x) src.At(x, y) = PremultiplyPixel(src.At(x, y));
            EXPECT_TRUE(StretchBltDriver(dst.View(), f.clip, f.dstRect, src.View(), f.srcRect, 11, 255, false,
                                         FilterBilinear));
            const bool twins = table.PremulAlphaBilinearLine != portable::PremulAlphaBilinearLine;
            EXPECT_EQ(Fnv(dst), f.premultipliedHash[twins ? 1 : 0]) << std::hex << "premultiplied 0x" << Fnv(dst);
        }
    }
}

}  // namespace
