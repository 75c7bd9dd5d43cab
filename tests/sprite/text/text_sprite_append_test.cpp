// Appending text to a text sprite: records, shared attributes, ruby flags,
// measuring, fixed pitch, the line-break table, Clear and the attribute that
// survives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kernel/app.h"
#include "tests/sprite/text/text_sprite_support.h"

namespace {

using TextSpriteAppendTest = TextSpriteTest;

TEST_F(TextSpriteAppendTest, NullAppendsNothingAndEmptyOnlyMarksForLayout) {
    auto text = NewText();
    // The frames use up the layout mark a new sprite starts with. Without them the NeedsLayout
    // check after the null text could not tell whether AddText had set it.
    RunFrames(2);
    text->AddText(nullptr);
    EXPECT_TRUE(text->GetChars().empty());
    EXPECT_FALSE(text->NeedsLayout());
    text->AddText("");
    EXPECT_TRUE(text->GetChars().empty());
    EXPECT_TRUE(text->NeedsLayout());
}

TEST_F(TextSpriteAppendTest, ControlCharactersAreDroppedAndALineFeedBreaks) {
    auto text = NewText();
    // Eight bytes give five records. The carriage return, the tab and 0x7F leave nothing behind,
    // and the line feed becomes a record of code 1 with neither attribute nor sprite, so code that
    // walks the records must expect null in both.
    text->AddText("ab\r\ncd\t\x7F");
    EXPECT_EQ(CodesOf(*text), (std::vector<std::uint32_t>{'a', 'b', 1, 'c', 'd'}));
    EXPECT_EQ(text->GetChars()[2].flags, kTextCharBreak);
    EXPECT_FALSE(text->GetChars()[2].attrib);
    EXPECT_FALSE(text->GetChars()[2].child);
    // A lead byte that ends the text is one single-byte character (which
    // the font cannot draw: a full-width space).
    text->Clear();
    // 0x82 opens a two-byte Shift_JIS character, but the terminator follows it. The reader must
    // not take the terminator as the second byte, or it would run past the end of the string.
    text->AddText("x\x82");
    EXPECT_EQ(CodesOf(*text), (std::vector<std::uint32_t>{'x', kTextFullWidthSpace}));
}

TEST_F(TextSpriteAppendTest, EachVisibleCharacterGetsAContainerUnderTheText) {
    auto text = NewText(400, 200, false);
    text->AddText("あい\nう");
    // Four records but three children, since the line feed has no container. From the break on the
    // two indices part: children[2] belongs to record 3.
    const std::vector<KLibJob*> children = ChildrenOf(text.Get());
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], text->GetChars()[0].child.Get());
    EXPECT_EQ(children[2], text->GetChars()[3].child.Get());
    for (KLibJob* child : children) EXPECT_EQ(child->GetKey(), 0);
}

TEST_F(TextSpriteAppendTest, EqualAttributesShareOneObject) {
    auto text = NewText();
    text->SetColor(0xFF0000FF);
    text->AddText("a");
    KLibTextAttrib* first = text->GetSharedAttrib();
    // Setting the same colour again must not cost a new object: attributes are compared by
    // content, and the records of "a" and "b" point to one.
    text->SetColor(0xFF0000FF);
    text->AddText("b");
    EXPECT_EQ(text->GetSharedAttrib(), first);
    text->GetFont()->face = "ＭＳ ゴシック";
    text->AddText("c");
    EXPECT_EQ(text->GetSharedAttrib(), first);
    // A different colour is the first change here that needs a new object. It must not be written
    // into the shared one, because the records of "a", "b" and "c" still refer to that and would
    // change colour with it.
    text->SetColor(0xFF00FF00);
    text->AddText("d");
    EXPECT_NE(text->GetSharedAttrib(), first);
    // Characters appended earlier keep their object.
    EXPECT_EQ(text->GetChars()[0].attrib.Get(), first);
    EXPECT_EQ(text->GetChars()[3].attrib.Get(), text->GetSharedAttrib());
    EXPECT_EQ(text->GetChars()[3].attrib->color[0], 0xFF00FF00u);
}

