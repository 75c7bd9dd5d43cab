// A text sprite in the job tree on the synthetic face: layout on its frame,
// the reveal on an injected clock, the character sprites and their glyph
// sprites, the effector hook, Clear, and the whole text as one picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "image/bg.h"
#include "kernel/app.h"
#include "sprite/text/text_sprite_effector.h"
#include "tests/sprite/text/text_sprite_support.h"

namespace {

constexpr std::uint16_t kA = 0x82A0;  // あ

class TextSpriteRevealTest : public TextSpriteTest {
protected:
    // A text of three "あ" revealed with the wait and fade, laid out and
    // started in a frame at `start`.
    ref_ptr<KLibTextSprite> StartReveal(std::int32_t wait, std::int32_t fade, std::uint32_t start = 1000) {
        auto text = NewText();
        text->SetRevealWait(wait);
        text->SetCharEffect(nullptr, fade);
        text->AddText("あああ");
        SetTime(start);
        RunFrames();
        return text;
    }

    // The level of each character, -1 for one hidden.
    static std::vector<int> Levels(const KLibTextSprite& text) {
        std::vector<int> levels;
        for (const KLibTextChar& c : text.GetChars()) {
            if (!c.child) continue;
            levels.push_back(c.child->IsVisible() ? c.child->GetReveal() : -1);
        }
        return levels;
    }

    void At(std::uint32_t time) {
        SetTime(time);
        RunFrames();
    }
};

TEST_F(TextSpriteRevealTest, TheSyntheticFaceGivesTheAdvancesTheseTestsCountOn) {
    EXPECT_EQ(GlyphOf(kA).advance, 24);
}

TEST_F(TextSpriteRevealTest, CharactersWaitTheirTurnAndFadeIn) {
    auto text = StartReveal(50, 250);
    ASSERT_EQ(text->GetChars()[1].revealTime, 60u);
    EXPECT_EQ(Levels(*text), (std::vector<int>{0, -1, -1}));
    At(1059);
    EXPECT_EQ(Levels(*text), (std::vector<int>{59 * 255 / 250, -1, -1}));
    At(1060);
    EXPECT_EQ(Levels(*text), (std::vector<int>{60 * 255 / 250, 0, -1}));
    At(1249);
    EXPECT_EQ(Levels(*text), (std::vector<int>{249 * 255 / 250, 189 * 255 / 250, 129 * 255 / 250}));
    EXPECT_FALSE(text->GetChars()[0].shown);
    At(1250);
    EXPECT_EQ(Levels(*text)[0], 255);
    EXPECT_TRUE(text->GetChars()[0].shown);
    EXPECT_FALSE(text->IsAllShown());
    At(1370);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, 255, 255}));
    EXPECT_TRUE(text->IsAllShown());
}

TEST_F(TextSpriteRevealTest, WithoutAFadeEachCharacterShowsFullyAtItsTime) {
    auto text = StartReveal(50, 0);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, -1, -1}));
    At(1059);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, -1, -1}));
    At(1060);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, 255, -1}));
}

TEST_F(TextSpriteRevealTest, NoWaitAndNoFadeShowEverythingAtOnce) {
    auto text = StartReveal(0, 0);
    EXPECT_TRUE(text->IsAllShown());
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, 255, 255}));
}

TEST_F(TextSpriteRevealTest, ShowAllEndsTheRevealAtOnce) {
    auto text = StartReveal(50, 250);
    text->AddText("\n");
    text->AddText("字", "じ");
    At(1010);
    EXPECT_FALSE(text->IsAllShown());
    text->ShowAll();
    EXPECT_TRUE(text->IsAllShown());
    At(1011);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, 255, 255, 255, 255}));
}

TEST_F(TextSpriteRevealTest, ARevealBegunWhenTheClockReadsZeroHasBegun) {
    auto text = StartReveal(50, 0, 0);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, -1, -1}));
    At(60);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, 255, -1}));
    At(120);
    EXPECT_TRUE(text->IsAllShown());
}

TEST_F(TextSpriteRevealTest, TextAppendedAfterARevealStartsARevealOfItsOwn) {
    auto text = StartReveal(50, 0);
    At(2000);
    ASSERT_TRUE(text->IsAllShown());
    text->AddText("ああ");
    At(3000);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, 255, 255, 255, -1}));
    EXPECT_EQ(text->GetChars()[4].revealTime, 60u);
    At(3060);
    EXPECT_EQ(Levels(*text), (std::vector<int>{255, 255, 255, 255, 255}));
}

