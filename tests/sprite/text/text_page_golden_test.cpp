// Golden frames of a message page: a hash of every glyph picture a text
// sprite hangs under itself for a page (main and under layer, with where
// each goes), and of the page drawn whole, on fixed fonts and styles. The
// speed work on the glyph drawing (the styling kernels, drawing a page's
// glyphs side by side) must leave every byte as it is; these hashes say at
// once which page moved. When a page changes on purpose, the failure prints
// the new hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "image/bg.h"
#include "kernel/app.h"
#include "sprite/picture/sprite_bg.h"
#include "tests/sprite/text/text_sprite_support.h"

namespace {

constexpr GUID kGlowSet = {0x7E570101, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr GUID kGlowRubySet = {0x7E570102, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Characters whose glyphs are pictures of their own: rings and a slope, so
// the edge, shadow and blur meet every level of coverage, not only the
// synthetic face's boxes.
constexpr std::uint16_t kRing = 0x8E9A;   // 字
constexpr std::uint16_t kSlope = 0x82B6;  // じ

struct Hash {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void Add(std::uint64_t word, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            value ^= (word >> (8 * k)) & 0xFF;
            value *= 0x100000001b3ull;
        }
    }
    // Size, then every pixel's four bytes, rows top to bottom.
    void Add(IKBg* picture) {
        if (!picture) {
            Add(0xFFFFFFFFu, 4);
            return;
        }
        const KLibSize size = *picture->GetExtent();
        Add(static_cast<std::uint32_t>(size.width), 4);
        Add(static_cast<std::uint32_t>(size.height), 4);
        for (std::int32_t y = 0; y < size.height; ++y)
            for (std::int32_t x = 0; x < size.width; ++x) Add(picture->GetLines()[y][x], 4);
    }
};

// An anti-aliased picture glyph of w x h pixels.
ref_ptr<IKBg> PictureGlyph(std::int32_t w, std::int32_t h, bool ring) {
    ref_ptr<IKBg> picture = SolidPicture(w, h, 0);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            double a = 0;
            if (ring) {
                const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
                a = 255.0 - std::abs(d - w / 3.0) * 90.0;
            } else {
                a = (x * 255.0 / w) * (y % 5 == 4 ? 0.25 : 1.0);
            }
            const auto alpha = static_cast<std::uint32_t>(std::clamp(a, 0.0, 255.0));
            picture->GetLines()[y][x] = alpha << 24 | (0x204080u + static_cast<std::uint32_t>(x * 7 + y));
        }
    return picture;
}

class TextPageGoldenTest : public TextSpriteTest {
protected:
    void SetUp() override {
        TextSpriteTest::SetUp();
        // Odd sizes: the synthetic boxes end part way through a pixel.
        text = MakeFont(27);
        ruby = MakeFont(13, "Synthetic P Gothic");
        for (IKFont* font : {text.Get(), ruby.Get()}) {
            const std::int32_t side = font == text.Get() ? 27 : 13;
            font->SetGlyph(kRing, PictureGlyph(side, side + 3, true).Get(), nullptr);
            font->SetGlyph(kSlope, PictureGlyph(side - 2, side, false).Get(), nullptr);
        }
        FontStyle message;
        message.flags = kFontText | kFontTextGradient | kFontEdge | kFontEdgeGradient | kFontShadow;
        message.textColor = 0xFFFFFFFF;
        message.textColor2 = 0xF080C0E0;
        message.edgeSize = 2;
        message.edgeColor = 0xFF000000;
        message.edgeColor2 = 0xC0402010;
        message.shadowX = message.shadowY = 2;
        message.shadowColor = 0x80000000;
        FontStyle rubyStyle = message;
        rubyStyle.flags |= kFontShadow2 | kFontShadow2Gradient | kFontPicture;
        rubyStyle.shadow2X = -1;
        rubyStyle.shadow2Y = 3;
        rubyStyle.shadow2Color = 0x60FF0000;
        rubyStyle.shadow2Color2 = 0xA00000FF;
        rubyStyle.edgeSize = 1;
        FontStyle glow;
        glow.flags = kFontText | kFontBlur;
        glow.textColor = glow.textColor2 = 0xFF402010;
        glow.blurX = 3;
        glow.blurY = 2;
        maker->SetFontSet(&kDefaultFontSetLarge, text.Get(), &message);
        maker->SetFontSet(&kDefaultFontSetSmall, ruby.Get(), &rubyStyle);
        maker->SetFontSet(&kGlowSet, text.Get(), &glow);
        maker->SetFontSet(&kGlowRubySet, ruby.Get(), &glow);
    }

