// The line-break table's defaults and additions, and when two text
// attributes count as equal for appending.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "kernel/guid.h"
#include "kernel/ref_ptr.h"
#include "sprite/text/kinsoku_table.h"
#include "sprite/text/text_attrib.h"
#include "sprite/text/text_sprite_effector.h"
#include "sprite/text/text_walk.h"

namespace {

TEST(KinsokuTable, TheDefaultsListTheJapaneseRules) {
    KLibKinsokuTable table;
    EXPECT_EQ(table.Size(), 105u);
    struct Case {
        std::uint16_t code;
        std::uint32_t flags;
    };
    // A double-byte code has its lead byte in the high half, so the bytes 82 A0 are 0x82A0, while
    // a single-byte character is its own code. Characters without a rule read as 0.
    const Case cases[] = {
        {0x8142, kKinsokuNoBegin},  // 。
        {0x8176, kKinsokuNoBegin},  // 」
        {0x815B, kKinsokuNoBegin},  // ー
        {0x82C1, kKinsokuNoBegin},  // っ
        {'!', kKinsokuNoBegin},     {0xDF, kKinsokuNoBegin},
        {0x8175, kKinsokuNoEnd},    // 「
        {'\\', kKinsokuNoEnd},      {'"', kKinsokuNoEnd},
        {0x82A0, 0},                // あ
        {'a', 0},
    };
    for (const Case& c : cases) EXPECT_EQ(table.FlagsOf(c.code), c.flags) << std::hex << c.code;
}

TEST(KinsokuTable, AddingCharsOrsFlagsIntoEntriesAndStopsAtTheEnd) {
    KLibKinsokuTable table;
    // The first character has no flags by default and gets just the new one; the second already
    // has kKinsokuNoBegin and must keep it beside the new flag.
    table.AddChars("あ。", kKinsokuNoSplitPair);
    // Null and empty text are both accepted and add nothing.
    table.AddChars(nullptr, kKinsokuInert);
    table.AddChars("", kKinsokuInert);
    EXPECT_EQ(table.FlagsOf(0x82A0), kKinsokuNoSplitPair);
    EXPECT_EQ(table.FlagsOf(0x8142), kKinsokuNoBegin | kKinsokuNoSplitPair);
    // Clearing removes the defaults as well, so the sizes below count just what this test adds.
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    // A lead byte before the terminating zero is one single-byte character.
    table.AddChars("a\x82", kKinsokuNoEnd);
    EXPECT_EQ(table.FlagsOf('a'), kKinsokuNoEnd);
    EXPECT_EQ(table.FlagsOf(0x82), kKinsokuNoEnd);
    // Two entries show that the terminating zero was not taken as a trail byte, which would have
    // carried the scan past the end of the text.
    EXPECT_EQ(table.Size(), 2u);
}

// Codes arrive in any order, twice and after a clear; every code is found
// with the flags it gathered and no other code has any.
TEST(KinsokuTable, EveryCodeIsFoundWhateverTheOrderItCameIn) {
    KLibKinsokuTable table;
    table.Clear();
    struct Addition {
        const char* text;
        std::uint32_t flags;
    };
    // Several codes come back with another flag: 'a' gets kKinsokuNoEnd from "acb" and
    // kKinsokuInert from "ba", and must end up with both. The letters are out of order on purpose
    // of the lookup check below.
    const Addition additions[] = {
        {"zyx", kKinsokuNoBegin}, {"acb", kKinsokuNoEnd},       {"ゃあ。", kKinsokuNoSplitPair},
        {"ba", kKinsokuInert},    {"。ゃ~ ", kKinsokuNoBegin},
    };
    std::map<std::uint16_t, std::uint32_t> expected;
    for (const Addition& addition : additions) {
        table.AddChars(addition.text, addition.flags);
        // The model splits the text with TextCharWalker, so the test checks how codes are stored
        // and merged, not where characters begin and end.
        for (TextCharWalker walker(addition.text); !walker.AtEnd(); walker.Next()) {
            expected[walker.Code()] |= addition.flags;
        }
    }
    // The five texts hold 11 different codes; a repeated code must merge into its entry instead of
    // adding one.
    EXPECT_EQ(table.Size(), expected.size());
    // The counter is wider than a code because a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto found = expected.find(static_cast<std::uint16_t>(code));
        ASSERT_EQ(table.FlagsOf(static_cast<std::uint16_t>(code)), found == expected.end() ? 0u : found->second)
            << std::hex << code;
    }
}

// Exists to give the attribute an effector pointer that is not null; nothing here applies it.
class NullEffector final : public KLibTextSpriteEffector {
public:
    void Apply(KLibTextSpriteContainer*, float) override {}
};