TEST_F(TextSpriteAppendTest, RubyBasesAndRubyCarryTheirFlags) {
    struct Case {
        const char* base;
        const char* ruby;
        std::vector<std::uint32_t> flags;
    };
    // Read across the cases, each base record has 0x200, the first adds 0x100 and the last 0x400,
    // while 0x2000 stands on all but the last and 0x1000 on all but the first. A lone base is
    // first and last at once: 0x100 + 0x200 + 0x400 = 0x700. Ruby records follow the base with
    // 0x10 each, 0x20 on the first and 0x40 on the last, so three give 0x30, 0x10, 0x50 and one
    // gives 0x70.
    const Case cases[] = {
        {"字", "じ", {0x700, 0x70}},
        {"漢字", "かんじ", {0x2300, 0x1600, 0x30, 0x10, 0x50}},
        {"一二三", "い", {0x2300, 0x3200, 0x1600, 0x70}},
        // Control characters do not count; an empty ruby still keeps the base whole.
        {"漢\r字", "か\rん", {0x2300, 0x1600, 0x30, 0x50}},
        {"漢字", "", {0x2300, 0x1600}},
        // A ruby needs a base.
        {"\r", "かな", {}},
    };
    for (const Case& c : cases) {
        auto text = NewText(400, 200, false);
        text->AddText(c.base, c.ruby);
        EXPECT_EQ(FlagsOf(*text), c.flags) << c.base;
    }
}

TEST_F(TextSpriteAppendTest, ARubyInTheTextsOwnFontSetTakesTheLineGapsSize) {
    auto text = NewText(400, 200, false);
    KLibTextFontDesc font;
    // Naming the same set for text and ruby is what triggers the rule. The line gap of 9 then
    // serves as the ruby's size, as if it had been set as an override.
    font.rubyFontSet = font.fontSet;
    font.lineGap = 9;
    text->SetFont(font);
    text->AddText("字", "じ");
    const KLibTextAttrib& shared = *text->GetSharedAttrib();
    EXPECT_TRUE(shared.flags & kTextAttribRubySize);
    EXPECT_EQ(shared.rubySize, 9);
    // The ruby is measured at that size in the text's set.
    EXPECT_EQ(text->GetChars()[1].glyph.size, 9);
    // The derived size goes into the shared object only. The current attribute, which the setters
    // write to, keeps showing just what the caller asked for.
    EXPECT_FALSE(text->GetCurrentAttrib()->flags & kTextAttribRubySize);
}

TEST_F(TextSpriteAppendTest, CharactersAreMeasuredAndUnmeasurableOnesBecomeSpaces) {
    auto text = NewText(400, 200, false);
    // The bytes 0x85 0x40 form one two-byte code the font has no glyph for. The record's code is
    // replaced as well as its measure, so it still takes up a full-width space on the line.
    text->AddText("あa\x85\x40");
    ASSERT_EQ(text->GetChars().size(), 3u);
    EXPECT_EQ(text->GetChars()[0].glyph, GlyphOf(0x82A0));
    EXPECT_EQ(text->GetChars()[1].glyph, GlyphOf('a'));
    EXPECT_EQ(text->GetChars()[2].code, kTextFullWidthSpace);
    EXPECT_EQ(text->GetChars()[2].glyph, GlyphOf(kTextFullWidthSpace));
    EXPECT_GT(text->GetChars()[2].glyph.advance, 0);
}

