// The font service: the 4 × 4 reduction, the synthetic face's exact shapes
// and metrics, and a few checks on the installed IPA faces.
#include "platform/fonts/font_service.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fonts/font_backends.h"

namespace {

using platform::FontBackend;
using platform::GlyphBitmap;
using platform::GlyphOutlineMetrics;
using platform::kGlyphError;

// A 1-bit bitmap built pixel by pixel, 32-bit aligned rows.
struct Bitmap {
    Bitmap(std::uint32_t width, std::uint32_t height)
        : width(width), height(height), pitch(platform::GlyphBitmapPitch(width)), bits(pitch * height) {}
    void Set(std::uint32_t x, std::uint32_t y) { bits[y * pitch + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); }
    void Fill(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t y = top; y < top + h; ++y)
            for (std::uint32_t x = left; x < left + w; ++x) Set(x, y);
    }
    GlyphBitmap View(std::int32_t originX, std::int32_t originY) const {
        return GlyphBitmap{bits.data(), bits.size(), pitch, width, height, originX, originY};
    }
    std::uint32_t width, height, pitch;
    std::vector<std::uint8_t> bits;
};

std::vector<std::uint8_t> Reduce(const GlyphBitmap& bitmap, std::int32_t ascent, std::int32_t factor, int width,
                                 int height) {
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width * height), 0xEE);
    platform::ReduceGlyphBitmap(bitmap, ascent, factor, coverage.data(), width, height);
    return coverage;
}

TEST(ReduceGlyphBitmap, SumsEachBlockInSixteenthsClampedTo255) {
    struct Case {
        const char* name;
        std::uint32_t left, top, w, h;  // ink in an 8 × 8 bitmap
        std::vector<std::uint8_t> expected;  // 2 × 2 cells
    };
    const Case cases[] = {
        {"full block", 0, 0, 4, 4, {255, 0, 0, 0}},
        {"one bit", 5, 6, 1, 1, {0, 0, 0, 16}},
        {"half a block", 4, 0, 2, 4, {0, 128, 0, 0}},
        {"no ink", 0, 0, 0, 0, {0, 0, 0, 0}},
        {"everything", 0, 0, 8, 8, {255, 255, 255, 255}},
        {"fifteen sixteenths", 0, 0, 4, 4, {240, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bitmap bitmap(8, 8);
        bitmap.Fill(c.left, c.top, c.w, c.h);
        if (std::string(c.name) == "fifteen sixteenths") bitmap.bits[0] &= 0x7F;  // one bit fewer
        // The bitmap's top row lies at the cell top: origin y = ascent.
        EXPECT_EQ(Reduce(bitmap.View(0, 8), 8, 4, 2, 2), c.expected) << c.name;
    }
}

TEST(ReduceGlyphBitmap, PlacesTheOutlineByItsOriginAndCutsInkOutsideTheCell) {
    Bitmap bitmap(4, 16);
    bitmap.Fill(0, 0, 4, 16);
    // Origin (4, 12) with ascent 8: the bitmap starts one cell right and four
    // rows above the cell top, and runs four rows below a 2-cell-high cell.
    const std::vector<std::uint8_t> cut = Reduce(bitmap.View(4, 12), 8, 4, 3, 2);
    EXPECT_EQ(cut, (std::vector<std::uint8_t>{0, 255, 0, 0, 255, 0}));
    // A negative origin x moves the ink left, out of the cell.
    EXPECT_EQ(Reduce(bitmap.View(-2, 8), 8, 4, 1, 1), (std::vector<std::uint8_t>{128}));
}

// The rule bit by bit, for random outlines, origins and factors.
TEST(ReduceGlyphBitmap, CountsEverySetBitOfEachBlock) {
    std::uint32_t state = 3;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    struct Case {
        const char* name;
        int rounds;
        std::uint32_t widestOutline;
        std::int32_t farthestOrigin;
        bool anyFactor;  // else the fonts' factor 4, over cell rows of every width
    };
    const Case cases[] = {
        {"factors 1 to 5", 200, 70, 10, true},
        {"factor 4, glyph-sized outlines", 300, 140, 20, false},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < c.rounds; ++round) {
            Bitmap bitmap(1 + next() % c.widestOutline, 1 + next() % 40);
            for (std::uint32_t y = 0; y < bitmap.height; ++y)
                for (std::uint32_t x = 0; x < bitmap.width; ++x)
                    if (next() % 3 == 0) bitmap.Set(x, y);
            const auto originX = static_cast<std::int32_t>(next() % (2 * c.farthestOrigin + 1)) - c.farthestOrigin;
            const auto originY = static_cast<std::int32_t>(next() % 41) - 5;
            const auto factor = c.anyFactor ? static_cast<std::int32_t>(1 + next() % 5) : 4;
            const std::int32_t ascent = 20, height = 9;
            const std::int32_t width = c.anyFactor ? 12 : static_cast<std::int32_t>(1 + next() % 40);
            std::vector<std::uint8_t> expected;
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x) {
                    int sum = 0;
                    for (std::int32_t sy = 0; sy < factor; ++sy)
                        for (std::int32_t sx = 0; sx < factor; ++sx) {
                            const std::int32_t r = y * factor - ascent + originY + sy;
                            const std::int32_t col = x * factor - originX + sx;
                            if (r < 0 || col < 0 || r >= static_cast<std::int32_t>(bitmap.height) ||
                                col >= static_cast<std::int32_t>(bitmap.width))
                                continue;
                            if (bitmap.bits[r * bitmap.pitch + col / 8] & (0x80 >> (col % 8)))
                                sum += 256 / (factor * factor);
                        }
                    expected.push_back(static_cast<std::uint8_t>(std::min(sum, 255)));
                }
            ASSERT_EQ(Reduce(bitmap.View(originX, originY), ascent, factor, width, height), expected)
                << c.name << ", round " << round;
        }
    }
}

