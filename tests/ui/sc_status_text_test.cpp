// The authoring aids' status display: a text sprite under the root job that
// is readable without a font set of its own, gathers the appended text and
// leaves the tree when hidden or let go.
#include "ui/sc_status_text.h"

#include <gtest/gtest.h>

#include "sprite/text/text_attrib.h"
#include "sprite/text/text_sprite.h"
#include "tests/ui/common_window_fixture.h"
#include "ui/default_font_desc.h"

namespace {

class ScStatusTextTest : public CommonWindowFixture {};

TEST_F(ScStatusTextTest, ShowsUnderTheRootJobAppendsAndLeaves) {
    ref_ptr<KLibScStatusText> status = ref_ptr<KLibScStatusText>::New();
    ASSERT_EQ(status->Show(100000, 640, 480, false), S_OK);
    KLibTextSprite* sprite = status->GetSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetParent(), root.Get());
    std::int32_t width = 0, height = 0;
    sprite->GetSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    KLibTextFontDesc expected;
    InitDefaultFontDesc(expected);
    EXPECT_EQ(sprite->GetFont()->fontSet, expected.fontSet);

    EXPECT_EQ(status->Append("ab"), S_OK);
    EXPECT_EQ(status->Append("\nc"), S_OK);
    std::size_t printable = 0;
    for (const KLibTextChar& c : sprite->GetChars()) printable += c.code > 0x20 ? 1 : 0;
    EXPECT_EQ(printable, 3u);

    ref_ptr<KLibTextSprite> kept;
    kept.ResetCom(sprite);
    EXPECT_EQ(status->Hide(), S_OK);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(status->Append("x"), E_FAIL);
}

}  // namespace