TEST_F(TextSpriteRevealTest, GlyphSpritesAreMadeOnceBesideTheCharacterSprites) {
    KLibTextFontDesc under;
    under.fontSet = kOtherSet;
    const FontStyle style = WhiteTextStyle();
    maker->SetFontSet(&kOtherSet, MakeFont(kTextSize).Get(), &style);
    auto text = NewText();
    // The under layer is no part of the attributes' equality: it is set
    // before the page, as the windows do.
    text->SetSubFont(under);
    text->ResetAttrib();
    text->Clear();
    text->AddText("あい");
    text->ClearSubFont();
    text->GetFont()->lineGap = 15;
    text->AddText("う");
    RunFrames();
    std::vector<KLibSprite*> made;
    for (const KLibTextChar& c : text->GetChars()) made.push_back(c.child->GetGlyphSprite());
    for (KLibSprite* sprite : made) ASSERT_NE(sprite, nullptr);
    EXPECT_NE(text->GetChars()[0].child->GetUnderLayerSprite(), nullptr);
    EXPECT_EQ(text->GetChars()[2].child->GetUnderLayerSprite(), nullptr);
    RunFrames(2);
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(text->GetChars()[i].child->GetGlyphSprite(), made[i]);

    // Character sprites, then every under layer, then every main glyph.
    std::vector<std::int32_t> keys;
    for (KLibJob* child : ChildrenOf(text.Get())) keys.push_back(child->GetKey());
    EXPECT_EQ(keys, (std::vector<std::int32_t>{0, 0, 0, 1, 1, 2, 2, 2}));
    const std::vector<KLibJob*> children = ChildrenOf(text.Get());
    EXPECT_EQ(children[3], text->GetChars()[0].child->GetUnderLayerSprite());
    EXPECT_EQ(children[5], made[0]);
    EXPECT_EQ(children[7], made[2]);
}

// The first character to make its glyph sprites has every waiting one's
// pictures drawn with it; pictures still untaken when the text sprite's
// next frame begins are let go, so a set changed meanwhile is drawn as it
// is then.
TEST_F(TextSpriteRevealTest, GlyphsDrawnAheadAndNotTakenByTheNextFrameAreDrawnAnew) {
    auto text = NewText();
    text->AddText("あいう");
    text->Layout();
    const std::deque<KLibTextChar>& chars = text->GetChars();
    chars[0].child->RealizeGlyph();
    FontStyle red;
    red.flags = kFontText;
    red.textColor = red.textColor2 = 0xFF0000FF;
    maker->SetFontSet(&kDefaultFontSetLarge, MakeFont(kTextSize).Get(), &red);
    chars[1].child->RealizeGlyph();  // taken as drawn ahead
    RunFrames();
    auto colourOf = [](KLibTextSpriteContainer* child) {
        IKBg* picture = child->GetGlyphBg();
        if (!picture) return 0u;
        std::uint32_t colour = 0;
        const KLibSize size = *picture->GetExtent();
        for (std::int32_t y = 0; y < size.height; ++y)
            for (std::int32_t x = 0; x < size.width; ++x) colour |= picture->GetLines()[y][x];
        return colour;
    };
    EXPECT_EQ(colourOf(chars[0].child.Get()), 0xFFFFFFFFu);
    EXPECT_EQ(colourOf(chars[1].child.Get()), 0xFFFFFFFFu);
    EXPECT_EQ(colourOf(chars[2].child.Get()), 0xFFFF0000u);  // red as a picture word
}

TEST_F(TextSpriteRevealTest, GlyphSpritesFollowTheirCharacter) {
    auto text = StartReveal(50, 250);
    const KLibTextChar& second = text->GetChars()[1];
    KLibSprite* glyph = second.child->GetGlyphSprite();
    ASSERT_NE(glyph, nullptr);
    EXPECT_FALSE(glyph->IsVisible());
    At(1100);
    EXPECT_TRUE(glyph->IsVisible());
    EXPECT_EQ(glyph->GetOpacity(), 40 * 255 / 250);
    std::int32_t x = 0;
    std::int32_t y = 0;
    glyph->GetPositionXY(x, y);
    EXPECT_EQ(x, second.rect.left);
    EXPECT_EQ(y, second.rect.top);
    // The picture's room for effects lies left of and above the cell.
    KLibRect placed;
    maker->GetFont(kA, &kDefaultFontSetLarge, nullptr, &placed, nullptr);
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    glyph->GetOffsetXY(offsetX, offsetY);
    EXPECT_EQ(offsetX, placed.left);
    EXPECT_EQ(offsetY, placed.top);
}

// Records each call it gets.
class RecordingEffector final : public KLibTextSpriteEffector {
public:
    void Apply(KLibTextSpriteContainer* character, float progress) override {
        calls.push_back({character, progress});
    }
    struct Call {
        KLibTextSpriteContainer* character;
        float progress;
    };
    std::vector<Call> calls;
};