TEST(ReduceGlyphBitmap, ReadsNoColumnPastTheBlackBox) {
    for (std::int32_t factor : {3, 4}) {
        Bitmap bitmap(5, 4);
        for (auto& byte : bitmap.bits) byte = 0xFF;  // padding bits set too
        // Columns 0 … 4 of four rows; every factor-wide block past them is
        // padding.
        const std::vector<std::uint8_t> coverage = Reduce(bitmap.View(0, 4), 4, factor, 3, 1);
        const int unit = 256 / (factor * factor);
        const int rows = std::min(factor, 4);
        const std::vector<std::uint8_t> expected = {
            static_cast<std::uint8_t>(std::min(255, unit * rows * std::min(factor, 5))),
            static_cast<std::uint8_t>(std::min(255, unit * rows * std::max(0, std::min(factor, 5 - factor)))), 0};
        EXPECT_EQ(coverage, expected) << factor;
    }
}

TEST(ReduceGlyphBitmap, RefusesBitmapsThatDoNotHoldTheirRows) {
    Bitmap bitmap(8, 8);
    bitmap.Fill(0, 0, 8, 8);
    const std::vector<std::uint8_t> blank(4, 0);
    GlyphBitmap shortBuffer = bitmap.View(0, 8);
    shortBuffer.size = bitmap.pitch * 8 - 1;
    EXPECT_EQ(Reduce(shortBuffer, 8, 4, 2, 2), blank);
    GlyphBitmap narrowPitch = bitmap.View(0, 8);
    narrowPitch.width = 40;  // wider than a 4-byte row
    EXPECT_EQ(Reduce(narrowPitch, 8, 4, 2, 2), blank);
    EXPECT_EQ(Reduce(bitmap.View(0, 8), 8, 0, 2, 2), blank);
    GlyphBitmap none = bitmap.View(0, 8);
    none.bits = nullptr;
    EXPECT_EQ(Reduce(none, 8, 4, 2, 2), blank);
}

class SyntheticFont : public ::testing::Test {
protected:
    void SetUp() override { platform::SetFontBackend(FontBackend::Synthetic); }
    void TearDown() override { platform::SetFontBackend(FontBackend::System); }
};

TEST_F(SyntheticFont, MeasuresByTheCellOrTheEm) {
    struct Case {
        const char* face;
        std::int32_t height;
        platform::FontMetrics expected;  // height, ascent, descent, leading, ave, max, charset
    };
    const Case cases[] = {
        // Cell 80: em round(80 × 20 / 25) = 64.
        {"Synthetic Gothic", 80, {80, 64, 16, 16, 32, 64, 128}},
        // Cell 96: em round(76.8) = 77; descent round(19.25) = 19.
        {"Synthetic Gothic", 96, {96, 77, 19, 19, 39, 77, 128}},
        {"Synthetic Gothic", -80, {100, 80, 20, 20, 40, 80, 128}},
        {"ＭＳ ゴシック", -16, {20, 16, 4, 4, 8, 16, 128}},
        {"Synthetic Latin", -16, {20, 16, 4, 4, 8, 16, 0}},
    };
    for (const Case& c : cases) {
        auto font = platform::OpenRasterFont(c.face, c.height);
        ASSERT_TRUE(font) << c.height;
        const platform::FontMetrics& m = font->Metrics();
        EXPECT_EQ(m.height, c.expected.height) << c.height;
        EXPECT_EQ(m.ascent, c.expected.ascent) << c.height;
        EXPECT_EQ(m.descent, c.expected.descent) << c.height;
        EXPECT_EQ(m.internalLeading, c.expected.internalLeading) << c.height;
        EXPECT_EQ(m.aveCharWidth, c.expected.aveCharWidth) << c.height;
        EXPECT_EQ(m.maxCharWidth, c.expected.maxCharWidth) << c.height;
        EXPECT_EQ(m.charSet, c.expected.charSet) << c.face;
    }
    EXPECT_FALSE(platform::OpenRasterFont("Synthetic Gothic", 0));
    EXPECT_FALSE(platform::OpenRasterFont("Synthetic Gothic", -0x8000));
}

