// The application's start-up with the real fonts: the font maker it
// publishes holds the two default sets, drawn with the IPA face that the
// game's face name resolves to.
#include <gtest/gtest.h>

#include <string>

#include "image/bg.h"
#include "kernel/app.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/font/take_reference.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

class FontApp final : public KLibApp {
public:
    void Main() override {
        ref_ptr<IKFontMaker> maker;
        ASSERT_EQ(GetInterfaceMng()->QueryInstance(IID_IKFontMakerForText, maker.GetOutAddress()), S_OK);
        for (const GUID* set : {&kDefaultFontSetLarge, &kDefaultFontSetSmall}) {
            IKFont* handed = nullptr;
            FontStyle style;
            ASSERT_EQ(maker->GetFontSet(set, &handed, &style), S_OK);
            const ref_ptr<IKFont> font = TakeReference(handed);
            faces.push_back(font->GetFaceName());
            flags.push_back(style.flags);
            IKBg* glyph = nullptr;
            KLibGlyphInfo info;
            ASSERT_EQ(maker->GetFont(0x82A0, set, &glyph, nullptr, &info), S_OK);  // あ
            TakeReference(glyph);
            advances.push_back(info.advance);
        }
    }
    std::vector<std::string> faces;
    std::vector<std::uint32_t> flags;
    std::vector<int> advances;
};

class FontAppTest : public AppFixture {};

TEST_F(FontAppTest, TheDefaultSetsDrawWithTheRealFonts) {
    Start({}, {Fake::FontMaker, Fake::Font});
    AppDescription description;
    description.logicalWidth = 1920;
    description.logicalHeight = 1080;
    ref_ptr<FontApp> app = ref_ptr<FontApp>::New();
    app->SetAppInfo(&description, nullptr);
    app->Run();
    EXPECT_EQ(app->faces, (std::vector<std::string>{"ＭＳ Ｐゴシック", "ＭＳ Ｐゴシック"}));
    EXPECT_EQ(app->flags, (std::vector<std::uint32_t>{0x3003, 0x3003}));
    // A proportional face: "あ" no wider than the size.
    ASSERT_EQ(app->advances.size(), 2u);
    EXPECT_GT(app->advances[0], 16);
    EXPECT_LE(app->advances[0], 32);
    EXPECT_GT(app->advances[1], 10);
    EXPECT_LE(app->advances[1], 20);
}

}  // namespace