    // A message window's text sprite in the tree, with the glow beneath.
    ref_ptr<KLibTextSprite> MessageText() {
        ref_ptr<KLibTextSprite> sprite = NewText(420, 240);
        sprite->SetMargin(8, 8, 8, 8);
        KLibTextFontDesc under;
        under.fontSet = kGlowSet;
        under.rubyFontSet = kGlowRubySet;
        sprite->SetSubFont(under);
        sprite->SetRevealWait(50);
        sprite->StoreDefaultAttrib();
        return sprite;
    }

    // Every character's glyph pictures and their offsets, in text order.
    static std::uint64_t GlyphsHash(KLibTextSprite& sprite) {
        Hash hash;
        for (const KLibTextChar& character : sprite.GetChars()) {
            KLibTextSpriteContainer* child = character.child.Get();
            if (!child) continue;
            for (KLibSprite* layer : {child->GetGlyphSprite(), child->GetUnderLayerSprite()}) {
                auto* pictureSprite = static_cast<KLibSpriteBg*>(layer);
                IKBg* picture = nullptr;
                if (pictureSprite) pictureSprite->GetBg(&picture, nullptr);
                hash.Add(picture);
                if (picture) picture->Release();
                std::int32_t x = -1;
                std::int32_t y = -1;
                if (layer) layer->GetOffsetXY(x, y);
                hash.Add(static_cast<std::uint32_t>(x), 4);
                hash.Add(static_cast<std::uint32_t>(y), 4);
            }
        }
        return hash.value;
    }

