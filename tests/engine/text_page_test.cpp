// A page of the message window end to end: marked-up Japanese text (ruby,
// a colour) on the IPA faces with an edge, laid out, revealed over frames of
// the real root job and drawn onto the real frame target, compared pixel for
// pixel with the glyphs blitted by hand where the layout put them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/draw_target.h"
#include "image/bg.h"
#include "kernel/app.h"
#include "kernel/counter.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/text/cp932.h"
#include "platform/fonts/font_service.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/text_sprite.h"
#include "sprite/text/text_sprite_container.h"

namespace {

// The frame's size and the text sprite's place in it. Character rectangles are relative to the
// sprite, so a position in the frame is kLeft or kTop plus the rectangle's coordinate.
constexpr std::int32_t kWidth = 640;
constexpr std::int32_t kHeight = 340;
constexpr std::int32_t kLeft = 20;
constexpr std::int32_t kTop = 30;

// Takes over a reference the caller already owns: the holder adds its own and the original is
// released, so the count ends where it began. Null gives an empty holder.
template <class T>
ref_ptr<T> Adopt(T* object) {
    ref_ptr<T> held;
    held.ResetCom(object);
    if (object) object->Release();
    return held;
}

ref_ptr<IKBg> NewPicture(std::int32_t width, std::int32_t height) {
    ref_ptr<IKBg> picture;
    GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress());
    if (picture) picture->Create(width, height, false, false);
    return picture;
}

ref_ptr<IKFont> IpaFont(std::int32_t size) {
    ref_ptr<IKFont> font;
    GetInterfaceMng()->CreateInstance(CLSID_KLibFont, font.GetOutAddress());
    if (font) font->Create(size, "ＭＳ Ｐゴシック", 4);
    return font;
}

// Main and ruby text share this style. The edge makes a glyph's picture larger than its cell,
// which is why ByHand has to subtract a margin.
FontStyle MessageStyle() {
    FontStyle style;
    style.flags = kFontText | kFontEdge;
    style.textColor = style.textColor2 = 0xFFFFFFFF;
    style.edgeSize = 2;
    style.edgeColor = style.edgeColor2 = 0xFF201008;
    return style;
}

// The frame's colours (a surface without alpha leaves byte 3 undefined).
std::vector<std::uint32_t> ColoursOf(IKBg& picture) {
    // Goes through the line pointers, so the result is packed top to bottom however the surface
    // stores its rows, and two pictures compare as plain vectors.
    std::vector<std::uint32_t> colours;
    const KLibSize size = *picture.GetExtent();
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint32_t* row = picture.GetLines()[y];
        for (std::int32_t x = 0; x < size.width; ++x) colours.push_back(row[x] & 0x00FFFFFFu);
    }
    return colours;
}

class TextPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Another test may have left a manager in place; only one created here is released in
        // TearDown.
        if (!GetInterfaceMng()) {
            ASSERT_EQ(CreateInterfaceMng(), S_OK);
            m_ownsManager = true;
        }
        // The backend is chosen before the fonts are created. The counter and the font maker are
        // registered as shared instances, so the text runs on the test's clock and fonts.
        platform::SetFontBackend(platform::FontBackend::System);
        clock = ref_ptr<KLibCounter>::New();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress()), S_OK);
        const FontStyle style = MessageStyle();
        maker->SetFontSet(&kDefaultFontSetLarge, IpaFont(28).Get(), &style);
        maker->SetFontSet(&kDefaultFontSetSmall, IpaFont(14).Get(), &style);
        GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{kWidth, kHeight};
        root->SetFrameSize(&size);
    }
    void TearDown() override {
        // The sprites go first, while the clock and font maker they use are still registered; the
        // manager goes last, after everything registered with it has been withdrawn.
        root->Clear();
        root.Reset();
        GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        maker.Reset();
        if (m_ownsManager) ReleaseInterfaceMng();
    }

    // The page as the glyph sprites draw it: every main glyph at its cell,
    // its effect margin left of and above it, in the order of the text.
    std::vector<std::uint32_t> ByHand(const KLibTextSprite& text) {
        // The list holds ruby characters as well as the main text, so both are drawn here.
        ref_ptr<IKBg> expected = NewPicture(kWidth, kHeight);
        for (const KLibTextChar& c : text.GetChars()) {
            if (c.IsBreak()) continue;
            IKBg* glyph = nullptr;
            KLibRect placed;
            // RealizeBg is not a const method, hence the cast. A character that yields no picture
            // is skipped; had the sprite drawn something for it, the comparison would fail.
            if (FAILED(const_cast<KLibTextSprite&>(text).RealizeBg(&c, &glyph, &placed, nullptr))) continue;
            const ref_ptr<IKBg> held = Adopt(glyph);
            // With a cell at x 4 and a margin of 2, the glyph's picture starts at 20 + 4 - 2 = 22.
            // Full opacity is right only once every fade has ended.
            expected->Blt(glyph, kLeft + c.rect.left - placed.left, kTop + c.rect.top - placed.top, 255, nullptr,
                          nullptr, nullptr, 0);
        }
        return ColoursOf(*expected);
    }

    ref_ptr<KLibCounter> clock;
    ref_ptr<IKFontMaker> maker;
    ref_ptr<KLibRootJob> root;