TEST_F(SyntheticFont, DrawsTheDocumentedShapes) {
    auto font = platform::OpenRasterFont("Synthetic Gothic", -80);  // ascent 80, descent 20
    ASSERT_TRUE(font);
    struct Case {
        std::uint16_t code;
        std::uint32_t result;
        GlyphOutlineMetrics expected;  // black box x, y, origin x, y, advance
    };
    const Case cases[] = {
        {0x20, 0, {0, 0, 0, 0, 40, 0}},
        {0x8140, 0, {0, 0, 0, 0, 80, 0}},
        {0x01, 0, {0, 0, 0, 0, 0, 0}},
        {0x23, 8 * 100, {40, 100, 0, 80, 40, 0}},
        {0x2E, 4, {1, 1, 0, 1, 40, 0}},
        {0x7C, 4 * 140, {10, 140, 0, 100, 40, 0}},
        // 0x41 % 4 = 1: 80 × 5 / 8 = 50 high, from x 10 to 30.
        {0x41, 4 * 50, {20, 50, 10, 50, 40, 0}},
        // 0x82A0 % 4 = 0: 40 high, from x 10 to 70.
        {0x82A0, 8 * 40, {60, 40, 10, 40, 80, 0}},
    };
    for (const Case& c : cases) {
        GlyphOutlineMetrics metrics;
        EXPECT_EQ(font->GetGlyphOutline(c.code, &metrics, nullptr, 0), c.result) << std::hex << c.code;
        EXPECT_EQ(metrics.blackBoxX, c.expected.blackBoxX) << std::hex << c.code;
        EXPECT_EQ(metrics.blackBoxY, c.expected.blackBoxY) << std::hex << c.code;
        EXPECT_EQ(metrics.originX, c.expected.originX) << std::hex << c.code;
        EXPECT_EQ(metrics.originY, c.expected.originY) << std::hex << c.code;
        EXPECT_EQ(metrics.cellIncX, c.expected.cellIncX) << std::hex << c.code;
    }
    for (std::uint16_t code : {0x9880, 0x9887, 0x81, 0x4142})
        EXPECT_EQ(font->GetGlyphOutline(code, nullptr, nullptr, 0), kGlyphError) << std::hex << code;
    auto latin = platform::OpenRasterFont("Synthetic Latin", -80);
    EXPECT_EQ(latin->GetGlyphOutline(0x82A0, nullptr, nullptr, 0), kGlyphError);
    EXPECT_NE(latin->GetGlyphOutline(0x41, nullptr, nullptr, 0), kGlyphError);
}

TEST_F(SyntheticFont, WritesTheBitmapOnlyIntoABufferThatHoldsIt) {
    auto font = platform::OpenRasterFont("Synthetic Gothic", -80);
    ASSERT_TRUE(font);
    std::vector<std::uint8_t> buffer(8 * 40 + 1, 0xAA);
    EXPECT_EQ(font->GetGlyphOutline(0x82A0, nullptr, buffer.data(), 8 * 40 - 1), 8u * 40);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xAA; }));
    GlyphOutlineMetrics metrics;
    EXPECT_EQ(font->GetGlyphOutline(0x82A0, &metrics, buffer.data(), 8 * 40), 8u * 40);
    EXPECT_EQ(buffer[8 * 40], 0xAA);
    // Columns 0 … 59 set: seven bytes 0xFF, then 1111 0000, then padding.
    const std::vector<std::uint8_t> row(buffer.begin(), buffer.begin() + 8);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
    const std::vector<std::uint8_t> lastRow(buffer.begin() + 8 * 39, buffer.begin() + 8 * 40);
    EXPECT_EQ(lastRow, row);
}

TEST_F(SyntheticFont, ListsItsFamilies) {
    const std::vector<platform::FontFamily> families = platform::ListJapaneseFontFamilies();
    std::vector<std::string> names;
    for (const auto& family : families) names.push_back(family.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Synthetic Gothic", "Synthetic P Gothic", "@Synthetic Gothic",
                                                "Synthetic/Slash", "ソフト"}));
    ASSERT_EQ(families.size(), 5u);
    EXPECT_TRUE(families[0].fixedPitch);
    EXPECT_FALSE(families[1].fixedPitch);
    EXPECT_EQ(families[0].metrics.height, 20);
    EXPECT_EQ(families[0].metrics.maxCharWidth, 16);
}

