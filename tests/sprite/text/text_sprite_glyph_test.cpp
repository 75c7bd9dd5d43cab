// How a text sprite asks the font maker for a character's glyphs: cached per
// set without overrides, drawn anew with the set's style and a replaced
// colour or font size otherwise; the under layer from its own description;
// and the failures, blank, quiet or fatal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/bg.h"
#include "kernel/app.h"
#include "kernel/service_ids.h"
#include "tests/sprite/text/text_sprite_support.h"

namespace {

constexpr std::uint16_t kKanji = 0x8E9A;  // 字
constexpr std::uint16_t kKana = 0x82B6;   // じ

// Puts a scripted font maker in place of the usual one. It notes each request as cached (code and
// set) or rendered (font, style and code), so a test can tell which way a glyph was asked for. The
// maker has to be published before the sprite is made, because making a sprite without one ends
// the program.
class TextSpriteGlyphTest : public TextSpriteTest {
protected:
    void SetUp() override {
        TextSpriteTest::SetUp();
        scripted = ref_ptr<ScriptedFontMaker>::New();
        scripted->SetFontSet(&kDefaultFontSetLarge, setFont.Get(), &setStyle);
        scripted->SetFontSet(&kDefaultFontSetSmall, rubyFont.Get(), &setStyle);
        PublishMaker(scripted.Get());
        text = NewText(400, 200, false);
        text->SetFont(font);
    }
    void TearDown() override {
        // The sprite goes before the base class takes down what it was built on.
        text.Reset();
        TextSpriteTest::TearDown();
    }

    // The base and ruby records of "字" with "じ".
    const KLibTextChar& AppendRuby() {
        text->AddText("字", "じ");
        // The base is the last record but one, which holds only because both strings are one
        // character long.
        return text->GetChars()[text->GetChars().size() - 2];
    }

    static FontStyle SetStyle() {
        FontStyle style;
        // The bits 0x4 and 0x8 are there to be lost: a colour override must drop them and keep the
        // shadow and edge bits, so the set's style needs both kinds.
        style.flags = kFontText | 0x4 | 0x8 | kFontShadow | kFontEdge;
        style.textColor = style.textColor2 = 0x11111111;
        style.shadowX = 3;
        style.shadowColor = 0x22222222;
        style.edgeSize = 2;
        style.edgeColor = 0x33333333;
        return style;
    }

    FontStyle setStyle = SetStyle();
    ref_ptr<IKFont> setFont = MakeFont(kTextSize);
    ref_ptr<IKFont> rubyFont = MakeFont(kRubySize, "Synthetic P Gothic");
    KLibTextFontDesc font;
    ref_ptr<ScriptedFontMaker> scripted;
    ref_ptr<KLibTextSprite> text;
};

TEST_F(TextSpriteGlyphTest, WithoutOverridesGlyphsComeFromTheSetsCache) {
    const KLibTextChar& base = AppendRuby();
    const KLibTextChar& ruby = text->GetChars().back();
    ASSERT_EQ(scripted->cached.size(), 2u);
    EXPECT_EQ(scripted->cached[0].code, kKanji);
    EXPECT_EQ(scripted->cached[0].set, kDefaultFontSetLarge);
    EXPECT_EQ(scripted->cached[1].code, kKana);
    EXPECT_EQ(scripted->cached[1].set, kDefaultFontSetSmall);
    EXPECT_TRUE(scripted->rendered.empty());
    EXPECT_EQ(base.glyph.advance, 10);

    IKBg* picture = nullptr;
    KLibRect rect;
    // The picture comes with a reference the caller owns, hence the Release at the end. The
    // rectangle is the picture's place: 11 - 1 gives its width of 10.
    EXPECT_EQ(text->RealizeBg(&ruby, &picture, &rect, nullptr), S_OK);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetExtent()->width, 10);
    EXPECT_EQ(rect, (KLibRect{1, 2, 11, 12}));
    picture->Release();
}

TEST_F(TextSpriteGlyphTest, AColourOverrideReplacesTheTextColoursAndKeepsTheEffects) {
    text->SetGradientColor(0xFF0000FF, 0xFF00FF00);
    const KLibTextChar& base = AppendRuby();
    ASSERT_EQ(scripted->rendered.size(), 2u);
    EXPECT_TRUE(scripted->cached.empty());
    for (const ScriptedFontMaker::Rendered& call : scripted->rendered) {
        // The expected style starts from the set's own, so sizes and colours of shadow and edge
        // must come through unchanged. Only the text flags and the two text colours are replaced.
        FontStyle expected = setStyle;
        expected.flags = kFontText | kFontTextGradient | kFontShadow | kFontEdge;
        expected.textColor = 0xFF0000FF;
        expected.textColor2 = 0xFF00FF00;
        EXPECT_EQ(call.style, expected);
    }
    EXPECT_EQ(scripted->rendered[0].font.Get(), setFont.Get());
    EXPECT_EQ(scripted->rendered[1].font.Get(), rubyFont.Get());
    EXPECT_EQ(base.code, kKanji);
}