TEST(TextAttrib, EqualityComparesWhatAppendingDependsOn) {
    auto effector = ref_ptr<NullEffector>::New();
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so the effector has to
        // arrive as a parameter.
        void (*change)(KLibTextAttrib&, KLibTextSpriteEffector*);
        bool same;
    };
    // The rows marked true are differences IsSameAs passes over: the face names, the under layer
    // mark, and a colour or size whose flag is not set. A change of the flags alone does count,
    // even with equal values behind them.
    const Case cases[] = {
        {"nothing", [](KLibTextAttrib&, KLibTextSpriteEffector*) {}, true},
        {"face", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.font.face = "x"; }, true},
        {"ruby face", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.font.rubyFace = "x"; }, true},
        {"under layer", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.hasUnderLayer = 1; }, true},
        {"colour without its flag", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.color[1] = 5; }, true},
        {"size without its flag", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.size = 5; }, true},
        {"flags", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.flags = kTextAttribSize; }, false},
        {"pitch", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.font.fixedPitch = 20; }, false},
        {"gap", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.font.lineGap = 2; }, false},
        {"font set", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.font.fontSet.Data1 ^= 1; }, false},
        {"ruby set", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.font.rubyFontSet.Data4[7] ^= 1; }, false},
        {"alignment", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.alignment = kTextAlignRight; }, false},
        {"effector",
         [](KLibTextAttrib& a, KLibTextSpriteEffector* e) { a.effector.ResetCom(e); }, false},
        {"wait", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.revealWait = 1; }, false},
        {"fade", [](KLibTextAttrib& a, KLibTextSpriteEffector*) { a.fadeTime = 1; }, false},
    };
    for (const Case& c : cases) {
        // Both attributes are made anew for each row, so the row's change is the sole difference
        // between them.
        KLibTextAttrib a;
        KLibTextAttrib b;
        c.change(b, effector.Get());
        EXPECT_EQ(a.IsSameAs(b), c.same) << c.what;
        // Asked from both sides, since the answer must not depend on which attribute is the
        // changed one.
        EXPECT_EQ(b.IsSameAs(a), c.same) << c.what;
    }
}

TEST(TextAttrib, EachFlagComparesTheFieldsItGoverns) {
    struct Case {
        std::uint32_t flag;
        void (*change)(KLibTextAttrib&);
    };
    // These values must differ from the defaults, or the change would go unnoticed. Colour and
    // size appear in the test above too, where without their flags the same kind of change is
    // ignored.
    const Case cases[] = {
        {kTextAttribColor, [](KLibTextAttrib& a) { a.color[1] = 0xFF0000FF; }},
        {kTextAttribRubyColor, [](KLibTextAttrib& a) { a.rubyColor[0] = 1; }},
        {kTextAttribSize, [](KLibTextAttrib& a) { a.size = 40; }},
        {kTextAttribRubySize, [](KLibTextAttrib& a) { a.rubySize = 12; }},
        {kTextAttribPoint, [](KLibTextAttrib& a) { a.pointValues[1] = 3; }},
    };
    for (const Case& c : cases) {
        KLibTextAttrib a;
        a.flags = c.flag;
        // Copied after the flag is set, so both sides carry it and a mismatch can come just from
        // the governed field.
        KLibTextAttrib b = a;
        // Setting a flag on both sides must not itself make them unequal.
        EXPECT_TRUE(a.IsSameAs(b)) << c.flag;
        c.change(b);
        EXPECT_FALSE(a.IsSameAs(b)) << c.flag;
    }
}

TEST(TextAttrib, TheDefaultsAreTheGamesFontSetsAndFaces) {
    KLibTextAttrib a;
    EXPECT_EQ(a.font.lineGap, 14);
    EXPECT_EQ(a.font.fixedPitch, 0);
    // The sets are compared as GUIDs parsed from text, so changing a default set means changing
    // its string here.
    EXPECT_EQ(a.font.fontSet, ParseGuid("{583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}"));
    EXPECT_EQ(a.font.rubyFontSet, ParseGuid("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}"));
    EXPECT_EQ(a.font.face, "ＭＳ Ｐ明朝");
    // The under layer's font has its faces filled in by default too, although hasUnderLayer starts
    // at 0.
    EXPECT_EQ(a.underFont.rubyFace, "ＭＳ Ｐ明朝");
    EXPECT_EQ(a.alignment, kTextAlignLeft);
    EXPECT_EQ(a.hasUnderLayer, 0);
}

}  // namespace