// The installed IPA faces through FreeType and fontconfig.
TEST(SystemFont, TheGameFaceNamesOpenTheIpaFaces) {
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝", "NoSuchFace"}) {
        auto font = platform::OpenRasterFont(face, -128);
        ASSERT_TRUE(font) << face;
        const platform::FontMetrics& m = font->Metrics();
        EXPECT_EQ(m.charSet, platform::kShiftJisCharSet) << face;
        EXPECT_EQ(m.height, m.ascent + m.descent) << face;
        EXPECT_EQ(m.internalLeading, m.height - 128) << face;
        GlyphOutlineMetrics metrics;
        const std::uint32_t size = font->GetGlyphOutline(0x82A0, &metrics, nullptr, 0);  // あ
        ASSERT_NE(size, kGlyphError) << face;
        EXPECT_GT(size, 0u) << face;
        EXPECT_EQ(size, platform::GlyphBitmapPitch(metrics.blackBoxX) * metrics.blackBoxY) << face;
        EXPECT_EQ(font->GetGlyphOutline(0x9880, nullptr, nullptr, 0), kGlyphError) << face;
    }
    auto gothic = platform::OpenRasterFont("ＭＳ ゴシック", -128);
    GlyphOutlineMetrics a;
    GlyphOutlineMetrics hiragana;
    gothic->GetGlyphOutline(0x41, &a, nullptr, 0);
    gothic->GetGlyphOutline(0x82A0, &hiragana, nullptr, 0);
    EXPECT_EQ(a.cellIncX, 64);
    EXPECT_EQ(hiragana.cellIncX, 128);
    auto direct = platform::OpenRasterFont("IPAGothic", -128);
    GlyphOutlineMetrics directA;
    direct->GetGlyphOutline(0x41, &directA, nullptr, 0);
    EXPECT_EQ(directA.blackBoxX, a.blackBoxX);
    EXPECT_EQ(directA.blackBoxY, a.blackBoxY);
}

// The game's start reads the font configuration on a worker while its main
// thread goes on to open fonts: both at once, from several threads, give the
// faces as they always open.
TEST(SystemFont, PreparedOnOtherThreadsWhileFontsOpenTheFacesAreTheSame) {
    std::vector<std::unique_ptr<platform::RasterFont>> fonts;
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < 4; ++i) workers.emplace_back(platform::PrepareSystemFonts);
        for (int i = 0; i < 4; ++i) fonts.push_back(platform::OpenRasterFont("ＭＳ ゴシック", -128));
    }
    platform::PrepareSystemFonts();
    for (const auto& font : fonts) {
        ASSERT_TRUE(font);
        GlyphOutlineMetrics metrics;
        EXPECT_NE(font->GetGlyphOutline(0x82A0, &metrics, nullptr, 0), kGlyphError);
        EXPECT_EQ(metrics.cellIncX, 128);
    }
}

TEST(SystemFont, DrawsInkInsideTheBoxItReports) {
    auto font = platform::OpenRasterFont("ＭＳ Ｐゴシック", 48);
    ASSERT_TRUE(font);
    GlyphOutlineMetrics metrics;
    const std::uint32_t size = font->GetGlyphOutline(0x8EA0, &metrics, nullptr, 0);  // 資
    ASSERT_NE(size, kGlyphError);
    std::vector<std::uint8_t> bits(size, 0);
    ASSERT_EQ(font->GetGlyphOutline(0x8EA0, &metrics, bits.data(), size), size);
    EXPECT_TRUE(std::any_of(bits.begin(), bits.end(), [](std::uint8_t b) { return b != 0; }));
    // Nothing is set in the padding past the black box.
    const std::uint32_t pitch = platform::GlyphBitmapPitch(metrics.blackBoxX);
    for (std::uint32_t y = 0; y < metrics.blackBoxY; ++y)
        for (std::uint32_t x = metrics.blackBoxX; x < pitch * 8; ++x)
            EXPECT_FALSE(bits[y * pitch + x / 8] & (0x80 >> (x % 8))) << x << "," << y;
}

// A glyph fetched whole: what GetGlyphOutline returns, reports and writes.
struct Fetched {
    std::uint32_t size = 0;
    GlyphOutlineMetrics metrics;
    std::vector<std::uint8_t> bits;
    bool operator==(const Fetched& other) const {
        const GlyphOutlineMetrics& a = metrics;
        const GlyphOutlineMetrics& b = other.metrics;
        return size == other.size && bits == other.bits && a.blackBoxX == b.blackBoxX && a.blackBoxY == b.blackBoxY &&
               a.originX == b.originX && a.originY == b.originY && a.cellIncX == b.cellIncX && a.cellIncY == b.cellIncY;
    }
};

