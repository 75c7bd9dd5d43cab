// The text layout on hand-made character records with exact metrics: width
// breaks, the line-breaking rules and their second pass, ruby, justification
// and alignment, growing and overflow, the pen, and the reveal times.
#include "sprite/text/text_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/message_boxes/message_box.h"
#include "sprite/text/kinsoku_table.h"

namespace text_layout_test {

// Shift-JIS codes of the test texts.
constexpr std::uint16_t kA = 0x82A0;        // あ
constexpr std::uint16_t kOpen = 0x8175;     // 「
constexpr std::uint16_t kClose = 0x8176;    // 」
constexpr std::uint16_t kStop = 0x8142;     // 。
constexpr std::uint16_t kLong = 0x815B;     // ー

// Glyphs whose top lands on the line's top: 0.88 × 25 is exactly 22, the
// ascent.
KLibGlyphInfo Glyph(std::int16_t advance) {
    KLibGlyphInfo glyph;
    glyph.advance = advance;
    // The line height in most expectations: with the default gap of 14, one line's top is 25 + 14
    // = 39 below the last.
    glyph.cellHeight = 25;
    glyph.size = 25;
    glyph.ascent = 22;
    return glyph;
}

// Holds the whole input and output of LayoutText. The area is 100 wide and characters are 10 wide
// by default, so nine fit on a line: the tenth would reach 100, and a line has to stay below that.
// Tests that lay out several texts clear chars and lines between them, because both lists outlive
// a call.
class TextLayoutTest : public ::testing::Test {
protected:
    TextLayoutTest() {
        // Empties the recorded list, so a test that counts boxes sees only its own.
        platform::ClearRecordedMessageBoxes();
        params.size = KLibSize{100, 200};
        // One attribute object is shared by the records Add makes. Changing it changes characters
        // already added; a record that should differ needs its own object put into attrib.
        attrib = MakeSharedTextAttrib(KLibTextAttrib{});
    }

    // Appends a character with the flags the default line-break table gives
    // its code.
    KLibTextChar& Add(std::uint16_t code, std::int16_t advance = 10, std::uint32_t flags = 0) {
        // The returned reference stays valid while more characters are added, since growing a
        // deque at its end doesn't move its elements.
        KLibTextChar& c = chars.emplace_back();
        c.code = code;
        c.flags = flags | table.FlagsOf(code);
        c.glyph = Glyph(advance);
        c.attrib = attrib;
        return c;
    }
    void AddRun(std::uint16_t code, int count, std::int16_t advance = 10) {
        for (int i = 0; i < count; ++i) Add(code, advance);
    }
    // Only the flag is set: a break record keeps its default glyph and has no attribute from the
    // fixture.
    void AddBreak() { chars.emplace_back().flags = kTextCharBreak; }
    // A ruby base of `bases` characters with `rubies` ruby characters.
    void AddRuby(int bases, std::int16_t baseAdvance, int rubies, std::int16_t rubyAdvance) {
        for (int i = 0; i < bases; ++i) {
            // A lone base, the first, the last and those between carry different flags. Two bases
            // use only the first and last values, 0x2300 and 0x1600.
            std::uint32_t flags = 0x3200;
            if (bases == 1) flags = 0x700;
            else if (i == 0) flags = 0x2300;
            else if (i == bases - 1) flags = 0x1600;
            KLibTextChar& c = Add(kA, baseAdvance);
            // Assigned, not or-ed, so the line-break flags Add took from the table are dropped.
            c.flags = flags;
        }
        // The ruby records follow all their bases in the list. A single ruby character gets both
        // the first and the last flag.
        for (int i = 0; i < rubies; ++i) {
            std::uint32_t flags = kTextCharRuby;
            if (i == 0) flags |= kTextCharRubyFirst;
            if (i == rubies - 1) flags |= kTextCharRubyLast;
            KLibTextChar& c = Add(0x82A9, rubyAdvance);
            c.flags = flags;
            c.glyph.ascent = 10;
            c.glyph.cellHeight = 12;
        }
    }

