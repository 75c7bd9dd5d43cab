// Font sets: tag-command texts turned into styles and stored in the font
// maker; the numbers read as atoi and "%x" read them.
#include "sprite/font/font_set.h"

#include <gtest/gtest.h>

#include "sprite/font/style_numbers.h"
#include "tests/sprite/font/font_test_support.h"

namespace font_set_test {

constexpr GUID kSet = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

FontStyle Style(std::uint32_t flags) {
    FontStyle style;
    style.flags = flags;
    return style;
}

TEST(FontSetText, DescribesTheStyle) {
    // Each text is parsed into a fresh style and must match the expected one in full, so a field
    // the command should have left alone fails the case too.
    struct Case {
        const char* text;
        FontStyle expected;
    };
    FontStyle white = Style(0x1);
    white.textColor = white.textColor2 = 0xFFFFFFFF;
    FontStyle redToBlue = Style(0x3);
    redToBlue.textColor = 0xFF0000FF;   // bytes FF 00 00 FF: red, opaque
    redToBlue.textColor2 = 0xFFFF0000;  // bytes 00 00 FF FF: blue, opaque
    // With no colour given, the edge takes 0x7F000000 for both ends, and bit 0x2000 stays clear
    // because color2 is absent.
    FontStyle edge = Style(0x1000);
    edge.edgeSize = 2;
    edge.edgeColor = edge.edgeColor2 = 0x7F000000;
    FontStyle shadow = Style(0x10);
    shadow.shadowX = -1;
    shadow.shadowY = 3;
    shadow.shadowColor = shadow.shadowColor2 = 0x80000000;
    FontStyle shadow2 = Style(0x300);
    shadow2.shadow2X = 2;
    shadow2.shadow2Color = 0xFF000000;   // "ff": black at alpha 255
    shadow2.shadow2Color2 = 0x7F000000;  // "7f"
    FontStyle blur = Style(0x10000);
    blur.blurX = 3;
    // The key "colour" is not known, so its value is dropped and the default colour stays, while
    // size=1 from the same command still counts.
    FontStyle misspelt = Style(0x1000);
    misspelt.edgeSize = 1;
    misspelt.edgeColor = misspelt.edgeColor2 = 0x7F000000;
    FontStyle second = Style(0x3);
    second.textColor = 0xFF0000FF;
    second.textColor2 = 0xFF00FF00;
    // A well-formed command with an unknown name still parses successfully but leaves the style as
    // constructed.
    FontStyle unknown;
    const Case cases[] = {
        {"<font>", white},
        {"<font color=FF0000ff color2=0000FFff>", redToBlue},
        {"<edge size=2>", edge},
        {"<shadow dx=-1 dy=3 color=00000080>", shadow},
        {"<shadow2 dx=2 color=ff color2=7f>", shadow2},
        {"<blur x=3>", blur},
        {"<edge size=1 colour=FF0000ff>", misspelt},
        {"<font><font color=ff0000ff color2=00ff00ff>", second},
        {"<font color=zz>", white},  // unreadable: the default stays
        {"<unknown a=1>", unknown},
    };
    for (const Case& c : cases) {
        FontStyle style;
        EXPECT_TRUE(ParseFontSetText(c.text, style)) << c.text;
        EXPECT_EQ(style, c.expected) << c.text;
    }
}

// The last command of a layer decides its gradient bit; other layers keep
// theirs.
TEST(FontSetText, ACommandGivenAgainOverwritesItsLayer) {
    FontStyle style;
    // The second font command has no color2, so bit 0x2 set by the first is cleared and both text
    // colours become that of 3, which is 0x03000000. The edge keeps 0x1000 and 0x2000.
    ASSERT_TRUE(ParseFontSetText("<font color=1 color2=2><edge size=1 color=1 color2=2><font color=3>", style));
    EXPECT_EQ(style.flags, 0x1u | 0x1000u | 0x2000u);
    EXPECT_EQ(style.textColor, FontStyleColor(3));
    EXPECT_EQ(style.textColor2, FontStyleColor(3));
}

TEST(FontSetText, ColoursAreRedToAlphaWrittenAndRedFirstStored) {
    EXPECT_EQ(FontStyleColor(0x0000007F), 0x7F000000u);
    // The byte order is reversed: written 11 22 33 44 as red, green, blue, alpha, the stored value
    // has alpha 0x44 on top and red 0x11 lowest.
    EXPECT_EQ(FontStyleColor(0x11223344), 0x44332211u);
    EXPECT_EQ(FontStyleColor(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(StyleNumbers, ReadLikeTheCLibrary) {
    struct DecimalCase {
        const char* text;
        std::int32_t expected;
    };
    // Reading stops at the first character that is no digit, text without digits gives 0, and
    // values out of range stop at the nearest 32-bit limit.
    const DecimalCase decimals[] = {
        {"24", 24},   {" -3x", -3},   {"+7", 7},  {"", 0},     {"x1", 0},
        {"99999999999", INT32_MAX},   {"-99999999999", INT32_MIN}, {"-", 0},
    };
    for (const DecimalCase& c : decimals) EXPECT_EQ(ReadDecimal(c.text), c.expected) << c.text;
    struct HexCase {
        const char* text;
        std::optional<std::uint32_t> expected;
    };
    // No digits at all gives nullopt, which differs from a real 0, though a bare "0x" counts as 0.
    // Nine digits keep the low 32 bits, so the leading 1 of "123456789" is lost, and "-1" wraps to
    // 0xFFFFFFFF.
    const HexCase hexes[] = {
        {"FFFFFFff", 0xFFFFFFFF}, {"ff", 0xFF},         {"0x1F", 0x1F}, {" 7fz", 0x7F}, {"", std::nullopt},
        {"zz", std::nullopt},     {"0x", 0},            {"123456789", 0x23456789},     {"-1", 0xFFFFFFFF},
    };
    for (const HexCase& c : hexes) EXPECT_EQ(ReadHex(c.text), c.expected) << c.text;
}

using RegisterFontSetTest = SyntheticFontTest;

TEST_F(RegisterFontSetTest, StoresTheFontWithTheStyle) {
    StoringFontMaker& maker = PublishedFontMaker();
    ref_ptr<IKFont> font = MakeFont(20);
    ASSERT_EQ(RegisterFontSet(&kSet, font.Get(), "<font color=FF0000ff><edge size=1>"), S_OK);
    ASSERT_EQ(maker.sets.size(), 1u);
    EXPECT_EQ(maker.sets[0].first, kSet);
    EXPECT_EQ(maker.sets[0].second.font.Get(), font.Get());
    EXPECT_EQ(maker.sets[0].second.style.flags, 0x1001u);
    // None of these holds a complete command; "<font" lacks its closing bracket. Each call must
    // fail before anything reaches the maker, which the final size check confirms.
    for (const char* nothing : {"", "no commands", "<font"}) {
        EXPECT_EQ(RegisterFontSet(&kSet, font.Get(), nothing), E_FAIL) << nothing;
    }
    EXPECT_EQ(RegisterFontSet(&kSet, font.Get(), nullptr), E_FAIL);
    EXPECT_EQ(maker.sets.size(), 1u);
}

}  // namespace font_set_test