Fetched Fetch(platform::RasterFont& font, std::uint16_t code) {
    Fetched glyph;
    glyph.size = font.GetGlyphOutline(code, &glyph.metrics, nullptr, 0);
    if (glyph.size != kGlyphError && glyph.size > 0) {
        glyph.bits.assign(glyph.size, 0);
        EXPECT_EQ(font.GetGlyphOutline(code, nullptr, glyph.bits.data(), glyph.size), glyph.size);
    }
    return glyph;
}

// How many times each font file is mapped into this process.
std::map<std::string, int> FontFileMappings() {
    std::map<std::string, int> mappings;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        for (const char* suffix : {".ttf", ".ttc", ".otf"})
            if (file.ends_with(suffix)) ++mappings[file];
    }
    return mappings;
}

// Each font file is mapped once, whatever number of faces, sizes and threads
// draw from it, and whether the faces were reached by name or by listing the
// families (which may name the same file by another path): every mapping
// faults the glyphs it reads in on pages of its own.
TEST(SystemFont, EachFontFileIsMappedOnceForEveryFontAndThreadDrawingFromIt) {
    // A face opened ahead on a worker, as the program's start does, is the
    // face the fonts opened later take.
    std::jthread([] { platform::PrepareSystemFace("ＭＳ Ｐゴシック"); }).join();
    EXPECT_FALSE(platform::ListJapaneseFontFamilies().empty());
    std::vector<std::unique_ptr<platform::RasterFont>> fonts;
    for (const char* face : {"ＭＳ ゴシック", "IPAGothic", "ＭＳ Ｐゴシック"})
        for (std::int32_t height : {-24, -40, 33}) fonts.push_back(platform::OpenRasterFont(face, height));
    {
        // Each font on a thread of its own, so that the faces' handles are
        // drawn on side by side.
        std::vector<std::jthread> workers;
        for (const auto& font : fonts) {
            ASSERT_TRUE(font);
            workers.emplace_back([&font] {
                for (std::uint16_t code = 0x889F; code < 0x889F + 40; ++code) Fetch(*font, code);
            });
        }
    }
    const std::map<std::string, int> mappings = FontFileMappings();
    int gothics = 0;
    for (const auto& [file, count] : mappings) {
        EXPECT_EQ(count, 1) << file;
        if (file.ends_with("/ipag.ttf") || file.ends_with("/ipagp.ttf")) ++gothics;
    }
    EXPECT_EQ(gothics, 2);
    platform::ForgetDrawnGlyphs();
}

// The resident kilobytes of every font file mapped into this process.
std::map<std::string, long> FontFileResidentKb() {
    std::map<std::string, long> resident;
    std::ifstream smaps("/proc/self/smaps");
    std::string file;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind("Rss:", 0) == 0) {
            if (!file.empty()) resident[file] += std::stol(line.substr(4));
            continue;
        }
        // A mapping's first line: its range, then the path if it has one.
        if (line.find(':') != std::string::npos && line.find('-') < line.find(' ')) {
            const std::size_t path = line.find('/');
            file.clear();
            if (path == std::string::npos) continue;
            for (const char* suffix : {".ttf", ".ttc", ".otf"})
                if (line.ends_with(suffix)) file = line.substr(path);
        }
    }
    return resident;
}

// The font files' pages given back are read again when glyphs need them:
// the glyphs are drawn the same, without a page kept meanwhile.
TEST(SystemFont, FontFilePagesGivenBackAreReadAgainForTheSameGlyphs) {
    const std::uint16_t codes[] = {0x82A0, 0x8EA0, 0x41, 0x9A40, 0x88A0};
    auto font = platform::OpenRasterFont("ＭＳ Ｐ明朝", -36);
    ASSERT_TRUE(font);
    std::vector<Fetched> drawn;
    for (std::uint16_t code : codes) drawn.push_back(Fetch(*font, code));
    long before = 0;
    for (const auto& [file, kb] : FontFileResidentKb()) before += kb;
    EXPECT_GT(before, 0);
    platform::ReleaseFontFilePages();
    for (const auto& [file, kb] : FontFileResidentKb()) EXPECT_EQ(kb, 0) << file;
    platform::ForgetDrawnGlyphs();
    auto again = platform::OpenRasterFont("ＭＳ Ｐ明朝", -36);
    ASSERT_TRUE(again);
    for (std::size_t i = 0; i < std::size(codes); ++i) EXPECT_TRUE(Fetch(*again, codes[i]) == drawn[i]) << i;
    platform::ForgetDrawnGlyphs();
}