TEST_F(TextSpriteGlyphTest, OnlyTheRubysOwnOverridesApplyToRuby) {
    // A font size counts for the base alone, while a colour, as in the test above, also covers the
    // ruby. So here the ruby still comes from the cache and just the base is drawn anew.
    text->SetFontSize(30);
    AppendRuby();
    ASSERT_EQ(scripted->rendered.size(), 1u);
    EXPECT_EQ(scripted->rendered[0].code, kKanji);
    ASSERT_EQ(scripted->cached.size(), 1u);
    EXPECT_EQ(scripted->cached[0].code, kKana);
}

TEST_F(TextSpriteGlyphTest, ASizeOverrideMakesAFontOfTheSetsFaceOrTheDescriptions) {
    struct Case {
        const char* what;
        bool gdi;
        const char* expectedFace;
    };
    const Case cases[] = {
        {"an installed face keeps its own", true, "Synthetic Gothic"},
        {"a file font takes the description's", false, "Synthetic P Gothic"},
    };
    for (const Case& c : cases) {
        scripted->sets.clear();
        scripted->rendered.clear();
        auto stub = ref_ptr<StubFont>::New(c.gdi, "Synthetic Gothic");
        scripted->SetFontSet(&kDefaultFontSetLarge, stub.Get(), &setStyle);
        // Clear comes first because it restores the default attribute; after SetFontSize it would
        // throw the size away and the glyph would come from the cache.
        text->Clear();
        text->GetFont()->face = "Synthetic P Gothic";
        text->SetFontSize(30);
        text->AddText("字");
        ASSERT_EQ(scripted->rendered.size(), 1u) << c.what;
        IKFont* made = scripted->rendered[0].font.Get();
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_NE(made, static_cast<IKFont*>(stub.Get())) << c.what;
        EXPECT_EQ(std::string(made->GetFaceName()), c.expectedFace) << c.what;
        // With a size override and no colour the set's style is handed on whole, gradient bits
        // included.
        EXPECT_EQ(scripted->rendered[0].style, setStyle) << c.what;
        // Made at the override size with the factor 4: the same glyph as such a font's.
        KLibGlyphInfo madeInfo;
        KLibGlyphInfo expectedInfo;
        ASSERT_EQ(made->GetChar(kKanji, nullptr, &madeInfo), S_OK) << c.what;
        MakeFont(30, c.expectedFace, 4)->GetChar(kKanji, nullptr, &expectedInfo);
        EXPECT_EQ(madeInfo, expectedInfo) << c.what;
        EXPECT_EQ(madeInfo.size, 30) << c.what;
    }
}

TEST_F(TextSpriteGlyphTest, AnUnregisteredSetWithoutOverridesGivesABlankCharacter) {
    // With no override a missing set is harmless: the record turns into a space of advance 0, and
    // RealizeBg returns E_FAIL but still hands over a transparent picture of one pixel, which the
    // caller must release. With an override the same missing set ends the program, as a later test
    // shows.
    font.fontSet = kMissingSet;
    text->SetFont(font);
    text->AddText("字");
    const KLibTextChar& c = text->GetChars()[0];
    EXPECT_EQ(c.code, kTextFullWidthSpace);
    EXPECT_EQ(c.glyph.advance, 0);
    IKBg* picture = nullptr;
    EXPECT_EQ(text->RealizeBg(&c, &picture, nullptr, nullptr), E_FAIL);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetExtent()->width, 1);
    EXPECT_EQ(picture->GetExtent()->height, 1);
    EXPECT_TRUE(picture->HasAlpha());
    EXPECT_EQ(picture->GetPixels()[0], 0u);
    picture->Release();
}

TEST_F(TextSpriteGlyphTest, AFailedOverrideRenderingGivesABlankCharacter) {
    text->SetColor(0xFFFFFFFF);
    text->AddText("字");
    // The failure is switched on after the append, so the character was measured normally and only
    // the later drawing fails.
    scripted->failing.push_back(kKanji);
    IKBg* picture = nullptr;
    EXPECT_EQ(text->RealizeBg(&text->GetChars()[0], &picture, nullptr, nullptr), E_FAIL);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetExtent()->width, 1);
    picture->Release();
}

