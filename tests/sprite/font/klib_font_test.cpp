// KLibFont on the synthetic face: sizing, the 4 × 4 reduction into the
// glyph picture and buffer, the metrics' rounding, registered pictures and
// the order of the glyph sources. A few cases run on the installed IPA faces.
#include "sprite/font/klib_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/parallel.h"
#include "sprite/font/glyph_info.h"
#include "tests/sprite/font/font_test_support.h"

namespace {

// The coverage a cell gets from an ink rectangle given at four times the
// size, in cell coordinates (x right, y down from the cell top): 16 for
// every covered sample, clamped to 255.
std::vector<std::uint8_t> BoxCoverage(int width, int height, int left, int top, int right, int bottom) {
    std::vector<std::uint8_t> coverage;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int w = std::max(0, std::min(right, 4 * x + 4) - std::max(left, 4 * x));
            const int h = std::max(0, std::min(bottom, 4 * y + 4) - std::max(top, 4 * y));
            coverage.push_back(static_cast<std::uint8_t>(std::min(255, 16 * w * h)));
        }
    return coverage;
}

using FontSizing = SyntheticFontTest;

// Size 20: a cell of 80 has an em of 64, short of 80, so the font is made
// again at 80 × 80 / 64 = 100 (em 80). Size 24: 96 gives an em of 77, then
// 96 × 96 / 77 = 119 gives an em of 95.
TEST_F(FontSizing, MakesTheEmMatchTheWantedHeight) {
    struct Case {
        std::int32_t size;
        KLibSize cell;
        KLibGlyphInfo space;  // the metrics of 0x20
    };
    const Case cases[] = {
        {20, {20, 25}, {10, 25, 20, 20, 0, 0, 5}},
        {24, {24, 29}, {12, 29, 24, 24, 0, 0, 6}},
    };
    for (const Case& c : cases) {
        ref_ptr<IKFont> font = MakeFont(c.size);
        EXPECT_EQ(font->GetCellSize()->width, c.cell.width) << c.size;
        EXPECT_EQ(font->GetCellSize()->height, c.cell.height) << c.size;
        KLibGlyphInfo info;
        ASSERT_EQ(font->GetChar(0x20, nullptr, &info), S_OK);
        EXPECT_EQ(info, c.space) << c.size;
    }
}

TEST_F(FontSizing, ASizeBelowOneMakesAFontWhoseGlyphsAllFail) {
    for (std::int32_t size : {0, -3}) {
        ref_ptr<IKFont> font = NewFont();
        EXPECT_EQ(font->Create(size, "Synthetic Gothic", 4), S_OK);
        EXPECT_EQ(font->GetCellSize()->width, 0);
        EXPECT_EQ(font->GetCellSize()->height, 0);
        for (std::uint16_t code : {0x20, 0x41, 0x82A0}) {
            KLibGlyphInfo info;
            EXPECT_EQ(font->GetChar(code, nullptr, &info), E_FAIL) << size;
            EXPECT_TRUE(GlyphCoverage(font.Get(), code).empty()) << size;
        }
    }
    ref_ptr<IKFont> noFactor = MakeFont(20, "Synthetic Gothic", 0);
    EXPECT_EQ(noFactor->GetChar(0x41, nullptr, nullptr), E_FAIL);
}

TEST_F(FontSizing, KeepsTheFaceNameToWholeCharactersOf31Bytes) {
    const std::string hiragana16 = [] {
        std::string text;
        for (int i = 0; i < 16; ++i) text += "あ";
        return text;
    }();
    struct Case {
        std::string face;
        std::string kept;
    };
    const Case cases[] = {
        {"A" + hiragana16, "A" + hiragana16.substr(0, 30)},
        {"AB" + hiragana16, "AB" + hiragana16.substr(0, 28)},
        {"Synthetic Gothic", "Synthetic Gothic"},
    };
    for (const Case& c : cases) {
        ref_ptr<IKFont> font = MakeFont(20, c.face.c_str());
        EXPECT_EQ(std::string(font->GetFaceName()), c.kept);
    }
    ref_ptr<IKFont> font = NewFont();
    font->Create(20, nullptr, 4);
    EXPECT_EQ(std::string(font->GetFaceName()), "ＭＳ ゴシック");
}

using FontGlyphs = SyntheticFontTest;