// The faces keep what they drew: another font of the same face and size, a
// glyph fetched again after others, and a glyph drawn again after the kept
// ones were forgotten or pushed out by newer ones are all the same glyph.
TEST(SystemFont, KeptGlyphsAreTheGlyphsDrawnAnew) {
    // あ, 資, A, a full-width space (a blank box), and a code without a
    // character.
    const std::uint16_t codes[] = {0x82A0, 0x8EA0, 0x41, 0x8140, 0x9880};
    platform::ForgetDrawnGlyphs();
    auto first = platform::OpenRasterFont("ＭＳ ゴシック", -96);
    auto second = platform::OpenRasterFont("ＭＳ ゴシック", -96);
    ASSERT_TRUE(first && second);
    std::vector<Fetched> drawn;
    for (std::uint16_t code : codes) drawn.push_back(Fetch(*first, code));
    EXPECT_EQ(drawn[4].size, kGlyphError);
    EXPECT_GT(drawn[0].size, 0u);
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_TRUE(Fetch(*second, codes[i]) == drawn[i]) << i;
        EXPECT_TRUE(Fetch(*first, codes[i]) == drawn[i]) << i;
    }
    platform::ForgetDrawnGlyphs();
    for (std::size_t i = 0; i < std::size(codes); ++i) EXPECT_TRUE(Fetch(*second, codes[i]) == drawn[i]) << i;

    // At an em of 2000 pixels a kanji takes about half a megabyte: a few
    // dozen of them pass the faces' budget and push the first one out.
    auto large = platform::OpenRasterFont("ＭＳ ゴシック", -2000);
    ASSERT_TRUE(large);
    const Fetched kept = Fetch(*large, 0x8EA0);
    for (std::uint16_t code = 0x889F; code < 0x889F + 24; ++code) Fetch(*large, code);
    EXPECT_TRUE(Fetch(*large, 0x8EA0) == kept);
    EXPECT_TRUE(Fetch(*second, 0x8EA0) == drawn[1]);
    platform::ForgetDrawnGlyphs();
}

// The ASCII, the full-width marks, every kana and a few hundred kanji: the
// codes the system-font tests draw at several ems.
std::vector<std::uint16_t> AsciiMarksKanaAndKanji() {
    std::vector<std::uint16_t> codes;
    const std::pair<std::uint16_t, std::uint16_t> ranges[] = {{0x20, 0x7F},     {0x8140, 0x81AD}, {0x829F, 0x82F2},
                                                              {0x8340, 0x8397}, {0x889F, 0x88FD}, {0x8940, 0x89FD}};
    for (const auto& [first, end] : ranges)
        for (std::uint16_t code = first; code < end; ++code) codes.push_back(code);
    return codes;
}

// A glyph is measured from its load and drawn only when its rows are asked
// for: for every kana, a few hundred kanji, the ASCII and full-width marks
// at three ems, the rows, when asked after the measures, fill exactly the
// box the measures gave (a drawing that filled another box fails the fetch).
TEST(SystemFont, RowsDrawnAfterTheMeasuresFillTheBoxTheMeasuresGave) {
    const std::vector<std::uint16_t> codes = AsciiMarksKanaAndKanji();
    for (const std::int32_t em : {-16, -128, -51}) {
        platform::ForgetDrawnGlyphs();
        auto font = platform::OpenRasterFont("ＭＳ ゴシック", em);
        ASSERT_TRUE(font);
        int inked = 0;
        for (const std::uint16_t code : codes) {
            GlyphOutlineMetrics measured;
            const std::uint32_t size = font->GetGlyphOutline(code, &measured, nullptr, 0);
            if (size == kGlyphError || size == 0) continue;
            ++inked;
            EXPECT_EQ(size, platform::GlyphBitmapPitch(measured.blackBoxX) * measured.blackBoxY) << code;
            std::vector<std::uint8_t> rows(size);
            GlyphOutlineMetrics drawn;
            ASSERT_EQ(font->GetGlyphOutline(code, &drawn, rows.data(), size), size) << "em " << em << ", code " << code;
            if (code != 0x20 && code != 0x8140) {  // the spaces' box is one blank pixel
                EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](std::uint8_t b) { return b != 0; })) << code;
            }
        }
        EXPECT_GT(inked, 600) << "em " << em;
    }
    platform::ForgetDrawnGlyphs();
}