    ref_ptr<IKFont> text;
    ref_ptr<IKFont> ruby;
};

// The page: ruby in its own set and in the text's set (drawn at the line
// gap's size), repeated characters, a colour tag (drawn anew, not cached),
// single-byte characters and a line break.
constexpr char kPage[] =
    "放課後の<教室=きょうしつ>には、字も誰もじ残っていなかった。字じ字\n"
    "Ruby <夕日=ゆうひ>が<#ffd850>校庭を赤く染めて、字じ「まだ帰らないの？」";

// What a text sprite puts on the screen, frame by frame: every sprite under
// it in key order with its key, what it asks to be drawn as (visibility,
// opacity, place, offset, size) and, for a picture sprite, the picture's
// bytes.
std::uint64_t ScreenHash(KLibTextSprite& sprite) {
    Hash hash;
    KLibJob::EnumHandle* handle = sprite.EnumChildren();
    while (KLibJob* child = sprite.NextChild(handle)) {
        hash.Add(static_cast<std::uint32_t>(child->GetKey()), 4);
        auto* shown = dynamic_cast<KLibSprite*>(child);
        if (!shown) continue;
        hash.Add(shown->IsVisible(), 1);
        hash.Add(shown->GetOpacity(), 1);
        std::int32_t values[7] = {};
        shown->GetPositionXYZ(values[0], values[1], values[2]);
        shown->GetOffsetXY(values[3], values[4]);
        shown->GetSize(values[5], values[6]);
        for (std::int32_t value : values) hash.Add(static_cast<std::uint32_t>(value), 4);
        if (auto* pictureSprite = dynamic_cast<KLibSpriteBg*>(child)) {
            IKBg* picture = nullptr;
            pictureSprite->GetBg(&picture, nullptr);
            hash.Add(picture);
            if (picture) picture->Release();
        }
    }
    sprite.EndEnumChildren(handle);
    return hash.value;
}

// One page as an owner shows it: the under layer on or off, a size override
// or none, then the text; the defaults stored so that Clear keeps them.
struct GoldenPageSetup {
    const char* name;
    const char* text;
    std::int32_t fontSize;  // 0: the sets' own
    bool underLayer;
};

TEST_F(TextPageGoldenTest, APagesGlyphsAndTheWholePictureKeepTheirBytes) {
    struct Case {
        const char* name;
        std::int32_t fontSize;  // 0: the set's own
        bool rubyInTextSet;
        std::uint64_t glyphs;
        std::uint64_t whole;
    };
    const Case cases[] = {
        {"sets' own sizes", 0, false, 0xf3b6545f4230b4d8ull, 0xf131cd92d165f9a0ull},
        {"size override", 25, false, 0xe45a9b3a5ac61e18ull, 0x870dd4612c1f626dull},
        {"ruby in the text's set", 0, true, 0xc933e3e9f02b2e23ull, 0x3e1c2719c207c6efull},
    };
    for (const Case& c : cases) {
        maker->ClearCache();
        ref_ptr<KLibTextSprite> sprite = MessageText();
        if (c.rubyInTextSet) {
            KLibTextFontDesc font;
            font.rubyFontSet = kDefaultFontSetLarge;
            font.lineGap = 11;
            sprite->SetFont(font);
        }
        sprite->SetFontSize(c.fontSize);
        sprite->StoreDefaultAttrib();
        sprite->Clear();
        ASSERT_EQ(sprite->SetText(kPage), S_OK) << c.name;
        RunFrames(2);
        std::size_t placed = 0;
        std::size_t realized = 0;
        std::size_t under = 0;
        for (const KLibTextChar& character : sprite->GetChars()) {
            placed += character.placed;
            if (!character.child) continue;
            realized += character.child->GetGlyphSprite() != nullptr;
            under += character.child->GetUnderLayerSprite() != nullptr;
        }
        EXPECT_GT(placed, 60u) << c.name;
        EXPECT_EQ(realized, placed) << c.name;
        EXPECT_EQ(under, placed) << c.name;
        const std::uint64_t glyphs = GlyphsHash(*sprite);
        IKBg* whole = nullptr;
        ASSERT_EQ(sprite->Realize(&whole), S_OK) << c.name;
        Hash wholeHash;
        wholeHash.Add(whole);
        whole->Release();
        // The same page again finds its glyphs in the cache.
        sprite->Clear();
        sprite->SetText(kPage);
        RunFrames(1);
        EXPECT_EQ(GlyphsHash(*sprite), glyphs) << c.name << " from the cache";
        char row[96];
        std::snprintf(row, sizeof row, "0x%016llxull, 0x%016llxull", static_cast<unsigned long long>(glyphs),
                      static_cast<unsigned long long>(wholeHash.value));
        EXPECT_EQ(glyphs, c.glyphs) << c.name << ": " << row;
        EXPECT_EQ(wholeHash.value, c.whole) << c.name << ": " << row;
        root->Clear();
    }
}

// A text sprite that showed a page and was cleared shows the next page
// exactly as a text sprite that never showed anything, frame by frame while
// the characters fade in: the character and glyph sprites of the first page
// leave nothing behind (attributes, places, keys, pictures), whatever the
// two pages' lengths, ruby, colours, sizes and under layers.
TEST_F(TextPageGoldenTest, ASecondPageShowsAsOnAFreshTextSprite) {
    const GoldenPageSetup longPage = {"long page, glow beneath", kPage, 0, true};
    const GoldenPageSetup sized = {"sized page, glow beneath", kPage, 25, true};
    const GoldenPageSetup shortPlain = {"short page, no glow", "<#40ff80>字じ<空=そら>", 0, false};
    const GoldenPageSetup shortSized = {"short sized page, no glow", "あ<字=じ>じ\n<#ff0000>字", 31, false};
    const GoldenPageSetup longer = {"two pages' worth, glow beneath",
                                    "字じ放課後の教室には誰も字じ字じ字じ\n"
                                    "字じ<夕日=ゆうひ>字じ字じ字じ字じ字じ字じ字じ字じ",
                                    0, true};
    const std::pair<GoldenPageSetup, GoldenPageSetup> cases[] = {
        {longPage, shortPlain}, {shortPlain, longPage}, {sized, shortSized},
        {shortSized, sized},    {longPage, longer},     {longer, sized},
    };
    auto show = [](KLibTextSprite& sprite, const GoldenPageSetup& page) {
        KLibTextFontDesc under;
        under.fontSet = kGlowSet;
        under.rubyFontSet = kGlowRubySet;
        sprite.Clear();  // the last page's tags changed the current attribute
        if (page.underLayer)
            sprite.SetSubFont(under);
        else
            sprite.ClearSubFont();
        sprite.SetFontSize(page.fontSize);
        sprite.StoreDefaultAttrib();
        sprite.Clear();
        ASSERT_EQ(sprite.SetText(page.text), S_OK) << page.name;
    };
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(std::string(first.name) + " then " + second.name);
        maker->ClearCache();
        SetTime(1000);
        ref_ptr<KLibTextSprite> used = MessageText();
        show(*used, first);
        RunFrames(2);
        // The fresh one is in the tree by then too, as the used one is.
        ref_ptr<KLibTextSprite> fresh = MessageText();
        SetTime(1200);
        RunFrames(1);  // part of the first page shown, part still fading in
        show(*used, second);
        show(*fresh, second);
        for (std::uint32_t time : {2000u, 2000u, 2080u, 2230u, 2600u, 9000u}) {
            SetTime(time);
            RunFrames(1);
            EXPECT_EQ(ChildrenOf(used.Get()).size(), ChildrenOf(fresh.Get()).size()) << "at " << time;
            EXPECT_EQ(ScreenHash(*used), ScreenHash(*fresh)) << "at " << time;
        }
        root->Clear();
    }
}

}  // namespace