    // Works on the members as they stand: a second call without clearing sees the lines, results
    // and outcome of the first.
    HRESULT Layout() { return LayoutText(chars, lines, params, results, outcome); }

    // Both ends are included.
    std::vector<std::int32_t> Lefts(std::size_t first, std::size_t last) const {
        std::vector<std::int32_t> lefts;
        for (std::size_t k = first; k <= last; ++k) lefts.push_back(chars[k].rect.left);
        return lefts;
    }
    std::vector<std::size_t> LineStarts() const {
        std::vector<std::size_t> starts;
        for (const KLibTextLine& line : lines) starts.push_back(line.first);
        return starts;
    }

    KLibKinsokuTable table;
    ref_ptr<KLibTextAttrib> attrib;
    std::deque<KLibTextChar> chars;
    std::deque<KLibTextLine> lines;
    // Tests change single fields and lay out again; fields not set again keep their value from one
    // round to the next.
    KLibTextLayoutParams params;
    KLibTextLayoutResults results;
    KLibTextLayoutOutcome outcome;
};

TEST_F(TextLayoutTest, ALineStaysNarrowerThanTheAreaAndIsJustifiedByShares) {
    // Each share of the spare width goes behind its character: the second stands at 10 + 2 = 12,
    // the third at 20 + 3 = 23 and the ninth at 80 + 9 = 89. The last share lies behind the ninth
    // character, which therefore ends at 99, not 100.
    AddRun(kA, 10);
    ASSERT_EQ(Layout(), S_OK);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].count, 9);
    // The width is that of the characters alone, without the spare that justifying spreads.
    EXPECT_EQ(lines[0].width, 90);
    // Spare 10 over nine characters: the first share is 2, the others 1.
    EXPECT_EQ(Lefts(0, 8), (std::vector<std::int32_t>{0, 12, 23, 34, 45, 56, 67, 78, 89}));
    EXPECT_EQ(chars[9].rect.left, 0);
    EXPECT_EQ(chars[9].rect.top, 25 + 14);
    EXPECT_EQ(results.laidOutChars, 10u);
    EXPECT_EQ(results.fittingChars, 10u);
}

TEST_F(TextLayoutTest, ALineBeginningWithABreakRecordEndsExactlyAtTheWidth) {
    AddBreak();
    AddRun(kA, 10);
    ASSERT_EQ(Layout(), S_OK);
    // The line before the break, the nine characters that fit, and the tenth character alone.
    ASSERT_EQ(lines.size(), 3u);
    // The break record takes the first share (2); the ninth character ends
    // at W.
    EXPECT_EQ(Lefts(1, 9), (std::vector<std::int32_t>{2, 13, 24, 35, 46, 57, 68, 79, 90}));
    EXPECT_EQ(chars[9].rect.right, 100);
}

TEST_F(TextLayoutTest, WithoutJustifyABrokenLineIsAligned) {
    params.justify = false;
    AddRun(kA, 10);
    ASSERT_EQ(Layout(), S_OK);
    // The natural steps of 10; justified, the same three would stand at 0, 12 and 23.
    EXPECT_EQ(Lefts(0, 2), (std::vector<std::int32_t>{0, 10, 20}));
}

TEST_F(TextLayoutTest, AlignmentShiftsTheLastLineBySpare) {
    struct Case {
        std::int32_t alignment;
        std::int32_t shift;
    };
    for (const Case& c : {Case{kTextAlignLeft, 0}, Case{kTextAlignCenter, 5}, Case{kTextAlignRight, 10}}) {
        chars.clear();
        lines.clear();
        attrib->alignment = c.alignment;
        params.marginLeft = 7;
        // Widened by the margin, so the area stays 100 wide. Nine characters leave 10 spare: all
        // of it shifts a right-aligned line, half of it a centred one. The only line is also the
        // last, so justifying doesn't hide the shift.
        params.size.width = 107;
        AddRun(kA, 9);
        ASSERT_EQ(Layout(), S_OK);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(chars[0].rect.left, 7 + c.shift) << c.alignment;
        EXPECT_EQ(chars[8].rect.left, 7 + 80 + c.shift) << c.alignment;
    }
}