TEST_F(TextSpriteGlyphTest, AnUnregisteredSetWithAnOverrideEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    font.fontSet = kMissingSet;
    text->SetFont(font);
    text->SetColor(0xFFFFFFFF);
    // The number in the message tells the two lookups apart: 1 for the set of the text, 2 for the
    // set of the ruby. AddText runs in a child process, so this sprite stays usable for the second
    // half.
    EXPECT_EXIT(text->AddText("字"), ::testing::ExitedWithCode(255), "RealizeBg.*\\(1\\)");
    font.fontSet = kDefaultFontSetLarge;
    font.rubyFontSet = kMissingSet;
    text->SetFont(font);
    EXPECT_EXIT(text->AddText("字", "じ"), ::testing::ExitedWithCode(255), "RealizeBg.*\\(2\\)");
}

TEST_F(TextSpriteGlyphTest, TheUnderLayerDrawsFromItsOwnDescription) {
    const KLibTextChar* plain = &AppendRuby();
    EXPECT_EQ(text->RealizeSubBg(plain, nullptr, nullptr, nullptr), E_FAIL);

    scripted->SetFontSet(&kOtherSet, setFont.Get(), &setStyle);
    KLibTextFontDesc under;
    under.fontSet = kOtherSet;
    text->SetSubFont(under);
    // The under layer has to become part of the default before Clear, or Clear would remove it and
    // the new character would have none.
    text->ResetAttrib();
    text->Clear();
    text->AddText("字");
    const KLibTextChar& c = text->GetChars().back();
    // Appending asked the maker for the character itself. Emptying the list leaves the under
    // layer's request as the single entry.
    scripted->cached.clear();
    IKBg* picture = nullptr;
    EXPECT_EQ(text->RealizeSubBg(&c, &picture, nullptr, nullptr), S_OK);
    ASSERT_EQ(scripted->cached.size(), 1u);
    EXPECT_EQ(scripted->cached[0].set, kOtherSet);
    ASSERT_NE(picture, nullptr);
    picture->Release();
}

TEST_F(TextSpriteGlyphTest, AnUnderLayerGlyphThatFailsIsNoErrorOfTheProgram) {
    struct Case {
        const char* what;
        GUID underSet;
        bool override;
    };
    const Case cases[] = {
        // Once "(0)": no glyph in the cache's set.
        {"cached", kMissingSet, false},
        // Once "(3)": the drawing with an override failed.
        {"override", kOtherSet, true},
    };
    scripted->SetFontSet(&kOtherSet, setFont.Get(), &setStyle);
    for (const Case& c : cases) {
        KLibTextFontDesc under;
        under.fontSet = c.underSet;
        text->SetSubFont(under);
        // The sprite is shared by both cases and ResetAttrib makes the colour permanent, so the
        // case without an override has to run first.
        if (c.override) text->SetColor(0xFFFFFFFF);
        text->ResetAttrib();
        text->Clear();
        text->AddText("字");
        ASSERT_TRUE(text->GetChars()[0].attrib->hasUnderLayer) << c.what;
        // Set after the append so that the character itself is measured without trouble and just
        // the under layer fails.
        scripted->failing = {kKanji};
        IKBg* picture = nullptr;
        EXPECT_EQ(text->RealizeSubBg(&text->GetChars()[0], &picture, nullptr, nullptr), E_FAIL) << c.what;
        // Unlike RealizeBg, no one-pixel picture stands in here. Callers must check for null
        // before using or releasing it.
        EXPECT_EQ(picture, nullptr) << c.what;
        scripted->failing.clear();
    }
}

TEST_F(TextSpriteGlyphTest, AnUnregisteredUnderLayerSetWithAnOverrideEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KLibTextFontDesc under;
    under.fontSet = kMissingSet;
    text->SetSubFont(under);
    text->SetColor(0xFFFFFFFF);
    // Appending succeeds although the under layer's set is missing, since that set is not looked
    // up until the under layer is drawn.
    text->AddText("字");
    const KLibTextChar* c = &text->GetChars()[0];
    EXPECT_EXIT(text->RealizeSubBg(c, nullptr, nullptr, nullptr), ::testing::ExitedWithCode(255),
                "RealizeBg.*\\(1\\)");
}

}  // namespace