TEST_F(TextSpriteRevealTest, AnEffectorAnimatesTheCharacterInsteadOfTheFade) {
    auto effector = ref_ptr<RecordingEffector>::New();
    auto text = NewText();
    text->SetCharEffect(effector.Get(), 100);
    text->AddText("あ");
    SetTime(1000);
    RunFrames();
    At(1050);
    ASSERT_EQ(effector->calls.size(), 2u);
    EXPECT_EQ(effector->calls[1].character, text->GetChars()[0].child.Get());
    EXPECT_FLOAT_EQ(effector->calls[1].progress, static_cast<float>(50 * 255 / 100) / 255.0f);
    KLibSprite* glyph = text->GetChars()[0].child->GetGlyphSprite();
    ASSERT_NE(glyph, nullptr);
    // Left to the effector: never placed, faded or hidden by the character.
    std::int32_t x = -1;
    std::int32_t y = -1;
    glyph->GetPositionXY(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(glyph->GetOpacity(), 255);
}

TEST_F(TextSpriteRevealTest, ClearSendsTheCharactersAndTheirGlyphsOutOfTheTree) {
    auto text = StartReveal(0, 0);
    RunFrames();
    ASSERT_EQ(ChildrenOf(text.Get()).size(), 6u);
    const ref_ptr<KLibTextSpriteContainer> child = text->GetChars()[0].child;
    text->Clear();
    RunFrames();
    EXPECT_TRUE(ChildrenOf(text.Get()).empty());
    EXPECT_FALSE(child->HasParent());
    // A character sprite still walked after Clear shows nothing.
    child->Exec();
    EXPECT_EQ(child->GetGlyphSprite(), nullptr);
}

TEST_F(TextSpriteRevealTest, TheLayoutRunsInTheFrameAfterAppending) {
    auto text = NewText(100, 200);
    text->SetMargin(2, 3, 2, 3);
    text->AddText("あああああ");
    EXPECT_TRUE(text->GetLines().empty());
    RunFrames();
    ASSERT_EQ(text->GetLines().size(), 2u);
    // 96 wide text area: three of 24 fit (a line stays narrower than it).
    EXPECT_EQ(text->GetLines()[0].count, 3);
    EXPECT_EQ(text->GetLaidOutCount(), 5u);
    EXPECT_FALSE(text->NeedsLayout());
}

TEST_F(TextSpriteRevealTest, RealizeDrawsTheWholeTextIntoOnePictureOfTheSpritesSize) {
    auto text = NewText(200, 80, false);
    KLibTextFontDesc under;
    under.fontSet = kOtherSet;
    const FontStyle style = WhiteTextStyle();
    maker->SetFontSet(&kOtherSet, MakeFont(kTextSize).Get(), &style);
    text->SetSubFont(under);
    text->SetRevealWait(50);
    text->SetCharEffect(nullptr, 250);
    text->AddText("あい\nう", nullptr);
    IKBg* raw = nullptr;
    ASSERT_EQ(text->Realize(&raw), S_OK);
    ref_ptr<IKBg> picture;
    picture.ResetCom(raw);
    raw->Release();
    EXPECT_EQ(picture->GetExtent()->width, 200);
    EXPECT_EQ(picture->GetExtent()->height, 80);

    ref_ptr<IKBg> expected = SolidPicture(200, 80, 0);
    for (const KLibTextChar& c : text->GetChars()) {
        if (c.IsBreak()) continue;
        IKBg* glyph = nullptr;
        ASSERT_EQ(maker->GetFont(static_cast<std::uint16_t>(c.code), &kDefaultFontSetLarge, &glyph, nullptr, nullptr),
                  S_OK);
        expected->Blt(glyph, c.rect.left, c.rect.top, 255, nullptr, nullptr, nullptr, 0);
        glyph->Release();
    }
    EXPECT_EQ(std::memcmp(picture->GetPixels(), expected->GetPixels(), 200 * 80 * 4), 0);
    // The glyph sprites made for the picture are gone again.
    EXPECT_EQ(ChildrenOf(text.Get()).size(), 3u);
    for (const KLibTextChar& c : text->GetChars()) {
        if (c.child) {
            EXPECT_EQ(c.child->GetGlyphSprite(), nullptr);
        }
    }
}

TEST_F(TextSpriteRevealTest, CreateTextBgRendersATextGrownToFit) {
    ref_ptr<IKBg> picture = CreateTextBg("あい", 5, kDefaultFontSetLarge, kDefaultFontSetSmall);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetExtent()->width, 2 * 24 + 10);
    EXPECT_EQ(picture->GetExtent()->height, GlyphOf(kA).cellHeight + 10);
}

}  // namespace