TEST_F(TextLayoutTest, LineBreakingRulesMoveCharactersToTheNextLine) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> codes;
        std::vector<std::size_t> lineStarts;
    };
    // Nine characters fit, so the plain break falls before index 9. In "two closers" index 9 is a
    // stop and index 8 a closing bracket, neither of which may begin a line, so the break moves
    // back to 7. In "long run" going back would reach index 0 and leave the line empty, so the
    // break stays at 9.
    const Case cases[] = {
        // 「 fits as the ninth character but may not end a line.
        {"opening bracket", {kA, kA, kA, kA, kA, kA, kA, kA, kOpen, kA}, {0, 8}},
        // 」 and 。 may not begin a line: the character before them goes with them.
        {"closing bracket", {kA, kA, kA, kA, kA, kA, kA, kA, kA, kClose}, {0, 8}},
        {"full stop", {kA, kA, kA, kA, kA, kA, kA, kA, kA, kStop, kA}, {0, 8}},
        {"two closers", {kA, kA, kA, kA, kA, kA, kA, kA, kClose, kStop, kA}, {0, 7}},
        // A run that may not begin a line, longer than a line: no rules.
        {"long run",
         {kA, kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong},
         {0, 9}},
    };
    for (const Case& c : cases) {
        chars.clear();
        lines.clear();
        for (std::uint16_t code : c.codes) Add(code);
        ASSERT_EQ(Layout(), S_OK) << c.what;
        EXPECT_EQ(LineStarts(), c.lineStarts) << c.what;
        for (const KLibTextLine& line : lines) {
            if (line.first == 0) continue;
            // The long run is exempt, as its second line does begin with a forbidden character.
            // The first line is skipped above because no character precedes it.
            if (std::string(c.what) != "long run") {
                EXPECT_FALSE(chars[line.first].flags & kKinsokuNoBegin) << c.what;
                EXPECT_FALSE(chars[line.first - 1].flags & kKinsokuNoEnd) << c.what;
            }
        }
    }
}

TEST_F(TextLayoutTest, ARestoredLineIsJustifiedAndTheRestLaidOutAgain) {
    for (int i = 0; i < 8; ++i) Add(kA);
    Add(kOpen);
    Add(kA);
    Add(kA);
    ASSERT_EQ(Layout(), S_OK);
    ASSERT_EQ(LineStarts(), (std::vector<std::size_t>{0, 8}));
    EXPECT_EQ(lines[0].count, 8);
    // The index of the line's last record, inclusive; the bracket that first fitted at index 8 is
    // no longer part of it.
    EXPECT_EQ(lines[0].last, 7u);
    // Spare 20 over eight: shares 3, 3, 3, 3, 2, 2, 2, 2.
    EXPECT_EQ(Lefts(0, 7), (std::vector<std::int32_t>{0, 13, 26, 39, 52, 64, 76, 88}));
    EXPECT_EQ(Lefts(8, 10), (std::vector<std::int32_t>{0, 10, 20}));
    EXPECT_EQ(chars[8].lineX, 0);
}

