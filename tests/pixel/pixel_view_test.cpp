// PixelView's single-pixel access and its rectangle fills: the clipping,
// the kernel each fill picks and what it hands the kernel.
#include "pixel/pixel_view.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/pixel/spy_kernels.h"
#include "tests/pixel/test_picture.h"

namespace pixel_view_test {

// The writes build on one another at pixel (1, 2), so each expected value also shows which bytes
// the previous write left there.
TEST(PixelViewPixels, ReadAndWriteSinglePixels) {
    TestPicture picture(4, 3, 6);
    const PixelView view = picture.View();
    EXPECT_EQ(view.GetPixel(3, 2), TestPicture::Tag(3, 2));
    EXPECT_TRUE(view.SetPixel(1, 2, 0x12345678));
    EXPECT_EQ(picture.At(1, 2), 0x12345678u);
    // The top byte of the argument, 0xAA, is dropped and the stored alpha 0x12 stays.
    EXPECT_TRUE(view.SetPixelColor(1, 2, 0xAABBCCDD));
    EXPECT_EQ(picture.At(1, 2), 0x12BBCCDDu);
    // The alpha is cut to its low byte, 0x1FE to 0xFE, and the carry must not reach the colour
    // bytes.
    EXPECT_TRUE(view.SetPixelAlpha(1, 2, 0x1FE));
    EXPECT_EQ(picture.At(1, 2), 0xFEBBCCDDu);
    // The neighbours on both sides still hold their tags, so no write spilled over.
    EXPECT_EQ(picture.At(0, 2), TestPicture::Tag(0, 2));
    EXPECT_EQ(picture.At(2, 2), TestPicture::Tag(2, 2));
}

// The spy table stands in for the real kernels, so the cases read spy::Calls() to see what a fill
// asked for. The picture has 26000 pixels, enough to hold rectangles on both sides of the
// 16384-pixel switch between Fill's two kernels.
class PixelViewFillTest : public ::testing::Test {
protected:
    ScopedKernelTable m_spies{spy::SpyTable()};
    TestPicture m_picture{200, 130, 210};
};

// Each fill on a clipped rectangle: the kernel, its value and opacity, one
// call per row, top first.
struct FillCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*fill)(const PixelView&);
    // The expected return value. When it is false no kernel may run, and the fields below are not
    // read.
    bool drawn;
    const char* kernel = "";
    std::uint32_t value = 0;
    int opacity = -1;  // -1: the kernel takes none
};

// Fill changes kernel between 127 * 129 = 16383 and 128 * 128 = 16384 pixels; an opaque FillOver
// keeps FillLine even for the whole picture. FillOver at full opacity forces the top byte to 0xFF
// (0x0A102030 becomes 0xFF102030), while FillColor passes its value on unchanged. Opacity 0
// returns false early, but a negative one is raised to 0 and still runs the kernel. The last
// argument of FillOver picks the straight (0) or premultiplied (1) kernel.
const FillCase kFillCases[] = {
    {"Fill of 16383 pixels", [](const PixelView& v) { return v.Fill(0, 0, 127, 129, 0x11223344); }, true,
     "FillLine", 0x11223344, -1},
    {"Fill of 16384 pixels", [](const PixelView& v) { return v.Fill(0, 0, 128, 128, 0x11223344); }, true,
     "FillLargeLine", 0x11223344, -1},
    {"FillColor opaque", [](const PixelView& v) { return v.FillColor(0, 0, 3, 3, 0xFF102030, 255); }, true,
     "FillDaLine", 0xFF102030, -1},
    {"FillColor above 255", [](const PixelView& v) { return v.FillColor(0, 0, 3, 3, 0x102030, 300); }, true,
     "FillDaLine", 0x102030, -1},
    {"FillColor at 128", [](const PixelView& v) { return v.FillColor(0, 0, 3, 3, 0x102030, 128); }, true,
     "FillKeepOpaLine", 0x102030, 128},
    {"FillColor negative", [](const PixelView& v) { return v.FillColor(0, 0, 3, 3, 0x102030, -4); }, true,
     "FillKeepOpaLine", 0x102030, 0},
    {"FillColor at 0", [](const PixelView& v) { return v.FillColor(0, 0, 3, 3, 0x102030, 0); }, false},
    {"FillOver opaque, whatever the area",
     [](const PixelView& v) { return v.FillOver(0, 0, 200, 130, 0x0A102030, 255, 0); }, true, "FillLine",
     0xFF102030, -1},
    {"FillOver above 255", [](const PixelView& v) { return v.FillOver(0, 0, 3, 3, 0x102030, 256, 1); }, true,
     "FillLine", 0xFF102030, -1},
    {"FillOver straight", [](const PixelView& v) { return v.FillOver(0, 0, 3, 3, 0x102030, 77, 0); }, true,
     "FillDaOpaLine", 0x102030, 77},
    {"FillOver premultiplied", [](const PixelView& v) { return v.FillOver(0, 0, 3, 3, 0x102030, 77, 1); }, true,
     "FillPmOpaLine", 0x102030, 77},
    {"FillOver negative runs the kernels at 0",
     [](const PixelView& v) { return v.FillOver(0, 0, 3, 3, 0x102030, -9, 1); }, true, "FillPmOpaLine", 0x102030, 0},
    {"FillOver at 0", [](const PixelView& v) { return v.FillOver(0, 0, 3, 3, 0x102030, 0, 0); }, false},
    {"FadeAlpha full", [](const PixelView& v) { return v.FadeAlpha(0, 0, 3, 3, 255); }, true, "SetAlphaLine", 0, -1},
    {"FadeAlpha above 255", [](const PixelView& v) { return v.FadeAlpha(0, 0, 3, 3, 999); }, true, "SetAlphaLine", 0,
     -1},
    {"FadeAlpha at 100", [](const PixelView& v) { return v.FadeAlpha(0, 0, 3, 3, 100); }, true, "FadeAlphaLine", 100,
     -1},
    {"FadeAlpha at 0", [](const PixelView& v) { return v.FadeAlpha(0, 0, 3, 3, 0); }, false},
    {"FillAlpha takes the low byte", [](const PixelView& v) { return v.FillAlpha(0, 0, 3, 3, 0x1FF); }, true,
     "SetAlphaLine", 0xFF, -1},
};

