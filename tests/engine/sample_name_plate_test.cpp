// The name plate over the built sample: laid out from the sample's layout
// picture, its plate from the sample's plate strip, its name drawn with the
// font set registered from the sample's "font_text.txt", whose gaiji
// pictures draw the emotion marks the filter writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/bg.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/counter.h"
#include "kernel/if_singleton.h"
#include "platform/fonts/font_service.h"
#include "sprite/font/font_desc.h"
#include "sprite/font/font_maker.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "tests/engine/sample_data_test.h"
#include "tests/engine/sample_layout_text.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/font_sets.h"
#include "ui/name_window.h"
#include "scenario/scenario_player.h"

namespace sample_name_plate_test {

using namespace sample_assets;

// Counts the pixels in the area whose alpha is not zero, so a faint edge pixel counts as much as a
// solid one. The area is half-open and clipped to the picture: a left of -2 with a right of 10
// reads columns 0 to 9, and an area wholly outside gives 0.
std::int32_t CoveredPixels(IKBg& picture, const KLibRect& area) {
    std::int32_t covered = 0;
    for (std::int32_t y = std::max(area.top, 0); y < std::min(area.bottom, picture.GetExtent()->height); ++y)
        for (std::int32_t x = std::max(area.left, 0); x < std::min(area.right, picture.GetExtent()->width); ++x)
            if ((picture.GetLines()[y][x] >> 24) != 0) ++covered;
    return covered;
}

class SampleNamePlateTest : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        player = InitializedPlayer();
        SetScenarioPlayerForTests(player.Get());
        KLibIfSingleton<IKBgMng>::Get(IID_IKBgMng, CLSID_KLibBgMng);
        mng->RegisterInstance(IID_IKCounter, clock.Get());
        platform::SetFontBackend(platform::FontBackend::Synthetic);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_IKFontMaker, maker.Get());
        // Both ids get the same maker, so a font set registered through one is found through the
        // other.
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        // As the game's start-up registers the name's font.
        bool hasBlur = false;
        LoadFontDescFileEx("pic/parts/font/font_text.txt", &FontSet_Name, &FontSet_TextBlur, "", 0, &hasBlur);
        // Both outputs are null because only the result matters: it shows that the description's
        // set reached this very maker.
        ASSERT_EQ(maker->GetFontSet(&FontSet_Name, nullptr, nullptr), S_OK);
    }
    void TearDown() override {
        // The player was handed over as a bare pointer, so it is cleared before the reference
        // below is dropped.
        SetScenarioPlayerForTests(nullptr);
        mng->RegisterInstance(IID_IKFontMakerForText, nullptr);
        maker.Reset();
        // The backend is set outside the fixture, so the synthetic one would otherwise stay on for
        // later tests.
        platform::SetFontBackend(platform::FontBackend::System);
        player.Reset();
        SampleDataTest::TearDown();
    }

    ref_ptr<TestPlayer> player;
    ref_ptr<KLibCounter> clock = ref_ptr<KLibCounter>::New();
    ref_ptr<IKFontMaker> maker;
};

TEST_F(SampleNamePlateTest, ThePlateShowsTheFilteredNameWithItsEmotionMark) {
    const ref_ptr<AVG_NameWindow> window = ref_ptr<AVG_NameWindow>::New();
    EXPECT_EQ(RectText(window->GetNameRect()), RectText(kNameRect));
    EXPECT_EQ(RectText(window->GetPlateRect()), RectText(kNamePlateRect));

    const ref_ptr<IKBg> plate = LoadBg(kNamePlateStrip.file, 5);
    ASSERT_TRUE(plate);
    window->SetPlate(plate.Get(), 0);
    KLibRect source;
    ASSERT_EQ(window->GetPlateSprite()->GetSourceRect(&source), S_OK);
    // Plate 0 is cut from the strip's top left corner at the plate's own size, not shown as the
    // whole strip.
    EXPECT_EQ(RectText(source), RectText(KLibRect{0, 0, kNamePlateRect.Width(), kNamePlateRect.Height()}));

    window->SetName("（驚）＜名＞");
    EXPECT_TRUE(window->IsNameFitting());
    // A reference into the text's own characters, used until the last pixel check, so the name
    // must not be set again in between.
    const KLibTextChar& mark = window->GetNameText()->GetChars().front();
    ASSERT_EQ(mark.code, 0x9880u);
    // The mark is the gaiji picture: one character square.
    EXPECT_EQ(mark.glyph.advance, kTextFontSize);
    IKBg* drawn = nullptr;
    ASSERT_EQ(window->GetNameText()->Realize(&drawn), S_OK);
    ref_ptr<IKBg> name;
    name.ResetCom(drawn);
    // The reference handed out by Realize is given back once the smart pointer holds its own.
    drawn->Release();
    // More than a twelfth of the square must be drawn: at a size of 24 that would be over 48 of
    // 576 pixels, so an empty glyph with the right advance still fails.
    EXPECT_GT(CoveredPixels(*name, mark.rect), kTextFontSize * kTextFontSize / 12);
    // Then the built-in given name in the synthetic face.
    EXPECT_EQ(window->GetNameText()->GetChars().size(), 3u);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

}  // namespace sample_name_plate_test