private:
    bool m_ownsManager = false;
};

TEST_F(TextPageTest, APageWithRubyAndColourIsRevealedAndDrawnWhereItWasLaidOut) {
    const std::u8string_view page =
        u8"　放課後の<教室=きょうしつ>には、もう誰も残っていなかった。窓の外では"
        u8"<#ffd850>夕日が校庭を赤く染めて、運動部の掛け声が遠くから聞こえてくる。"
        u8"「まだ帰らないの？」振り返ると、<幼馴染=おさななじみ>の彼女が立っていた。";
    auto text = ref_ptr<KLibTextSprite>::New();
    // From (20, 30) the sprite reaches to (620, 320), inside the 640 x 340 frame, so no glyph is
    // cut off by the frame's border.
    text->SetSize(600, 290);
    text->SetPositionXYZ(kLeft, kTop, 0);
    text->SetMargin(4, 20, 4, 4);
    text->SetRevealWait(50);
    text->SetCharEffect(nullptr, 250);
    text->StoreDefaultAttrib();
    text->Clear();
    // SetText takes CP932 bytes, while the literal is UTF-8 made of char8_t, so it is viewed as
    // char and converted first.
    EXPECT_EQ(text->SetText(platform::Utf8ToCp932(
                  std::string_view(reinterpret_cast<const char*>(page.data()), page.size()))
                                .c_str()),
              S_OK);
    root->AddChild(text.Get(), 0);

    clock->SetTime(1000);
    // The layout is there after this first frame, which is why the lines can be checked before the
    // reveal has got anywhere.
    root->RunFrame();
    ASSERT_FALSE(text->GetLines().empty());
    EXPECT_GE(text->GetLines().size(), 3u);
    EXPECT_FALSE(text->IsOverflowed());
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(kWidth) * kHeight, 0);
    std::uint32_t now = 1000;
    int frames = 0;
    // Time moves only by these steps of 16 ms, so the run does not depend on the machine's speed.
    // At 50 ms per 20 pixels a 600 pixel line takes about 1500 ms, or 94 frames, so more than 100
    // frames means the reveal went on past a single line. The cap of 1000 frames ends a reveal
    // that never finishes.
    while (!text->IsAllShown() && frames < 1000) {
        now += 16;
        clock->SetTime(now);
        root->RunFrame();
        ++frames;
    }
    ASSERT_TRUE(text->IsAllShown());
    // About 50 ms per 20 pixels of the page's width, then the last fade.
    EXPECT_GT(frames, 100);
    // The clock stands still for these two frames, so they draw the finished page without changing
    // it before the surface is read.
    root->RunFrame();
    root->RunFrame();

    IKBg* frame = root->GetCurrentDrawTarget()->GetSurface();
    const std::vector<std::uint32_t> drawn = ColoursOf(*frame);
    // Guards the next comparison, which would also hold if neither side had drawn a single glyph.
    EXPECT_NE(drawn, blank);
    EXPECT_EQ(drawn, ByHand(*text));

    // The coloured word and the ruby are where the layout put them.
    const KLibTextChar* coloured = nullptr;
    // Both pointers point into the sprite's own character list, so the text must not be set or
    // cleared while they are in use.
    const KLibTextChar* ruby = nullptr;
    for (const KLibTextChar& c : text->GetChars()) {
        if (!coloured && c.attrib && (c.attrib->flags & kTextAttribColor)) coloured = &c;
        if (!ruby && c.IsRuby()) ruby = &c;
    }
    ASSERT_NE(coloured, nullptr);
    ASSERT_NE(ruby, nullptr);
    // The markup's #ffd850 is kept with red in the lowest byte, 0xFF50D8FF, while frame pixels
    // have red on top, 0xFFD850. That is why the two checks spell the same colour differently.
    EXPECT_EQ(coloured->attrib->color[0], 0xFF50D8FFu);
    // The page's first character sits on the first line, as does the first ruby, so the ruby's
    // bottom has to be higher than that character's.
    EXPECT_LT(ruby->rect.bottom, text->GetChars()[0].rect.bottom);
    // One exact pixel is enough: inside a stroke the colour is pure, while its rim is blended with
    // the dark edge.
    bool yellow = false;
    for (std::int32_t y = coloured->rect.top; y < coloured->rect.bottom; ++y) {
        for (std::int32_t x = coloured->rect.left; x < coloured->rect.right; ++x) {
            const std::uint32_t pixel = frame->GetLines()[kTop + y][kLeft + x] & 0x00FFFFFFu;
            yellow = yellow || pixel == 0x00FFD850u;
        }
    }
    EXPECT_TRUE(yellow);
}

}  // namespace
