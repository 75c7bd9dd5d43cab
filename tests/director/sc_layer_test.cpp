// The display plane in its simple form and the placement record: pictures
// replaced at once under the plane, placed from the bottom edge, faded and
// scaled by the record; the record read from a "plane_info" node.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "director/layer/plane_info.h"
#include "director/layer/sc_layer.h"
#include "kernel/logical_screen.h"

namespace {

class ScLayerTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogicalScreenSizeForTesting({1920, 1080}); }
    void TearDown() override { SetLogicalScreenSizeForTesting({0, 0}); }

    static ref_ptr<KLibSprite> Picture(std::int32_t width, std::int32_t height) {
        auto picture = ref_ptr<KLibSprite>::New();
        picture->SetSize(width, height);
        return picture;
    }
    ref_ptr<KLibScLayer> layer = ref_ptr<KLibScLayer>::New();
};

TEST_F(ScLayerTest, IsFiledAsASpriteThatDrawsNothing) { EXPECT_EQ(layer->GetKind(), kJobKindSprite); }

TEST_F(ScLayerTest, ANewPictureReplacesTheOldAtOnceWhateverTheTime) {
    ref_ptr<KLibSprite> first = Picture(10, 10);
    ref_ptr<KLibSprite> second = Picture(10, 10);
    EXPECT_EQ(layer->SetPicture(first.Get(), 0), S_OK);
    EXPECT_EQ(first->GetParent(), layer.Get());
    EXPECT_EQ(first->GetKey(), 0);

    EXPECT_EQ(layer->SetPicture(second.Get(), 700), S_OK);
    layer->Update();
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(second->GetParent(), layer.Get());
    EXPECT_EQ(layer->GetPicture(), second.Get());

    second->SetOpacity(77);
    layer->SetPicture(second.Get(), 0);  // the same picture: nothing
    EXPECT_EQ(second->GetParent(), layer.Get());
    EXPECT_EQ(second->GetOpacity(), 77);

    layer->SetPicture(nullptr, 0);
    layer->Update();  // the tree change, as the plane's next frame applies it
    EXPECT_EQ(layer->GetPicture(), nullptr);
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(layer->FinishChange(), S_OK);
}

struct PlacementCase {
    const char* label;
    PlaneInfo placement;
    std::int32_t x;
    std::int32_t y;
    std::uint8_t opacity;
    bool scaled;
};

class ScLayerPlacementTest : public ScLayerTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ScLayerPlacementTest, PlacesThePictureFromTheBottomEdge) {
    const PlacementCase& row = GetParam();
    ref_ptr<KLibSprite> picture = Picture(400, 1000);
    layer->SetPicture(picture.Get(), 0);
    layer->SetPlacement(&row.placement);
    std::int32_t x = 0;
    std::int32_t y = 0;
    picture->GetPositionXY(x, y);
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
    EXPECT_EQ(picture->GetOpacity(), row.opacity);
    EXPECT_EQ(picture->GetMatrix() != nullptr, row.scaled);
    EXPECT_EQ(layer->GetPlacement(), row.placement);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ScLayerPlacementTest,
    ::testing::Values(PlacementCase{"defaults", PlaneInfo{}, 0, 80, 255, false},
                      PlacementCase{"moved", PlaneInfo{100, -20, 255, 4096, 4096}, 100, 60, 255, false},
                      PlacementCase{"faded", PlaneInfo{0, 0, 0x180, 4096, 4096}, 0, 80, 0x80, false},
                      PlacementCase{"zoomed", PlaneInfo{0, 0, 255, 8192, 4096}, 0, 80, 255, true}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.label); });

TEST_F(ScLayerTest, ZoomScalesThePictureAndTheOneToOneZoomKeepsAnEarlierTransform) {
    ref_ptr<KLibSprite> picture = Picture(1920, 1080);
    layer->SetPicture(picture.Get(), 0);
    const PlaneInfo zoomed{0, 0, 255, 8192, 2048};
    layer->SetPlacement(&zoomed);
    ASSERT_NE(picture->GetMatrix(), nullptr);
    const KLibMatrix4x4 scaled = *picture->GetMatrix();
    const PlaneInfo plain{5, 0, 255, 4096, 4096};
    layer->SetPlacement(&plain);
    ASSERT_NE(picture->GetMatrix(), nullptr);
    EXPECT_EQ(std::memcmp(picture->GetMatrix(), &scaled, sizeof scaled), 0);
}

TEST_F(ScLayerTest, APlaneWithoutAPictureKeepsThePlacementForNothing) {
    const PlaneInfo placement{1, 2, 3, 4, 5};
    EXPECT_EQ(layer->SetPlacement(&placement), S_OK);
    EXPECT_EQ(layer->GetPlacement(), placement);
    EXPECT_EQ(layer->SetPlacement(nullptr), S_OK);
    EXPECT_EQ(layer->GetPlacement(), placement);
}

TEST(PlaneInfoReader, TakesEachValueOfTheRightKindAndDefaultsTheRest) {
    ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
    PlaneInfo info{9, 9, 9, 9, 9};
    ReadPlaneInfo(nullptr, &info);
    EXPECT_EQ(info, PlaneInfo{});

    node->SetLongAt("pos", 120, 0);
    node->SetLongAt("pos", -30, 1);
    node->SetLong("alpha", 0x1C0);
    node->SetLongAt("zoom", 8192, 0);
    node->SetLongAt("zoom", 2048, 1);
    ReadPlaneInfo(node.Get(), &info);
    EXPECT_EQ(info, (PlaneInfo{120, -30, 0xC0, 8192, 2048}));

    ref_ptr<IKCDBNode> odd = ref_ptr<KLibCDBNode>::New();
    odd->SetLongAt("pos", 7, 0);       // one element: y reads 0
    odd->SetString("alpha", "128");    // a text: not taken
    odd->SetLong("zoom", 8192);        // not an array: not taken
    ReadPlaneInfo(odd.Get(), &info);
    EXPECT_EQ(info, (PlaneInfo{7, 0, 255, 4096, 4096}));
    EXPECT_EQ(ReadPlaneInfo(odd.Get(), nullptr), 0);
}

}  // namespace
