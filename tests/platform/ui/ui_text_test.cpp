// The UI's text layout on a face of fixed metrics (single bytes 6 pixels
// wide, double bytes 12, lines 14 high) and its drawing routines.
#include "platform/ui/ui_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fonts/font_service.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_theme.h"
#include "tests/platform/ui/ui_test_support.h"

namespace {

using namespace platform;
using ui_test::BlockFace;

// Checks text layout and pixel drawing against sizes that can be worked out by hand. The fixture
// installs the block face for the whole process. Layout tests pass strings to LayoutUiText and
// compare the codes, positions and block size that come back, and one test draws such a block. The
// face tests do without the fixture and reach the font service through UiTextFace, so the block
// face has to be gone by then. The blend and canvas tests need no face: they blend single colours,
// or draw into a plain vector and read its pixels.
class UiTextTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiTextFaceForTesting(std::make_shared<BlockFace>()); }
    void TearDown() override { SetUiTextFaceForTesting(nullptr); }

    // The codes of each line.
    static std::vector<std::vector<std::uint16_t>> Codes(const UiTextBlock& block) {
        // Keeps an empty line as an empty vector, so a text with no characters still compares as
        // one line.
        std::vector<std::vector<std::uint16_t>> lines;
        for (const UiTextLine& line : block.lines) {
            lines.emplace_back();
            for (const UiTextGlyph& glyph : line.glyphs) lines.back().push_back(glyph.code);
        }
        return lines;
    }
};