// Size 20: the em is 80 pixels at four times the size, the ascent 80, the
// cell 25 rows. Ink rectangles below are at that scale, from the cell top.
TEST_F(FontGlyphs, ReducesTheOutlineIntoTheCell) {
    ref_ptr<IKFont> font = MakeFont(20);
    struct Case {
        const char* name;
        std::uint16_t code;
        int width;  // the rounded advance
        int left, top, right, bottom;
    };
    const Case cases[] = {
        // 0x41: 50 high on the baseline, x 10 … 30.
        {"box", 0x41, 10, 10, 30, 30, 80},
        // 0x82A0: 40 high, x 10 … 70.
        {"double-byte box", 0x82A0, 20, 10, 40, 70, 80},
        // "#": the whole cell.
        {"full cell", 0x23, 10, 0, 0, 40, 100},
        // ".": one pixel above the baseline.
        {"one pixel", 0x2E, 10, 0, 79, 1, 80},
        // "|": from 20 above the cell top to 20 below its bottom: cut.
        {"bar past the cell", 0x7C, 10, 0, -20, 10, 120},
        {"space", 0x20, 10, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> expected = BoxCoverage(c.width, 25, c.left, c.top, c.right, c.bottom);
        KLibGlyphInfo info;
        ref_ptr<IKBg> picture = GlyphPicture(font.Get(), c.code, &info);
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->GetExtent()->width, c.width) << c.name;
        EXPECT_EQ(picture->GetExtent()->height, 25) << c.name;
        EXPECT_TRUE(picture->HasAlpha()) << c.name;
        EXPECT_EQ(AlphaOf(picture.Get()), expected) << c.name;
        for (std::int32_t y = 0; y < 25; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(picture->GetLines()[y][x] & 0xFFFFFF, 0xFFFFFFu) << c.name;
        EXPECT_EQ(GlyphCoverage(font.Get(), c.code), expected) << c.name;
        EXPECT_EQ(info.advance, c.width) << c.name;
    }
}

TEST_F(FontGlyphs, EveryCoverageIsASixteenthStepOr255) {
    ref_ptr<IKFont> font = MakeFont(11);  // an em of 44: edges off the 4-pixel grid
    for (std::uint16_t code : {0x41, 0x42, 0x43, 0x44, 0x82A0, 0x889F}) {
        const std::vector<std::uint8_t> coverage = GlyphCoverage(font.Get(), code);
        ASSERT_FALSE(coverage.empty()) << std::hex << code;
        for (std::uint8_t value : coverage) EXPECT_TRUE(value % 16 == 0 || value == 255) << int(value);
        EXPECT_TRUE(std::any_of(coverage.begin(), coverage.end(), [](std::uint8_t v) { return v > 0 && v < 255; }));
    }
}

TEST_F(FontGlyphs, RefusesCodesWithoutAGlyphOrWithoutAnAdvance) {
    ref_ptr<IKFont> font = MakeFont(20);
    for (std::uint16_t code : {0x01, 0x9880, 0x9887, 0x81, 0x4142}) {
        KLibGlyphInfo info{1, 2, 3, 4, 5, 6, 7};
        IKBg* picture = nullptr;
        EXPECT_EQ(font->GetChar(code, &picture, &info), E_FAIL) << std::hex << code;
        EXPECT_EQ(picture, nullptr);
        EXPECT_TRUE(GlyphCoverage(font.Get(), code).empty()) << std::hex << code;
    }
}

// A font remembers the records of glyphs measured without pixels: each
// measure, first or repeated, among codes that share its memory's slots, and
// after the font was made again at another size, is the record the glyph's
// picture comes with; codes without a glyph keep failing.
TEST_F(FontGlyphs, RepeatedMeasuresAreTheRecordsThePicturesComeWith) {
    // The first code is measured alone before the font makes its table.
    std::vector<std::uint16_t> codes = {0x41, 0x01, 0x9880, 0x4142, 0x20, 0x7A};
    for (std::uint16_t code = 0x829F; code < 0x829F + 80; ++code) codes.push_back(code);
    for (std::uint16_t code = 0x889F; code < 0x889F + 700; ++code) codes.push_back(code);
    ref_ptr<IKFont> font = MakeFont(20);
    for (const std::int32_t size : {20, 13}) {
        SCOPED_TRACE(size);
        if (size != 20) {
            ASSERT_EQ(font->Create(size, "Synthetic Gothic", 4), S_OK);
        }
        std::vector<HRESULT> firstResults;
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < codes.size(); ++i) {
                const std::uint16_t code = codes[i];
                KLibGlyphInfo measured{1, 2, 3, 4, 5, 6, 7};
                const HRESULT result = font->GetChar(code, nullptr, &measured);
                if (pass == 0) {
                    firstResults.push_back(result);
                } else {
                    ASSERT_EQ(result, firstResults[i]) << std::hex << code;
                }
                KLibGlyphInfo drawn{1, 2, 3, 4, 5, 6, 7};
                if (GlyphCoverage(font.Get(), code, &drawn).empty()) continue;
                EXPECT_EQ(result, S_OK) << std::hex << code;
                EXPECT_EQ(measured, drawn) << std::hex << code << " pass " << pass;
            }
        }
        EXPECT_EQ(firstResults[2], E_FAIL) << "no glyph at 9880";
    }
}

