// The width rule of save names and the cut on character boundaries.
#include "save/name_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace name_text_test {

TEST(LimitSaveNameWidthTest, KeepsTheWidestPrefixWithinTwentyFourAndDropsControlBytes) {
    struct Case {
        std::string text;
        std::string limited;
    };
    const std::string twelveWide = "一二三四五六七八九十一二";
    const std::vector<Case> cases{
        {"", ""},
        {"セーブ1", "セーブ1"},
        {twelveWide, twelveWide},
        {twelveWide + "三", twelveWide},                        // a 13th full-width character
        {std::string(23, 'a') + "あ", std::string(23, 'a')},    // width 25
        {std::string(23, 'a') + "b", std::string(24, 'a').replace(23, 1, "b")},
        {std::string(22, 'a') + "あ", std::string(22, 'a') + "あ"},
        {"ｱｲｳ", "ｱｲｳ"},                                         // half-width katakana count 1
        {"a\tb\rc\x7F" "d", "abcd"},                            // control bytes and DEL left out
        {"あ\x80" "い", "あい"},                                // a stray byte outside both ranges
    };
    for (const Case& c : cases) EXPECT_EQ(LimitSaveNameWidth(c.text), c.limited) << c.text;
}

TEST(CutAtCharacterTest, NeverSplitsADoubleByteCharacter) {
    struct Case {
        std::string text;
        std::size_t bytes;
        std::string cut;
    };
    const std::vector<Case> cases{
        {"鈴木あいう", 6, "鈴木あ"},
        {"a鈴木あいう", 6, "a鈴木"},  // the third full-width character would need byte 7
        {"abc", 6, "abc"},
        {std::string(23, 'a') + "あ", 24, std::string(23, 'a')},
        {"", 6, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutAtCharacter(c.text, c.bytes), c.cut) << c.text;
}

}  // namespace name_text_test
