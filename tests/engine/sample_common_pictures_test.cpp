// The common windows' pictures as the build packs them into "data.kac", read
// through the picture manager with the archive mounted as the game mounts
// it: the layers the popup menu, the message box, the yes/no question and
// the notices look for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/bg.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/if_singleton.h"
#include "sprite/picture/bg_info.h"
#include "tests/engine/sample_data_test.h"
#include "tools/sample_assets/sample_common_layout.h"

namespace sample_common_pictures_test {

using namespace sample_assets;

// Compares the four edges and not just the size, so a layer of the right size that sits one pixel
// off still fails.
bool Same(const KLibRect& a, const LayoutRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class SampleCommonPicturesTest : public SamplePicturesTest {};

TEST_F(SampleCommonPicturesTest, WindowPicturesCarryTheirLayers) {
    // What one named layer must report. An empty option still has to come back as an empty string:
    // EXPECT_STREQ treats a null pointer and "" as different.
    struct Layer {
        const char* name;
        LayoutRect rect;
        const char* option;
    };
    struct Case {
        const char* file;
        std::int32_t width;
        std::int32_t height;
        std::vector<Layer> layers;
    };
    const Case cases[] = {
        {kCommonWindowFile, kCommonWindowWidth, kCommonWindowHeight,
         {{"%text", kCommonWindowText, ""}, {"%zoom", kCommonWindowZoom, "true"}}},
        {kYesNoWindowFile, kYesNoWindowWidth, kYesNoWindowHeight,
         {{"%text", kYesNoWindowText, ""},
          {"%zoom", kYesNoWindowZoom, "true"},
          {"%yes", kYesNoWindowYes, ""},
          {"%no", kYesNoWindowNo, ""},
          {"%tile", kYesNoWindowTile, ""}}},
        {kCommonSelectFile, kCommonSelectWidth, kCommonSelectHeight,
         {{"%text", kCommonSelectText, ""},
          {"%zoom", kCommonSelectZoom, "true"},
          {"focus", LayoutRect{0, 0, kCommonSelectWidth, kCommonSelectHeight}, "add"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Declared before the info object built on it, so the picture is released only after that
        // object is gone.
        ref_ptr<IKBg> picture = LoadBg((std::string("pic/") + c.file).c_str(), 5);
        // A failed load ends the whole test, leaving the later pictures unchecked, because the
        // next lines dereference the pointer.
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetExtent()->width, c.width);
        EXPECT_EQ(picture->GetExtent()->height, c.height);
        KLibBgInfo info(picture.Get());
        EXPECT_EQ(info.GetPatternCount(), 1);
        for (const Layer& layer : c.layers) {
            SCOPED_TRACE(layer.name);
            KLibRect rect;
            ASSERT_EQ(info.GetLayerRect(layer.name, 0, &rect), S_OK);
            EXPECT_TRUE(Same(rect, layer.rect));
            EXPECT_STREQ(info.GetLayerOption(layer.name, 0), layer.option);
        }
    }
}

// The strip is described in two ways: one layer named after each state, whose option is checked
// against the state table, and one "%parts" layer per button, whose option is the button's name.
TEST_F(SampleCommonPicturesTest, TheButtonStripHoldsOkYesAndNoInEveryState) {
    ref_ptr<IKBg> picture = LoadBg((std::string("pic/") + kCommonButtonsFile).c_str(), 5);
    ASSERT_TRUE(picture);
    KLibBgInfo info(picture.Get());
    EXPECT_EQ(info.GetPatternCount(), kCommonButtonStateCount);
    for (std::int32_t state = 0; state < kCommonButtonStateCount; ++state) {
        SCOPED_TRACE(kCommonButtonStates[state]);
        EXPECT_EQ(info.GetLayerCount(kCommonButtonStates[state]), 1);
        EXPECT_STREQ(info.GetLayerOption(kCommonButtonStates[state], 0), kCommonButtonStateOptions[state]);
    }
    // Stops here on a wrong count, since the loop below uses each button's number as a layer index
    // under "%parts".
    ASSERT_EQ(info.GetLayerCount("%parts"), kCommonButtonCount);
    for (std::int32_t n = 0; n < kCommonButtonCount; ++n) {
        SCOPED_TRACE(kCommonButtonNames[n]);
        // Looking a button up by name must give its own position, so the order of the parts in the
        // picture has to match kCommonButtonNames.
        EXPECT_EQ(info.FindLayerByOption("%parts", kCommonButtonNames[n]), n);
        KLibRect rect;
        ASSERT_EQ(info.GetLayerRect("%parts", n, &rect), S_OK);
        EXPECT_TRUE(Same(rect, CommonButtonPart(n)));
    }
}

}  // namespace sample_common_pictures_test