TEST(GlyphInfoFromOutline, RoundsEachDivisionByAddingHalfTheFactor) {
    platform::GlyphOutlineMetrics outline;
    outline.cellIncX = 37;
    outline.originX = -2;
    outline.blackBoxX = 30;
    const GlyphInfoFrame frame{4, 25, 20, 81, 18};
    EXPECT_EQ(GlyphInfoFromOutline(outline, frame), (KLibGlyphInfo{9, 25, 20, 20, 0, 8, 5}));
    outline.originX = -3;  // (−3 + 2) / 4 truncates to 0 as well
    EXPECT_EQ(GlyphInfoFromOutline(outline, frame).leftBearing, 0);
    outline.originX = -7;
    EXPECT_EQ(GlyphInfoFromOutline(outline, frame).leftBearing, -1);
}

using FontSources = SyntheticFontTest;

TEST_F(FontSources, CanRasterizeByCharacterSetAndSource) {
    ref_ptr<IKFont> japanese = MakeFont(20);
    ref_ptr<IKFont> latin = MakeFont(20, "Synthetic Latin");
    ref_ptr<IKFont> none = MakeFont(0);
    EXPECT_TRUE(japanese->CanRasterize(0x41));
    EXPECT_TRUE(japanese->CanRasterize(0x82A0));
    EXPECT_TRUE(latin->CanRasterize(0x41));
    EXPECT_FALSE(latin->CanRasterize(0x82A0));
    EXPECT_TRUE(japanese->IsGdiFont());
}

TEST_F(FontSources, ARegisteredPictureIsHandedOutItself) {
    ref_ptr<IKFont> font = MakeFont(20);
    ref_ptr<IKBg> gaiji = SolidPicture(24, 24, 0x80FF0000);
    gaiji->GetLines()[3][5] = 0x11223344;
    ASSERT_EQ(font->SetGlyph(0x9880, gaiji.Get(), nullptr), S_OK);
    KLibGlyphInfo info;
    ref_ptr<IKBg> picture = GlyphPicture(font.Get(), 0x9880, &info);
    EXPECT_EQ(picture.Get(), gaiji.Get());
    // The ascent reads back as the cell height, not h − 2.
    EXPECT_EQ(info, (KLibGlyphInfo{24, 24, 24, 24, 1, 22, -1}));
    const std::vector<std::uint8_t> alpha = GlyphCoverage(font.Get(), 0x9880);
    ASSERT_EQ(alpha.size(), 24u * 24);
    EXPECT_EQ(alpha[3 * 24 + 5], 0x11);
    EXPECT_EQ(std::count(alpha.begin(), alpha.end(), 0x80), 24 * 24 - 1);

    const KLibGlyphInfo given{7, 8, 9, 10, 11, 12, 13};
    font->SetGlyph(0x41, gaiji.Get(), &given);
    GlyphPicture(font.Get(), 0x41, &info);
    EXPECT_EQ(info, (KLibGlyphInfo{7, 8, 9, 8, 11, 12, 13}));

    font->SetGlyph(0x41, nullptr, nullptr);
    EXPECT_NE(GlyphPicture(font.Get(), 0x41).Get(), gaiji.Get());
    EXPECT_EQ(GlyphPicture(font.Get(), 0x41)->GetExtent()->width, 10);  // the outline again
    font->Clear();
    EXPECT_EQ(font->GetChar(0x9880, nullptr, nullptr), E_FAIL);
}