struct LayoutCase {
    const char* name;
    std::string text;
    // With 0 the text does not wrap and only its line breaks end a line.
    std::int32_t maxWidth;
    std::vector<std::vector<std::uint16_t>> lines;
    std::int32_t width;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds just the parameter, so the block face's SetUp and TearDown still come
// from the one fixture base.
class UiTextLayoutTest : public UiTextTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(UiTextLayoutTest, LaysOutLinesOfCharacters) {
    const UiTextBlock block = LayoutUiText(GetParam().text, GetParam().maxWidth);
    EXPECT_EQ(Codes(block), GetParam().lines);
    EXPECT_EQ(block.width, GetParam().width);
    // An empty text is one line without glyphs, so its block is 14 high, not 0.
    EXPECT_EQ(block.height, static_cast<std::int32_t>(GetParam().lines.size()) * BlockFace::kLineHeight);
}

// Widths add up from the advances. "abcde" at 12 pixels holds two characters of 6 on a line, so it
// takes three lines. Each invalid byte gives its own 6-pixel "?", so "a" and three of them make
// 24. The tab case is 76: 24 for "Open" or "Quit", a gap of 16, and 36 for "Alt+F4", the widest
// text after a tab.
INSTANTIATE_TEST_SUITE_P(
    Texts, UiTextLayoutTest,
    ::testing::Values(
        LayoutCase{"OneLine", "ab", 0, {{'a', 'b'}}, 12},
        LayoutCase{"LineBreak", "ab\ncd", 0, {{'a', 'b'}, {'c', 'd'}}, 12},
        LayoutCase{"EmptyText", "", 0, {{}}, 0},
        LayoutCase{"WrapsAtTheWidth", "abcde", 12, {{'a', 'b'}, {'c', 'd'}, {'e'}}, 12},
        // "あい" is two 12-pixel characters: a 13-pixel line holds one, never half.
        LayoutCase{"NeverSplitsADoubleByte", "\x82\xA0\x82\xA2", 13, {{0x82A0}, {0x82A2}}, 12},
        LayoutCase{"AnOverlongCharacterStandsAlone", "\x82\xA0x", 5, {{0x82A0}, {'x'}}, 12},
        LayoutCase{"MnemonicAmpersandIsHidden", "&Yes", 0, {{'Y', 'e', 's'}}, 18},
        LayoutCase{"DoubleAmpersandShowsOne", "a&&b", 0, {{'a', '&', 'b'}}, 18},
        LayoutCase{"InvalidBytesShowAsQuestionMarks", "a\x80\xFF\x81", 0, {{'a', '?', '?', '?'}}, 24},
        LayoutCase{"ALeadByteBeforeABlankStaysAlone", "\x82 b", 0, {{'?', ' ', 'b'}}, 18},
        LayoutCase{"HalfWidthKatakanaIsOneByte", "\xB1\xB2", 0, {{0xB1, 0xB2}}, 12},
        // A tab's column is right-aligned at the block's right edge.
        LayoutCase{"TabColumnsAlignRight", "Open\tF1\nQuit\tAlt+F4", 0,
                   {{'O', 'p', 'e', 'n', 'F', '1'}, {'Q', 'u', 'i', 't', 'A', 'l', 't', '+', 'F', '4'}}, 24 + 16 + 36}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(UiTextTest, AMnemonicIsMarkedAndNamed) {
    const UiTextBlock block = LayoutUiText("はい(&Y)", 0);
    // The block names the mnemonic in lower case, while the marked glyph below keeps the "Y" of
    // the text.
    EXPECT_EQ(block.mnemonic, 'y');
    ASSERT_EQ(block.lines.size(), 1u);
    int marked = 0;
    for (const UiTextGlyph& glyph : block.lines[0].glyphs)
        if (glyph.mnemonic) {
            ++marked;
            EXPECT_EQ(glyph.code, 'Y');
        }
    EXPECT_EQ(marked, 1);
    // A doubled ampersand is only a character to show, so the block has no mnemonic, which reads
    // as 0.
    EXPECT_EQ(LayoutUiText("a&&b", 0).mnemonic, 0);
}

TEST_F(UiTextTest, TheTabColumnStartsWhereItsWidthEndsAtTheRightEdge) {
    const UiTextBlock block = LayoutUiText("Open\tF1\nQuit\tAlt+F4", 0);
    ASSERT_EQ(block.lines.size(), 2u);
    // The tab leaves no glyph of its own, so index 4 is the first character after it. In a block
    // 76 wide "F1" starts at 64 and "Alt+F4" at 40.
    EXPECT_EQ(block.lines[0].glyphs[4].x, block.width - 12) << "\"F1\" ends at the right edge";
    EXPECT_EQ(block.lines[1].glyphs[4].x, block.width - 36);
}

TEST_F(UiTextTest, DrawnTextIsClippedToTheCanvasAndUnderlinesItsMnemonic) {
    std::vector<std::uint32_t> pixels(40 * 20, 0);
    // The clip ends at x 9, inside "b", whose block covers x 6 to 10: its first three columns are
    // drawn and the rest are cut off, though the bitmap itself is 40 wide.
    UiCanvas canvas(pixels.data(), 40, 20, {0, 0, 9, 20});
    const UiTextBlock block = LayoutUiText("&ab", 0);
    DrawUiText(canvas, block, {0, 0}, 0xFF000000);
    // "a": a block of 5 x 10 from the top; then its underline one row below
    // the baseline.
    EXPECT_EQ(pixels[static_cast<std::size_t>(0 * 40 + 0)], 0xFF000000u);
    EXPECT_EQ(pixels[static_cast<std::size_t>(9 * 40 + 4)], 0xFF000000u);
    EXPECT_EQ(pixels[static_cast<std::size_t>(0 * 40 + 5)], 0u) << "the gap between glyphs";
    EXPECT_EQ(pixels[static_cast<std::size_t>(11 * 40 + 5)], 0xFF000000u) << "the underline spans the advance";
    EXPECT_EQ(pixels[static_cast<std::size_t>(0 * 40 + 6)], 0xFF000000u);
    EXPECT_EQ(pixels[static_cast<std::size_t>(0 * 40 + 9)], 0u) << "clipped";
    EXPECT_EQ(pixels[static_cast<std::size_t>(11 * 40 + 6)], 0u) << "\"b\" is no mnemonic";
}

// The UI's own face, through the font service's synthetic face: the text is
// 12 pixels high (the em), glyphs are reduced from four times the size.
TEST(UiTextFaceTest, DrawsThroughTheFontServiceAtTwelvePixels) {
    SetFontBackend(FontBackend::Synthetic);
    UiGlyphSource& face = UiTextFace();
    EXPECT_EQ(face.Ascent(), ui_theme::kTextHeight);
    EXPECT_EQ(face.LineHeight(), 15) << "ascent 12 and descent 3";
    UiGlyph glyph;
    ASSERT_TRUE(face.Glyph('#', glyph));
    EXPECT_EQ(glyph.advance, 6);
    EXPECT_EQ(glyph.width, 6);
    EXPECT_EQ(glyph.height, 15);
    EXPECT_EQ(glyph.top, 12);
    // 16 is full coverage, so a solid glyph has to come through the reduction without thinned
    // edges.
    for (std::uint8_t level : glyph.coverage) ASSERT_EQ(level, 16);
    ASSERT_TRUE(face.Glyph(0x8140, glyph)) << "the ideographic space";
    EXPECT_EQ(glyph.advance, 12);
    // The glyph still held the ink of "#" from the call before, so this also shows that old
    // coverage is cleared.
    EXPECT_TRUE(glyph.coverage.empty());
    EXPECT_FALSE(face.Glyph(0x9880, glyph)) << "a private code has no character";
    // Text with such a code shows "?" in its place.
    const UiTextBlock block = LayoutUiText("#\x98\x80", 0);
    ASSERT_EQ(block.lines.size(), 1u);
    // The two bytes form one code and give one "?", so the width is 6 + 6; a "?" for each byte
    // would make 18.
    EXPECT_EQ(block.width, 12);
    SetFontBackend(FontBackend::System);
}

// On the installed fonts the face is IPA P Gothic at an em of 12 pixels:
// letters and kana have ink, and the line holds ascent and descent.
TEST(UiTextFaceTest, TheSystemFaceHasInkAtTwelvePixels) {
    SetFontBackend(FontBackend::System);
    UiGlyphSource& face = UiTextFace();
    EXPECT_GE(face.LineHeight(), ui_theme::kTextHeight);
    EXPECT_LT(face.LineHeight(), 2 * ui_theme::kTextHeight);
    for (std::uint16_t code : {std::uint16_t{'A'}, std::uint16_t{0x82A0}}) {
        UiGlyph glyph;
        ASSERT_TRUE(face.Glyph(code, glyph)) << code;
        EXPECT_GT(glyph.advance, 0);
        int inked = 0;
        // Counts any level above 0, so the test does not depend on the exact shapes of the font.
        for (std::uint8_t level : glyph.coverage) inked += level > 0 ? 1 : 0;
        EXPECT_GT(inked, 0) << code;
    }
}

// Colours hold alpha in the top byte and are not premultiplied; coverage runs from 0 to 16.
struct BlendCase {
    const char* name;
    std::uint32_t destination;
    std::uint32_t source;
    std::uint32_t coverage;
    std::uint32_t result;
};

void PrintTo(const BlendCase& c, std::ostream* out) { *out << c.name; }

class UiBlendTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(UiBlendTest, PutsTheSourceOverTheDestination) {
    EXPECT_EQ(BlendOver(GetParam().destination, GetParam().source, GetParam().coverage), GetParam().result);
}

// Half coverage of white over black is 255 * 8 / 16 = 127.5, rounded up to 0x80. For the two
// translucent colours the alpha is 128 + 128 * 127 / 255, about 192 (0xC0), and white's share of
// it is 128 / 192, which gives about 170 (0xAA) in each channel.
INSTANTIATE_TEST_SUITE_P(
    Pixels, UiBlendTest,
    ::testing::Values(BlendCase{"OpaqueCovers", 0xFF123456, 0xFFABCDEF, 16, 0xFFABCDEF},
                      BlendCase{"NoCoverageKeeps", 0xFF123456, 0xFFABCDEF, 0, 0xFF123456},
                      BlendCase{"HalfOverBlack", 0xFF000000, 0xFFFFFFFF, 8, 0xFF808080},
                      BlendCase{"OverNothingKeepsTheColour", 0x00000000, 0x80FF0000, 16, 0x80FF0000},
                      BlendCase{"TranslucentOverTranslucent", 0x80000000, 0x80FFFFFF, 16, 0xC0AAAAAA},
                      BlendCase{"CoverageAboveFullIsFull", 0xFF000000, 0xFF00FF00, 40, 0xFF00FF00}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(UiCanvasTest, EveryDrawingStaysInsideTheClipAndTheOverlay) {
    std::vector<std::uint32_t> pixels(10 * 10, 0);
    UiCanvas canvas(pixels.data(), 10, 10, {-50, -50, 500, 500});
    EXPECT_EQ(canvas.Clip().right, 10);
    // The narrowed canvas draws into the same pixels, so the loop below can read the result from
    // the vector.
    UiCanvas inner = canvas.Narrowed({2, 2, 8, 8});
    // The fill alone sets each pixel inside the clip, so the comparison below fails for a gap
    // inside as well as for a stray pixel outside.
    inner.Fill({-100, -100, 100, 100}, 0xFF0000FF);
    inner.Line({-20, 5}, {40, 5}, 0xFF00FF00);
    inner.Disc({-30, -30, 30, 30}, 0xFFFF0000);
    inner.Mark({0, 0, 10, 10}, UiMark::Warning);
    inner.Arrow({0, 0, 10, 10}, UiArrow::Down, 0xFF000000);
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 8 && y >= 2 && y < 8;
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 10 + x)] != 0, inside) << x << "," << y;
        }
    // A canvas without pixels has to ignore drawing; there is nothing to compare, and a write
    // through the null pointer would end the test run.
    UiCanvas none(nullptr, 10, 10, {0, 0, 10, 10});
    none.Fill({0, 0, 10, 10}, 0xFFFFFFFF);
}

TEST(UiCanvasTest, FramesAreDrawnInwards) {
    std::vector<std::uint32_t> pixels(6 * 6, 0);
    UiCanvas canvas(pixels.data(), 6, 6, {0, 0, 6, 6});
    // Two pixels of thickness take rows and columns 0, 1, 4 and 5, which leaves a hole from 2 to
    // 3. The checks look at both sides of that border, at the top left and the bottom right.
    canvas.Frame({0, 0, 6, 6}, 0xFF000000, 2);
    EXPECT_EQ(pixels[1 * 6 + 1], 0xFF000000u);
    EXPECT_EQ(pixels[2 * 6 + 2], 0u);
    EXPECT_EQ(pixels[4 * 6 + 4], 0xFF000000u);
    EXPECT_EQ(pixels[3 * 6 + 3], 0u);
}

}  // namespace