// Texts appended under changing sizes, colours and ruby sizes, plain and
// marked up (an unmeasurable code among them): every record is measured as
// the glyph of its own attribute and kind (base or ruby) measures alone.
TEST_F(TextSpriteAppendTest, EachAppendedRecordIsMeasuredWithItsOwnAttribute) {
    auto text = NewText(400, 200, false);
    text->AddText("字あ");
    text->SetFontSize(30);
    text->AddText("字あ", "じ");
    text->SetRubyFontSize(20);
    text->AddText("字", "じ\x85\x40");
    text->SetColor(0xFF00FF00);
    // Zero removes the size override, so base characters go back to the set's 24. The ruby size of
    // 20 is a separate override and stays, which is why the ruby in the marked-up text below still
    // measures 20.
    text->SetFontSize(0);
    text->AddText("字a");
    text->SetText("あ<字=じ>い<#ff0000>う");
    std::vector<std::int16_t> sizes;
    for (const KLibTextChar& character : text->GetChars()) {
        if (character.IsBreak()) continue;
        KLibGlyphInfo alone;
        // Asking for the measure alone, with no picture or rectangle, gives an independent value
        // to compare with the one stored on appending.
        ASSERT_EQ(text->RealizeBg(&character, nullptr, nullptr, &alone), S_OK) << std::hex << character.code;
        EXPECT_EQ(character.glyph, alone) << std::hex << character.code;
        sizes.push_back(character.glyph.size);
    }
    // By call: 24 24, then 30 30 with ruby 12, then 30 with ruby 20 20, then 24 24, and last 24 24
    // with ruby 20 and 24 24 from the markup. The first ten are still there because SetText adds
    // to the records and does not replace them.
    EXPECT_EQ(sizes, (std::vector<std::int16_t>{24, 24, 30, 30, 12, 30, 20, 20, 24, 24, 24, 24, 20, 24, 24}));
}

TEST_F(TextSpriteAppendTest, AFixedPitchCentresEachGlyphInItsCell) {
    auto text = NewText(400, 200, false);
    KLibTextFontDesc font;
    font.fixedPitch = 40;
    text->SetFont(font);
    text->AddText("あa");
    const KLibGlyphInfo wide = GlyphOf(0x82A0);
    const KLibGlyphInfo narrow = GlyphOf('a');
    const KLibTextChar& w = text->GetChars()[0];
    const KLibTextChar& n = text->GetChars()[1];
    EXPECT_EQ(w.glyph.advance, 40);
    // The shift is half the difference between the glyph's own advance and its cell, so it is
    // negative for a glyph narrower than the cell: an advance of 24 in a cell of 40 would give -8.
    // The left bearing moves by the same amount. A half-width character gets half the pitch, here
    // 20.
    EXPECT_EQ(w.xShift, (wide.advance - 40) / 2);
    EXPECT_EQ(w.glyph.leftBearing, wide.leftBearing + (wide.advance - 40) / 2);
    EXPECT_EQ(n.glyph.advance, 20);
    EXPECT_EQ(n.xShift, (narrow.advance - 20) / 2);
    // Not while the attribute has a colour.
    text->SetColor(0xFFFFFFFF);
    text->AddText("あ");
    EXPECT_EQ(text->GetChars()[2].glyph.advance, wide.advance);
    EXPECT_EQ(text->GetChars()[2].xShift, 0);
}

TEST_F(TextSpriteAppendTest, TheLineBreakTableGivesFlagsWhenAppended) {
    auto text = NewText(400, 200, false);
    // Only the third list gets an addition, and the nulls leave the others alone. The first あ is
    // flagged because another あ follows it, the second is not because い follows. The full stop's
    // flag comes from the table the sprite already had.
    text->AddKinsokuChars(nullptr, nullptr, "あ", nullptr);
    text->AddText("ああい。");
    EXPECT_EQ(FlagsOf(*text), (std::vector<std::uint32_t>{kKinsokuNoSplitPair, 0, 0, kKinsokuNoBegin}));

    // SetKinsoku replaces the table where AddKinsokuChars extends it: the full stop is in none of
    // the new lists and so ends up with 0. A character of the third list may neither begin nor end
    // a line.
    text->SetKinsoku("、", "「", "・");
    text->AddText("、「・。");
    const std::vector<std::uint32_t> flags = FlagsOf(*text);
    // Skips the four records of the first text.
    EXPECT_EQ(std::vector<std::uint32_t>(flags.begin() + 4, flags.end()),
              (std::vector<std::uint32_t>{kKinsokuNoBegin, kKinsokuNoEnd, kKinsokuNoBegin | kKinsokuNoEnd, 0}));
    // Earlier characters keep theirs.
    EXPECT_EQ(flags[3], kKinsokuNoBegin);
}

TEST_F(TextSpriteAppendTest, ASizeChangeMarksForLayoutOnlyWhenItChanges) {
    auto text = NewText(400, 200);
    RunFrames(2);
    ASSERT_FALSE(text->NeedsLayout());
    text->SetSize(400, 200);
    EXPECT_FALSE(text->NeedsLayout());
    text->SetSizeFrom(KLibSize{400, 201});
    EXPECT_TRUE(text->NeedsLayout());
}