// The installed IPA faces, through the names the game asks for.
TEST(IpaFont, DrawsJapaneseAndLatinAtTheirAdvances) {
    EnsureFontTestClasses();
    ref_ptr<IKFont> font = MakeFont(32, "ＭＳ ゴシック");
    KLibGlyphInfo hiragana;
    KLibGlyphInfo latin;
    const std::vector<std::uint8_t> a = GlyphCoverage(font.Get(), 0x82A0, &hiragana);
    const std::vector<std::uint8_t> capital = GlyphCoverage(font.Get(), 0x41, &latin);
    EXPECT_EQ(hiragana.advance, 32);
    EXPECT_EQ(latin.advance, 16);
    EXPECT_EQ(a.size(), static_cast<std::size_t>(32 * font->GetCellSize()->height));
    EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](std::uint8_t v) { return v == 255; }));
    EXPECT_TRUE(std::any_of(capital.begin(), capital.end(), [](std::uint8_t v) { return v > 0; }));
    EXPECT_TRUE(font->CanRasterize(0x82A0));
    EXPECT_EQ(font->GetChar(0x9880, nullptr, nullptr), E_FAIL);
}

// A page's glyphs are fetched on the worker threads, several from one font
// at once (and from two fonts of one face and size): each thread must get
// the glyph it asked for, as one fetched alone.
TEST(IpaFont, GlyphsFetchedOnManyThreadsAtOnceAreTheGlyphsFetchedOneByOne) {
    EnsureFontTestClasses();
    ref_ptr<IKFont> fonts[] = {MakeFont(32, "ＭＳ ゴシック"), MakeFont(32, "ＭＳ ゴシック")};
    std::vector<std::uint16_t> codes;
    for (std::uint16_t code = 0x889F; code < 0x889F + 48; ++code) codes.push_back(code);
    for (std::uint16_t code = 0x829F; code < 0x829F + 16; ++code) codes.push_back(code);
    codes.push_back(0x41);
    codes.push_back(0x9880);  // no character: fails
    platform::ForgetDrawnGlyphs();
    std::vector<std::vector<std::uint8_t>> alone;
    for (std::uint16_t code : codes) alone.push_back(GlyphCoverage(fonts[0].Get(), code));
    ASSERT_FALSE(alone[0].empty());
    EXPECT_TRUE(alone.back().empty());
    for (int round = 0; round < 3; ++round) {
        platform::ForgetDrawnGlyphs();
        // Each code twice from each font, neighbours on different threads.
        const std::size_t count = codes.size() * 4;
        std::vector<std::vector<std::uint8_t>> together(count);
        platform::ParallelFor(count, [&](std::size_t i) {
            together[i] = GlyphCoverage(fonts[i % 2].Get(), codes[(i / 2) % codes.size()]);
        });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(together[i], alone[(i / 2) % codes.size()]) << "round " << round << ", order " << i;
    }
    platform::ForgetDrawnGlyphs();
}

// A font opens its face when it is first measured or drawn, which may be on
// several threads at once: each must get the glyph and cell a font opened
// before any use gives.
TEST(IpaFont, AFaceFirstNeededOnManyThreadsAtOnceDrawsAsOneOpenedBefore) {
    EnsureFontTestClasses();
    const ref_ptr<IKFont> opened = MakeFont(24, "ＭＳ ゴシック");
    const KLibSize cell = *opened->GetCellSize();
    std::vector<std::uint16_t> codes;
    for (std::uint16_t code = 0x829F; code < 0x829F + 32; ++code) codes.push_back(code);
    std::vector<std::vector<std::uint8_t>> alone;
    for (std::uint16_t code : codes) alone.push_back(GlyphCoverage(opened.Get(), code));
    for (int round = 0; round < 4; ++round) {
        platform::ForgetDrawnGlyphs();
        const ref_ptr<IKFont> fresh = MakeFont(24, "ＭＳ ゴシック");
        std::vector<std::vector<std::uint8_t>> together(codes.size());
        platform::ParallelFor(codes.size(), [&](std::size_t i) { together[i] = GlyphCoverage(fresh.Get(), codes[i]); });
        for (std::size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(together[i], alone[i]) << "round " << round << ", " << i;
        EXPECT_EQ(fresh->GetCellSize()->width, cell.width);
        EXPECT_EQ(fresh->GetCellSize()->height, cell.height);
    }
}

}  // namespace