TEST_F(TextLayoutTest, ARubyBaseMovesWholeAndItsRubyIsCentredAboveIt) {
    params.size.width = 200;
    params.marginTop = 30;
    params.size.height = 300;
    params.revealWait = 20;
    params.fadeTime = 100;
    // 160 wide: the base's first character still fits, its second does not.
    AddRun(kA, 5, 32);
    // The first base character would end at 192, inside 200, and the second at 224. A base isn't
    // split, so both go to the next line.
    AddRuby(2, 32, 3, 16);
    ASSERT_EQ(Layout(), S_OK);
    ASSERT_EQ(LineStarts(), (std::vector<std::size_t>{0, 5}));
    const KLibTextChar& firstBase = chars[5];
    const KLibTextChar& lastBase = chars[6];
    EXPECT_EQ(firstBase.rect.left, 0);
    EXPECT_EQ(lastBase.rect.right, 64);
    // The last index takes in the three ruby records, while count and width cover only the two
    // base characters.
    EXPECT_EQ(lines[1].last, 9u);
    EXPECT_EQ(lines[1].count, 2);
    EXPECT_EQ(lines[1].width, 64);
    const std::int32_t lineY = 25 + 14;
    for (std::size_t k = 7; k <= 9; ++k) {
        const KLibTextChar& ruby = chars[k];
        // Three ruby characters of 16 are 48 wide over a base of 64, which leaves 8 on each side.
        EXPECT_EQ(ruby.rect.left, firstBase.rect.left + 8 + 16 * static_cast<std::int32_t>(k - 7)) << k;
        // Its baseline on the line's top edge.
        EXPECT_EQ(ruby.rect.top, 30 - 10 + lineY) << k;
        EXPECT_EQ(ruby.rect.bottom, 30 - 10 + 12 + lineY) << k;
        // Ruby appears halfway between its first and last base character: 160 + (192 - 160) / 2 =
        // 176.
        EXPECT_EQ(ruby.revealTime, firstBase.revealTime + (lastBase.revealTime - firstBase.revealTime) / 2);
        EXPECT_TRUE(ruby.placed);
    }
    // Each 32-wide character waits 20 × 32 / 20 = 32 ms.
    EXPECT_EQ(firstBase.revealTime, 5u * 32);
    EXPECT_EQ(lastBase.revealTime, 6u * 32);
    EXPECT_EQ(chars[7].revealTime, 5u * 32 + 16);
    // Ruby counts nowhere.
    EXPECT_EQ(results.laidOutChars, 7u);
}

TEST_F(TextLayoutTest, GrowingWidensOrHeightensTheSprite) {
    params.growWidth = true;
    params.marginLeft = 3;
    params.marginRight = 4;
    // A width of 0 is accepted here because the sprite may grow; without growWidth the layout
    // fails.
    params.size = KLibSize{0, 0};
    params.marginTop = 1;
    params.marginBottom = 2;
    params.growHeight = true;
    AddRun(kA, 15);
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(outcome.grew);
    EXPECT_EQ(outcome.grownSize.width, 150 + 7);
    EXPECT_EQ(outcome.grownSize.height, 25 + 3);
    // Overflow is judged by the height passed in, here 0, and not by the grown one. So no
    // character counts as fitting although the grown size holds the line.
    EXPECT_TRUE(results.overflowed);
    EXPECT_EQ(results.fittingChars, 0u);
    EXPECT_EQ(results.laidOutChars, 15u);
    EXPECT_EQ(results.laidOutWidth, 157);
    EXPECT_EQ(results.laidOutHeight, 28);
}

TEST_F(TextLayoutTest, LinesBelowTheAreaOverflow) {
    params.size.height = 60;  // two lines of 25 with a gap of 14 need 64
    AddRun(kA, 15);
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_TRUE(results.overflowed);
    EXPECT_FALSE(outcome.grew);
    EXPECT_EQ(results.fittingChars, 9u);
    EXPECT_EQ(results.laidOutChars, 15u);
    EXPECT_EQ(results.laidOutHeight, 25 + 14 + 25);

    // The same characters are laid out again over the existing lines. A bottom edge of exactly 64
    // fits in 64, whereas a line's width has to stay below the area's.
    params.size.height = 64;
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_FALSE(results.overflowed);
    EXPECT_EQ(results.fittingChars, 15u);
}