// Glyphs drawn from the outline kept at their load are the glyphs FreeType
// renders from a glyph slot loaded again: every kana, a few hundred kanji,
// the ASCII and full-width marks, at three ems of two faces, measures and
// rows alike.
TEST(SystemFont, GlyphsDrawnFromTheKeptOutlineAreTheSlotsRendering) {
    const std::vector<std::uint16_t> codes = AsciiMarksKanaAndKanji();
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ 明朝"}) {
        for (const std::int32_t em : {-16, -128, -51}) {
            std::vector<Fetched> kept;
            platform::ForgetDrawnGlyphs();
            auto font = platform::OpenRasterFont(face, em);
            ASSERT_TRUE(font);
            for (const std::uint16_t code : codes) kept.push_back(Fetch(*font, code));
            platform::ForgetDrawnGlyphs();
            platform::font_detail::DrawSystemGlyphsThroughSlotsForTesting(true);
            auto again = platform::OpenRasterFont(face, em);
            ASSERT_TRUE(again);
            for (std::size_t i = 0; i < codes.size(); ++i)
                EXPECT_TRUE(Fetch(*again, codes[i]) == kept[i]) << "em " << em << ", code " << codes[i];
            platform::font_detail::DrawSystemGlyphsThroughSlotsForTesting(false);
        }
    }
    platform::ForgetDrawnGlyphs();
}

// The coverage a face keeps beside a drawn glyph, which fonts of one face and
// size share, is the reduction of the glyph's outline for whatever ascent,
// factor and size the asker gives, asked in turn from two fonts, again after
// another reduction of the same glyph and after the kept glyphs were
// forgotten. The synthetic face keeps none.
TEST(SystemFont, SharedCoverageIsTheOutlinesReductionForWhatIsAsked) {
    platform::ForgetDrawnGlyphs();
    auto first = platform::OpenRasterFont("ＭＳ ゴシック", -128);
    auto second = platform::OpenRasterFont("ＭＳ ゴシック", -128);
    ASSERT_TRUE(first && second);
    const std::int32_t ascent = first->Metrics().ascent;
    struct Ask {
        std::int32_t ascent, factor, width, height;
    };
    const Ask asks[] = {{ascent, 4, 32, 34}, {ascent, 4, 32, 34}, {ascent - 5, 4, 32, 34},
                        {ascent, 2, 64, 68},  {ascent, 4, 30, 20}, {ascent, 4, 32, 34}};
    for (int round = 0; round < 2; ++round) {
        for (const std::uint16_t code : {std::uint16_t{0x82A0}, std::uint16_t{0x8EA0}, std::uint16_t{0x41}}) {
            const Fetched outline = Fetch(*first, code);
            ASSERT_GT(outline.size, 0u);
            const GlyphBitmap bitmap{outline.bits.data(),       outline.bits.size(),
                                     platform::GlyphBitmapPitch(outline.metrics.blackBoxX),
                                     outline.metrics.blackBoxX, outline.metrics.blackBoxY,
                                     outline.metrics.originX,   outline.metrics.originY};
            for (std::size_t i = 0; i < std::size(asks); ++i) {
                const Ask& ask = asks[i];
                platform::RasterFont& font = i % 2 ? *second : *first;
                const auto shared = font.SharedCoverage(code, ask.ascent, ask.factor, ask.width, ask.height);
                ASSERT_TRUE(shared);
                EXPECT_EQ(*shared, Reduce(bitmap, ask.ascent, ask.factor, ask.width, ask.height))
                    << "round " << round << ", code " << code << ", ask " << i;
            }
        }
        EXPECT_FALSE(first->SharedCoverage(0x9880, ascent, 4, 32, 34));  // no character
        platform::ForgetDrawnGlyphs();
    }
    platform::SetFontBackend(FontBackend::Synthetic);
    auto synthetic = platform::OpenRasterFont("Synthetic Gothic", -32);
    platform::SetFontBackend(FontBackend::System);
    ASSERT_TRUE(synthetic);
    EXPECT_FALSE(synthetic->SharedCoverage(0x82A0, synthetic->Metrics().ascent, 4, 8, 8));
}