TEST_F(TextSpriteAppendTest, ClearRestoresTheDefaultAndPutsThePenAtTheMargins) {
    auto text = NewText(400, 200);
    text->SetMargin(7, 9, 3, 4);
    text->SetColor(0xFF0000FF);
    text->AddText("あい");
    RunFrames(2);
    // Holding a reference keeps the container alive after Clear has dropped the records, so its
    // parent can still be asked for.
    const ref_ptr<KLibTextSpriteContainer> child = text->GetChars()[0].child;
    EXPECT_EQ(child->GetParent(), text.Get());
    text->Clear();
    EXPECT_TRUE(text->GetChars().empty());
    EXPECT_TRUE(text->GetLines().empty());
    EXPECT_EQ(text->GetPenPosition()->x, 7);
    EXPECT_EQ(text->GetPenPosition()->y, 9);
    EXPECT_FALSE(text->GetCurrentAttrib()->flags & kTextAttribColor);
    EXPECT_EQ(text->GetLaidOutCount(), 0u);
    // In a tree the container's parent is checked only after another frame has run. Outside a
    // tree, as in the next test, the children must be gone as soon as Clear returns.
    RunFrames();
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(TextSpriteAppendTest, ClearOutsideATreeLetsGoOfTheCharacterSpritesAtOnce) {
    auto text = NewText(400, 200, false);
    text->AddText("あい");
    ASSERT_EQ(text->GetChars()[0].child->GetParent(), text.Get());
    // Realizing one glyph adds a third job to the two containers, so Clear has more than bare
    // containers to let go of.
    text->GetChars()[0].child->RealizeGlyph();
    ASSERT_EQ(ChildrenOf(text.Get()).size(), 3u);
    text->Clear();
    EXPECT_TRUE(ChildrenOf(text.Get()).empty());
}

// A page's character sprites are made and dropped by the thousand: the
// memory of dropped ones serves the next page, a thread keeps a bounded
// amount of it, and a thread that ends gives its share back (the leak
// checker would see it otherwise).
TEST_F(TextSpriteAppendTest, DroppedCharacterSpritesMemoryServesTheNextPage) {
    using Container = KLibTextSpriteContainer;
    auto text = NewText(400, 200, false);
    const std::size_t before = Container::KeptBlocksForTesting();
    const std::string page(1000, 'a');
    text->AddText(page.c_str());
    // Tests run earlier in the process may have left blocks behind, so the count is relative. With
    // 1200 kept the page takes 1000 and leaves 200; with 300 kept it uses them all and the rest is
    // newly allocated.
    EXPECT_EQ(Container::KeptBlocksForTesting(), before >= 1000 ? before - 1000 : 0);
    const std::size_t whilePageShown = Container::KeptBlocksForTesting();
    text->Clear();
    EXPECT_EQ(Container::KeptBlocksForTesting(), std::min(whilePageShown + 1000, Container::kMostKeptBlocks));
    // This page is larger than the limit, so it empties the store whatever was in it. Dropping it
    // then returns 500 blocks more than may be kept, and the count must stop at the limit.
    text->AddText(std::string(Container::kMostKeptBlocks + 500, 'b').c_str());
    EXPECT_EQ(Container::KeptBlocksForTesting(), 0u);
    text->Clear();
    EXPECT_EQ(Container::KeptBlocksForTesting(), Container::kMostKeptBlocks);

    std::size_t keptOnTheThread = 0;
    std::thread worker([&keptOnTheThread] {
        std::vector<ref_ptr<Container>> sprites;
        for (int i = 0; i < 300; ++i) sprites.push_back(ref_ptr<Container>::New(nullptr));
        sprites.clear();
        // The count belongs to the calling thread, so it has to be read here and not after the
        // join. A new thread starts with none, which makes 300 exact.
        keptOnTheThread = Container::KeptBlocksForTesting();
    });
    worker.join();
    EXPECT_EQ(keptOnTheThread, 300u);
    EXPECT_EQ(Container::KeptBlocksForTesting(), Container::kMostKeptBlocks) << "each thread keeps its own";
}

TEST_F(TextSpriteAppendTest, SettingsMadeBeforeResetAttribSurviveClear) {
    auto text = NewText(400, 200, false);
    text->SetColor(0xFF50D8FF);
    text->SetFontSize(30);
    text->SetAlignCenter();
    // ResetAttrib makes the current attribute the default that Clear goes back to. Called after
    // Clear it would come too late, as the three settings would already be lost.
    text->ResetAttrib();
    text->Clear();
    text->AddText("あ");
    const KLibTextAttrib& attrib = *text->GetChars()[0].attrib;
    EXPECT_EQ(attrib.flags, kTextAttribColor | kTextAttribRubyColor | kTextAttribSize);
    EXPECT_EQ(attrib.color[0], 0xFF50D8FFu);
    EXPECT_EQ(attrib.size, 30);
    EXPECT_EQ(attrib.alignment, kTextAlignCenter);
    // Later settings go with the next Clear.
    text->SetColor(0xFF000000);
    text->Clear();
    EXPECT_EQ(text->GetCurrentAttrib()->color[0], 0xFF50D8FFu);
}

TEST_F(TextSpriteAppendTest, TheAttributeSettersChangeTheCurrentAttribute) {
    auto text = NewText(400, 200, false);
    // The reference stays good through all the setters because they change this object in place,
    // so each check sees the call before it.
    KLibTextAttrib& a = *text->GetCurrentAttrib();
    text->SetGradientColor(1, 2);
    EXPECT_EQ(a.flags, kTextAttribColor | kTextAttribRubyColor);
    EXPECT_EQ(a.color[1], 2u);
    EXPECT_EQ(a.rubyColor[0], 1u);
    text->ClearColor();
    EXPECT_EQ(a.flags, 0u);
    text->SetRubyFontSize(11);
    EXPECT_EQ(a.flags, kTextAttribRubySize);
    // Zero takes the override away instead of asking for a size of 0; for both sizes the flag goes
    // too.
    text->SetRubyFontSize(0);
    text->SetFontSize(0);
    EXPECT_EQ(a.flags, 0u);
    text->SetAlignRight();
    EXPECT_EQ(a.alignment, kTextAlignRight);
    text->SetRevealWait(50);
    EXPECT_EQ(text->GetRevealWait(), 50);
    text->SetCharEffect(nullptr, 250);
    EXPECT_EQ(a.fadeTime, 250);
    KLibTextFontDesc under;
    under.fontSet = kOtherSet;
    text->SetSubFont(under);
    EXPECT_EQ(a.hasUnderLayer, 1);
    EXPECT_EQ(a.underFont.fontSet, kOtherSet);
    text->ClearSubFont();
    EXPECT_EQ(a.hasUnderLayer, 0);
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    text->SetMargin(1, 2, 3, 4);
    // Sides the caller does not need may be passed as null.
    text->GetMargin(&left, nullptr, nullptr, &bottom);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(bottom, 4);
    text->SetUserValue(77);
    EXPECT_EQ(text->GetUserValue(), 77);
}

TEST_F(TextSpriteAppendTest, TheTextSpriteIsAPlainSpriteThatTakesNoInput) {
    auto text = NewText(400, 200, false);
    EXPECT_EQ(text->GetKind(), kJobKindSprite);
    EXPECT_FALSE(text->IsEnable());
}

TEST_F(TextSpriteAppendTest, WithoutAFontMakerTheProgramEnds) {
    // The statement runs in a child process, so unpublishing the maker there leaves this process
    // and the tests after it with theirs. The empty pattern accepts whatever is printed; only the
    // exit code counts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PublishMaker(nullptr);
            ref_ptr<KLibTextSprite>::New();
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(TextSpriteAppendTest, AddTextFFormatsIntoPlainText) {
    auto text = NewText(400, 200, false);
    EXPECT_EQ(text->AddTextF("%d<%s>", 12, "x"), S_OK);
    // The angle brackets come through as characters: this path does no markup, unlike SetTextF.
    EXPECT_EQ(CodesOf(*text), (std::vector<std::uint32_t>{'1', '2', '<', 'x', '>'}));
}

}  // namespace