TEST_F(TextLayoutTest, ANegativeLineGapReplacesTheLinesGap) {
    auto tight = MakeSharedTextAttrib(KLibTextAttrib{});
    tight->font.lineGap = -5;
    attrib->font.lineGap = 20;
    // Both lines hold one gap of -5 and one of 20, in opposite order. A positive gap can only
    // raise the line's gap, while a negative one replaces whatever came before it, so the later
    // character decides.
    Add(kA);
    chars.back().attrib = tight;
    Add(kA);
    AddBreak();
    Add(kA);
    Add(kA);
    chars.back().attrib = tight;
    ASSERT_EQ(Layout(), S_OK);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].gap, 20);  // -5, then max(-5, 20)
    EXPECT_EQ(lines[1].gap, -5);  // 20, then replaced
}

TEST_F(TextLayoutTest, TheLineHeightTakesTheAscentsAndCellHeights) {
    Add(kA).glyph.ascent = 10;  // cell 25: 15 below the baseline
    KLibTextChar& tall = Add(kA);
    tall.glyph.ascent = 20;
    tall.glyph.cellHeight = 22;  // 2 below
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_EQ(lines[0].ascent, 20);
    // max(10 + 25 - 10, 20 + 22 - 20) = 25, with the line's ascent so far.
    EXPECT_EQ(lines[0].height, 25);
}

TEST_F(TextLayoutTest, ThePenFollowsTheLastCharacter) {
    params.marginLeft = 5;
    params.marginTop = 7;
    params.marginRight = 5;
    // The margins of 5 leave the usual 100 wide area. The expected pens are in sprite coordinates
    // and so include the left and top margins.
    params.size.width = 110;
    struct Case {
        const char* what;
        int characters;
        bool endWithBreak;
        bool noWrap;
        KLibPoint pen;
    };
    const Case cases[] = {
        {"short", 3, false, false, {5 + 30, 7}},
        // 90 + 10 > 100 - 5: the next line.
        {"at the edge", 9, false, false, {5, 7 + 25 + 14}},
        {"at the edge, no wrap", 9, false, true, {5 + 90, 7}},
        // Our rule: the start of the empty last line.
        {"line feed", 3, true, false, {5, 7 + 25 + 14}},
    };
    for (const Case& c : cases) {
        chars.clear();
        lines.clear();
        // Set in each round, as params carries over from the case before.
        params.noWrap = c.noWrap;
        AddRun(kA, c.characters);
        if (c.endWithBreak) AddBreak();
        ASSERT_EQ(Layout(), S_OK) << c.what;
        EXPECT_EQ(results.pen.x, c.pen.x) << c.what;
        EXPECT_EQ(results.pen.y, c.pen.y) << c.what;
    }
}

TEST_F(TextLayoutTest, ATextEndingInALineFeedEndsWithAnEmptyLine) {
    AddRun(kA, 2);
    AddBreak();
    ASSERT_EQ(Layout(), S_OK);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].height, 0);
    EXPECT_EQ(lines[1].count, 0);
    // The empty line adds no height of its own, but the gap above it counts.
    EXPECT_EQ(results.laidOutHeight, 25 + 14);
}

TEST_F(TextLayoutTest, ThePenAfterRubyStandsOnTheLineNotOnTheRuby) {
    AddRun(kA, 2);
    AddRuby(2, 10, 2, 5);
    ASSERT_EQ(Layout(), S_OK);
    // Two plain and two base characters of 10 give 40. The ruby is last in the list but lies above
    // the line, so the pen must not be taken from it.
    EXPECT_EQ(results.pen.x, 40);
    EXPECT_EQ(results.pen.y, 0);
}