TEST_F(PixelViewFillTest, EachFillRunsItsKernelOnEveryRow) {
    for (const FillCase& c : kFillCases) {
        SCOPED_TRACE(c.name);
        // The record grows over the whole loop, so it is emptied here to keep one case's calls out
        // of the next.
        spy::Calls().clear();
        EXPECT_EQ(c.fill(m_picture.View()), c.drawn);
        if (!c.drawn) {
            EXPECT_TRUE(spy::Calls().empty());
            continue;
        }
        // An assertion that stops the test, because front() on an empty record is undefined.
        ASSERT_FALSE(spy::Calls().empty());
        const spy::Call& first = spy::Calls().front();
        EXPECT_EQ(first.kernel, c.kernel);
        EXPECT_EQ(first.value, c.value);
        EXPECT_EQ(first.opacity, c.opacity);
        EXPECT_EQ(first.dst, m_picture.Address(0, 0));
        // Compares the later rows with the first: same kernel, same width, each one picture row
        // further down. How many rows there must be is checked in ClipsToThePicture.
        for (std::size_t row = 1; row < spy::Calls().size(); ++row) {
            EXPECT_EQ(spy::Calls()[row].kernel, c.kernel);
            EXPECT_EQ(spy::Calls()[row].dst, m_picture.Address(0, static_cast<int>(row)));
            EXPECT_EQ(spy::Calls()[row].count, first.count);
        }
    }
}

struct FillClip {
    // The right and bottom edges are exclusive: 5 to 9 is four columns, and equal edges make an
    // empty rectangle.
    int x0, y0, x1, y1;
    bool drawn;
    // The rectangle left after clipping, as the first pixel, the pixels per row and the number of
    // rows.
    int left = 0, top = 0, count = 0, rows = 0;
};

TEST_F(PixelViewFillTest, ClipsToThePicture) {
    // The extreme values show that clipping must come before any width is taken in 32 bits:
    // INT_MAX - INT_MIN doesn't fit an int, and INT_MIN - 5 would wrap to a large positive width
    // and make an inverted rectangle look drawable. Rectangles that just touch an edge, starting
    // at column 200 or ending at column 0, count as empty.
    const FillClip cases[] = {
        {5, 6, 9, 8, true, 5, 6, 4, 2},
        {-5, -6, 3, 2, true, 0, 0, 3, 2},
        {190, 110, 500, 500, true, 190, 110, 10, 20},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, true, 0, 0, 200, 130},
        {4, 0, 4, 5, false},
        {0, 4, 5, 4, false},
        {9, 0, 3, 5, false},
        {200, 0, 300, 5, false},
        {-10, 0, 0, 5, false},
        {5, 0, INT_MIN, 5, false},
    };
    for (const FillClip& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + ", " + std::to_string(c.y0) + ", " + std::to_string(c.x1) + ", " +
                     std::to_string(c.y1));
        spy::Calls().clear();
        // Fill and FillAlpha run on the same rectangle, one after the other, so both are held to
        // the same clipping and the same return value.
        EXPECT_EQ(m_picture.View().Fill(c.x0, c.y0, c.x1, c.y1, 1), c.drawn);
        EXPECT_EQ(m_picture.View().FillAlpha(c.x0, c.y0, c.x1, c.y1, 1), c.drawn);
        if (!c.drawn) {
            EXPECT_TRUE(spy::Calls().empty());
            continue;
        }
        // Two fills were recorded, hence twice the rows. The first c.rows calls belong to Fill, so
        // index c.rows - 1 below is the last row of that fill, not the end of the record.
        ASSERT_EQ(static_cast<int>(spy::Calls().size()), 2 * c.rows);
        EXPECT_EQ(spy::Calls()[0].dst, m_picture.Address(c.left, c.top));
        EXPECT_EQ(spy::Calls()[0].count, c.count);
        EXPECT_EQ(spy::Calls()[c.rows - 1].dst, m_picture.Address(c.left, c.top + c.rows - 1));
    }
}

}  // namespace pixel_view_test
