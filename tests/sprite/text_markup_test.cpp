// The markup reader: escapes, both tag forms, unclosed tags; and the built-in
// tags read from a tag's text: colours of 6 or 8 digits, ruby separators.
#include "sprite/text/text_markup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Records what the reader hands on, plain runs as "p:" and tags as "t:".
class RecordingSink final : public KLibTextMarkupSink {
public:
    void AppendPlain(const std::string& text) override { events.push_back("p:" + text); }
    void Tag(const std::string& tag) override { events.push_back("t:" + tag); }
    std::vector<std::string> events;
};

struct ParseCase {
    const char* text;
    bool ok;
    std::vector<std::string> events;
};

TEST(TextMarkup, ReadsPlainRunsEscapesAndTagsInOrder) {
    const ParseCase cases[] = {
        {"abc", true, {"p:abc"}},
        {"a\\<b\\>c", true, {"p:a<b>c"}},
        {"\\\\", true, {"p:\\"}},
        {"a<#ff0000>x", true, {"p:a", "t:<#ff0000>", "p:x"}},
        {"<#ff0000><x=y>", true, {"t:<#ff0000>", "t:<x=y>"}},
        {"＜＃00ff00＞緑", true, {"t:＜＃00ff00＞", "p:緑"}},
        {"前<漢字=かんじ>後", true, {"p:前", "t:<漢字=かんじ>", "p:後"}},
        {"＜漢字＝かんじ＞", true, {"t:＜漢字＝かんじ＞"}},
        // A tag body holds the other form's brackets.
        {"<a＜b>c", true, {"t:<a＜b>", "p:c"}},
        {"＜a<b>c＞", true, {"t:＜a<b>c＞"}},
        // An escaped double-byte character, and one whose trail byte is "\".
        {"\\＜表\\", false, {}},
        {"表示", true, {"p:表示"}},
        {"ab\ncd", true, {"p:ab\ncd"}},
        {"", true, {}},
        // Errors: the pending plain characters are dropped.
        {"abc<def", false, {}},
        {"abc＜def", false, {}},
        {"abc\\", false, {}},
        {"a<b>c<d", false, {"p:a", "t:<b>"}},
        {"<abc>＜", false, {"t:<abc>"}},
    };
    for (const ParseCase& c : cases) {
        RecordingSink sink;
        EXPECT_EQ(ParseTextMarkup(c.text, sink), c.ok) << c.text;
        EXPECT_EQ(sink.events, c.events) << c.text;
    }
}

TEST(TextMarkup, TheTrailByteOfADoubleByteCharacterIsNoEscape) {
    // "表" is 0x95 0x5C in Shift-JIS: its second byte is a backslash.
    const std::string table = "表";
    ASSERT_EQ(table, "\x95\x5C");
    RecordingSink sink;
    EXPECT_TRUE(ParseTextMarkup("表<a=b>", sink));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"p:表", "t:<a=b>"}));
}

TEST(TextMarkup, ALeadByteAtTheEndIsOneCharacterAndANullTextIsEmpty) {
    RecordingSink sink;
    EXPECT_TRUE(ParseTextMarkup("ab\x81", sink));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"p:ab\x81"}));
    RecordingSink none;
    EXPECT_TRUE(ParseTextMarkup(nullptr, none));
    EXPECT_TRUE(none.events.empty());
}

struct ColorCase {
    const char* tag;
    TextColorTag kind;
    std::uint32_t color;  // red in bits 0-7 ... alpha in 24-31
};

TEST(TextMarkup, ColourTagsReadTheirDigitsAsANumber) {
    const ColorCase cases[] = {
        {"<#ff0000>", TextColorTag::Color, 0xFF0000FF},
        {"<#00ff00>", TextColorTag::Color, 0xFF00FF00},
        {"<#0000ff>", TextColorTag::Color, 0xFFFF0000},
        {"<#ff000080>", TextColorTag::Color, 0x800000FF},
        {"<#11223344>", TextColorTag::Color, 0x44332211},
        // Three digits are a number, not a short form: 0x000F00.
        {"<#f00>", TextColorTag::Color, 0xFF000F00},
        // Nothing readable leaves white.
        {"<#>", TextColorTag::Color, 0xFFFFFFFF},
        {"<#zz>", TextColorTag::Color, 0xFFFFFFFF},
        {"<#zzzzzzzz>", TextColorTag::Color, 0xFFFFFFFF},
        {"<#ff00000>", TextColorTag::Ignored, 0},
        {"<#ff00000000>", TextColorTag::Ignored, 0},
        {"＜＃00ff00＞", TextColorTag::Color, 0xFF00FF00},
        {"<＃ff0000>", TextColorTag::Color, 0xFF0000FF},
        {"＜#ff000080＞", TextColorTag::Color, 0x800000FF},
        {"<漢字=かんじ>", TextColorTag::NotColor, 0},
        {"<abc>", TextColorTag::NotColor, 0},
    };
    for (const ColorCase& c : cases) {
        std::uint32_t color = 0;
        EXPECT_EQ(ReadTextColorTag(c.tag, color), c.kind) << c.tag;
        if (c.kind == TextColorTag::Color) {
            EXPECT_EQ(color, c.color) << std::hex << c.tag;
        }
    }
}

struct RubyCase {
    const char* tag;
    bool ok;
    const char* base;
    const char* ruby;
};

TEST(TextMarkup, RubyTagsSplitAtTheirFormsSeparatorFirst) {
    const RubyCase cases[] = {
        {"<漢字=かんじ>", true, "漢字", "かんじ"},
        {"＜漢字＝かんじ＞", true, "漢字", "かんじ"},
        {"<漢字＝かんじ>", true, "漢字", "かんじ"},
        {"＜漢字=かんじ＞", true, "漢字", "かんじ"},
        {"<a＝b=c>", true, "a＝b", "c"},
        {"＜a=b＝c＞", true, "a=b", "c"},
        {"<=かんじ>", true, "", "かんじ"},
        {"<漢字=>", true, "漢字", ""},
        {"<abc>", false, "", ""},
        {"＜abc＞", false, "", ""},
    };
    for (const RubyCase& c : cases) {
        std::string base;
        std::string ruby;
        EXPECT_EQ(SplitTextRubyTag(c.tag, base, ruby), c.ok) << c.tag;
        if (!c.ok) continue;
        EXPECT_EQ(base, c.base) << c.tag;
        EXPECT_EQ(ruby, c.ruby) << c.tag;
    }
}

}  // namespace