// Measured from the face's store, from several threads at once, a glyph has
// the bytes and metrics the font's own measure gives, drawn before or not;
// a code without a character is an error; the synthetic face keeps no store.
TEST(SystemFont, SharedGlyphOutlineMeasuresAsGetGlyphOutlineDoes) {
    platform::ForgetDrawnGlyphs();
    auto shared = platform::OpenRasterFont("ＭＳ ゴシック", -96);
    auto own = platform::OpenRasterFont("ＭＳ ゴシック", -96);
    ASSERT_TRUE(shared && own);
    const std::uint16_t codes[] = {0x82A0, 0x8EA0, 0x41, 0x8140, 0x889F, 0x9880};
    std::vector<std::optional<std::uint32_t>> bytes(std::size(codes) * 4);
    std::vector<platform::GlyphOutlineMetrics> metrics(bytes.size());
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < 4; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t i = 0; i < std::size(codes); ++i)
                    bytes[t * std::size(codes) + i] =
                        shared->SharedGlyphOutline(codes[i], &metrics[t * std::size(codes) + i]);
            });
    }
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const std::uint16_t code = codes[k % std::size(codes)];
        platform::GlyphOutlineMetrics expected;
        const std::uint32_t expectedBytes = own->GetGlyphOutline(code, &expected, nullptr, 0);
        ASSERT_TRUE(bytes[k]) << code;
        EXPECT_EQ(*bytes[k], expectedBytes) << code;
        if (expectedBytes == platform::kGlyphError) continue;
        const auto fields = [](const platform::GlyphOutlineMetrics& m) {
            return std::tuple(m.blackBoxX, m.blackBoxY, m.originX, m.originY, m.cellIncX, m.cellIncY);
        };
        EXPECT_EQ(fields(metrics[k]), fields(expected)) << code;
    }
    EXPECT_EQ(shared->SharedGlyphOutline(0x9880, nullptr), std::optional<std::uint32_t>(platform::kGlyphError));
    platform::SetFontBackend(FontBackend::Synthetic);
    auto synthetic = platform::OpenRasterFont("Synthetic Gothic", -32);
    platform::SetFontBackend(FontBackend::System);
    ASSERT_TRUE(synthetic);
    EXPECT_FALSE(synthetic->SharedGlyphOutline(0x82A0, nullptr));
}

TEST(SystemFont, ListsTheInstalledJapaneseFamiliesByTheirJapaneseNames) {
    const std::vector<platform::FontFamily> families = platform::ListJapaneseFontFamilies();
    auto find = [&](const std::string& name) {
        return std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.name == name; });
    };
    const auto gothic = find("IPAゴシック");
    ASSERT_NE(gothic, families.end());
    EXPECT_NE(find("IPA Pゴシック"), families.end());
    EXPECT_EQ(find("IPAGothic"), families.end());  // one entry per family
    EXPECT_EQ(gothic->metrics.internalLeading, gothic->metrics.height - 16);
    EXPECT_GT(gothic->metrics.aveCharWidth, 0);
}

// The faces the game names are listed where the family that stands in for
// them is installed, measured as that family, once each and after the
// installed families.
TEST(SystemFont, ListsTheNamesTheGameAsksForAsTheFamiliesTheyDrawWith) {
    const std::vector<platform::FontFamily> families = platform::ListJapaneseFontFamilies();
    auto find = [&](const std::string& name) {
        return std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.name == name; });
    };
    const std::pair<const char*, const char*> standIns[] = {
        {"ＭＳ ゴシック", "IPAゴシック"}, {"ＭＳ Ｐゴシック", "IPA Pゴシック"}};
    for (const auto& [asked, installed] : standIns) {
        SCOPED_TRACE(asked);
        const auto alias = find(asked);
        const auto family = find(installed);
        ASSERT_NE(alias, families.end());
        ASSERT_NE(family, families.end());
        EXPECT_GT(alias, family);
        EXPECT_EQ(alias->fixedPitch, family->fixedPitch);
        EXPECT_EQ(alias->metrics.height, family->metrics.height);
        EXPECT_EQ(alias->metrics.aveCharWidth, family->metrics.aveCharWidth);
        const auto named = [name = asked](const auto& f) { return f.name == name; };
        EXPECT_EQ(std::count_if(families.begin(), families.end(), named), 1);
    }
}

// A list made ahead on a worker, as the program's start makes it, is the list
// the next listing gives; the one after lists afresh (a second preparation
// before that is the same list again), and a test on the synthetic faces
// still gets its own list while one waits.
TEST(SystemFont, AFamilyListMadeAheadIsTheListTheNextListingGives) {
    const auto names = [](const std::vector<platform::FontFamily>& families) {
        std::vector<std::pair<std::string, std::int32_t>> named;
        for (const auto& family : families) named.emplace_back(family.name, family.metrics.aveCharWidth);
        return named;
    };
    const auto listed = names(platform::ListJapaneseFontFamilies());
    ASSERT_FALSE(listed.empty());
    std::jthread([] { platform::PrepareJapaneseFontFamilies(); }).join();
    platform::PrepareJapaneseFontFamilies();  // one list waits already: nothing more
    platform::SetFontBackend(platform::FontBackend::Synthetic);
    EXPECT_EQ(platform::ListJapaneseFontFamilies().size(), 5u);
    platform::SetFontBackend(platform::FontBackend::System);
    EXPECT_EQ(names(platform::ListJapaneseFontFamilies()), listed);
    EXPECT_EQ(names(platform::ListJapaneseFontFamilies()), listed);
    // A listing while one is being made waits for it rather than listing
    // beside it.
    std::jthread worker([] { platform::PrepareJapaneseFontFamilies(); });
    EXPECT_EQ(names(platform::ListJapaneseFontFamilies()), listed);
}

}  // namespace