TEST_F(TextLayoutTest, RevealTimesFollowTheWaitPerTwentyPixels) {
    struct Case {
        std::int32_t wait;
        std::int32_t fade;
        std::uint32_t second;
        bool shown;
    };
    // At 24 wide, a wait of 50 gives 50 × 24 / 20 = 60 per character. Layout marks characters as
    // shown only when wait and fade are both 0; either one alone leaves them to be revealed.
    for (const Case& c : {Case{50, 250, 60, false}, Case{0, 0, 0, true}, Case{50, 0, 60, false},
                          Case{0, 100, 0, false}}) {
        chars.clear();
        lines.clear();
        params.revealWait = c.wait;
        params.fadeTime = c.fade;
        AddRun(kA, 3, 24);
        ASSERT_EQ(Layout(), S_OK);
        EXPECT_EQ(chars[0].revealTime, 0u);
        EXPECT_EQ(chars[1].revealTime, c.second) << c.wait;
        EXPECT_EQ(chars[2].revealTime, 2 * c.second) << c.wait;
        EXPECT_EQ(chars[1].shown != 0, c.shown) << c.wait << " " << c.fade;
        EXPECT_EQ(chars[1].fadeTime, static_cast<std::uint32_t>(c.fade));
        EXPECT_EQ(chars[1].revealWait, static_cast<std::uint32_t>(c.wait));
    }
}

TEST_F(TextLayoutTest, CharactersAlreadyShownAddNoWait) {
    params.revealWait = 20;
    AddRun(kA, 4, 20);
    // Marked before the layout, as if an earlier reveal had finished. The third character then
    // starts at 0, and the fourth follows after 20 × 20 / 20 = 20.
    chars[0].shown = 1;
    chars[1].shown = 1;
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_EQ(chars[2].revealTime, 0u);
    EXPECT_EQ(chars[3].revealTime, 20u);
}

TEST_F(TextLayoutTest, AnEmptyListLeavesThePenAndOverflowAlone) {
    // Values the layout wouldn't produce from no characters, so it shows which results are kept
    // and which are reset.
    results.pen = KLibPoint{12, 34};
    results.overflowed = 1;
    results.laidOutChars = 9;
    EXPECT_EQ(Layout(), S_OK);
    EXPECT_EQ(results.pen.x, 12);
    EXPECT_EQ(results.pen.y, 34);
    EXPECT_EQ(results.overflowed, 1);
    EXPECT_EQ(results.laidOutChars, 0u);
    EXPECT_FALSE(outcome.freshText);
}

TEST_F(TextLayoutTest, NoWidthIsAnErrorThatPlacesNothing) {
    params.size.width = 0;
    AddRun(kA, 3);
    EXPECT_EQ(Layout(), E_FAIL);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].text, "テキストスプライトの幅が設定されていません");
    EXPECT_EQ(results.laidOutChars, 0u);
    EXPECT_EQ(results.laidOutWidth, 0);
    // The layout gives up before placing characters, so a caller can't take rects from a failed
    // call.
    for (const KLibTextChar& c : chars) EXPECT_FALSE(c.placed);
}

TEST_F(TextLayoutTest, AnAreaNarrowerThanTheMarginsGivesOneCharacterPerLine) {
    // The margins take 16 of 10, so the area is negative. Each line still takes one character, or
    // the layout could not advance, and the stop begins a line despite the rule against it.
    params.size.width = 10;
    params.marginLeft = 8;
    params.marginRight = 8;
    AddRun(kA, 4);
    Add(kStop);
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_EQ(LineStarts(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(results.laidOutChars, 5u);
}

TEST_F(TextLayoutTest, AFreshTextIsReportedOnlyOnAnEmptyLineList) {
    AddRun(kA, 2);
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_TRUE(outcome.freshText);
    // Reset so that the false below comes from the second call. That call finds lines already in
    // the list, so the text no longer counts as fresh.
    outcome = KLibTextLayoutOutcome{};
    ASSERT_EQ(Layout(), S_OK);
    EXPECT_FALSE(outcome.freshText);
}

}  // namespace text_layout_test
