// The display plane: pictures swapped at once or changed over a time on an
// injected clock (the new one fading in above the old one, which fades out),
// the plane leaving and rejoining the tree mid-change, pictures placed from
// the bottom edge, faded and scaled by the record; the record read from a
// "plane_info" node.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "director/layer/plane_info.h"
#include "director/layer/sc_layer.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "sprite/sprite_matrix.h"
#include "tests/fixtures/manual_clock.h"

namespace {

// Gives each test a plane, a root job and a clock that moves only when told to, so opacities can
// be checked at exact times. The plane starts outside the tree; tests that need frames call Show
// first.
class ScLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The height of 1080 is what the placement tests count from: a picture 1000 high stands on
        // the bottom edge at y = 80.
        SetLogicalScreenSizeForTesting({1920, 1080});
        // The clock is registered before the plane is made, so the plane finds this one and not a
        // running clock.
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        layer = ref_ptr<KLibScLayer>::New();
    }
    void TearDown() override {
        // The tree lets go of the plane and its pictures while the clock is still registered. The
        // clock and the screen size are then reset because both are settings outside the fixture
        // that would reach the next test.
        root->Clear();
        layer.Reset();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        SetLogicalScreenSizeForTesting({0, 0});
    }

    static ref_ptr<KLibSprite> Picture(std::int32_t width, std::int32_t height) {
        auto picture = ref_ptr<KLibSprite>::New();
        picture->SetSize(width, height);
        return picture;
    }
    // The plane hung in an active tree, its first frame run at time 0.
    void Show() {
        // Once the plane is in the running tree, changes to its children are applied by frames.
        // Tests therefore run a frame before they look at the children.
        root->AddChild(layer.Get(), 0);
        FrameAt(0);
    }
    // One frame of the tree at ms after the test's origin.
    void FrameAt(std::uint32_t ms) {
        // The time is set first because the frame takes its opacities from the clock as it stands.
        clock->now = kOrigin + ms;
        root->RunFrame();
    }
    // The plane's children in drawing order.
    std::vector<KLibJob*> Children() {
        std::vector<KLibJob*> children;
        KLibJob::EnumHandle* handle = layer->EnumChildren();
        while (KLibJob* child = layer->NextChild(handle)) children.push_back(child);
        layer->EndEnumChildren(handle);
        return children;
    }

    // Not zero, so a plane that took the clock's value for the time since the start of a change
    // would fail the opacity rows.
    static constexpr std::uint32_t kOrigin = 50000;
    // Declared first, so it is made before the clock and the jobs and destroyed after them.
    std::unique_ptr<KLibInterfaceMng> scope = std::make_unique<KLibInterfaceMng>();
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kOrigin);
    ref_ptr<KLibRootJob> root = ref_ptr<KLibRootJob>::New();
    ref_ptr<KLibScLayer> layer;
};

TEST_F(ScLayerTest, IsFiledAsASpriteThatDrawsNothing) { EXPECT_EQ(layer->GetKind(), kJobKindSprite); }

TEST_F(ScLayerTest, TimeZeroSwapsAtOnceAndTheSamePictureChangesNothing) {
    ref_ptr<KLibSprite> first = Picture(10, 10);
    ref_ptr<KLibSprite> second = Picture(10, 10);
    EXPECT_EQ(layer->SetPicture(first.Get(), 0), S_OK);
    EXPECT_EQ(first->GetParent(), layer.Get());
    EXPECT_EQ(first->GetKey(), 0);

    // The shown picture again, with a time: nothing, not even the time.
    EXPECT_EQ(layer->SetPicture(first.Get(), 500), S_OK);
    EXPECT_EQ(layer->GetChangeTime(), 0);
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetNextPicture(), nullptr);

    // The plane is outside the tree in this test, so the old picture loses its parent during the
    // call and no frame is needed.
    EXPECT_EQ(layer->SetPicture(second.Get(), 0), S_OK);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(second->GetParent(), layer.Get());
    EXPECT_EQ(layer->GetPicture(), second.Get());

    layer->SetPicture(nullptr, 0);
    EXPECT_EQ(layer->GetPicture(), nullptr);
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(layer->FinishChange(), S_OK);
}

TEST_F(ScLayerTest, InTheTreeATimeZeroSwapTakesEffectAtThePlanesNextFrame) {
    Show();
    ref_ptr<KLibSprite> first = Picture(10, 10);
    ref_ptr<KLibSprite> second = Picture(10, 10);
    layer->SetPicture(first.Get(), 0);
    // Lets the first picture settle on the plane, so the next call is a swap between two pictures
    // and not two requests in one frame.
    FrameAt(16);
    layer->SetPicture(second.Get(), 0);
    FrameAt(32);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{second.Get()}));
    EXPECT_FALSE(layer->IsChanging());
}

// One frame of a change. Rows are given in rising order of time, since they move the one shared
// clock. The value -1 cannot be mistaken for an opacity, which lies between 0 and 255.
struct ChangeFrame {
    std::uint32_t ms;
    std::int32_t newOpacity;  // -1: the new picture is not on the plane
    std::int32_t oldOpacity;  // -1: the old picture is not on the plane
};

class ScLayerChangeTest : public ScLayerTest {
protected:
    // Each row's frame, and the two pictures' opacities in it.
    void RunFrames(KLibSprite* old, KLibSprite* fresh, const std::vector<ChangeFrame>& frames) {
        for (const ChangeFrame& frame : frames) {
            SCOPED_TRACE("at " + std::to_string(frame.ms) + " ms");
            FrameAt(frame.ms);
            // A change to no picture passes null here, and the new opacity in the row is then not
            // checked.
            if (fresh) {
                EXPECT_EQ(fresh->GetParent() == layer.Get() ? fresh->GetOpacity() : -1, frame.newOpacity);
            }
            EXPECT_EQ(old->GetParent() == layer.Get() ? old->GetOpacity() : -1, frame.oldOpacity);
        }
    }
    // P shown at 255 on the plane in the tree, the clock at the origin.
    void ShowOld() {
        // The second frame hangs the old picture, so a change started afterwards begins from a
        // settled plane at time 0.
        Show();
        layer->SetPicture(oldPicture.Get(), 0);
        FrameAt(0);
    }

    ref_ptr<KLibSprite> oldPicture = Picture(100, 100);
    ref_ptr<KLibSprite> newPicture = Picture(100, 100);
};

TEST_F(ScLayerChangeTest, TheNewPictureIsOpaqueAtAbout53PercentAndTheOldGoneAt80) {
    ShowOld();
    EXPECT_EQ(layer->SetPicture(newPicture.Get(), 1000), S_OK);
    EXPECT_TRUE(layer->IsChanging());
    EXPECT_EQ(layer->GetNextPicture(), newPicture.Get());
    // The new picture hangs above the old one.
    FrameAt(0);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{oldPicture.Get(), newPicture.Get()}));
    // The rows fit two curves. The new picture eases over 900 ms as 1 - (1 - t)², is raised by 1.2
    // and capped: at 450 ms, 0.75 x 255 gives 191, then 229. The old one stays full until 300 ms
    // and falls along a quarter cosine until 800: at 550 ms, cos 45° x 255 gives 180. It hangs on
    // at opacity 0 until the full time is over.
    RunFrames(oldPicture.Get(), newPicture.Get(),
              {{0, 0, 255},
               {299, 169, 255},
               {300, 169, 255},
               {450, 229, 227},
               {540, 255, 185},
               {550, 255, 180},
               {799, 255, 0},
               {800, 255, 0},
               {999, 255, 0},
               {1000, 255, -1}});
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetPicture(), newPicture.Get());
    EXPECT_EQ(layer->GetNextPicture(), nullptr);
    EXPECT_EQ(layer->GetChangeTime(), 0);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get()}));
}

TEST_F(ScLayerChangeTest, TheNewPictureFadesToItsOwnOpacityAndKeepsItWhenTheChangeCompletes) {
    ShowOld();
    // The opacity the picture has when it is handed over is the goal of its fade. The plane
    // overwrites it frame by frame, so it has to remember the goal and end on exactly this value.
    newPicture->SetOpacity(100);
    layer->SetPicture(newPicture.Get(), 1000);
    // ⌊1.2 × 75⌋ = 90 at the half of the 900 ms easing; capped at 100 after.
    RunFrames(oldPicture.Get(), newPicture.Get(), {{0, 0, 255}, {450, 90, 227}, {600, 100, 149}, {1000, 100, -1}});
}

TEST_F(ScLayerChangeTest, NoPictureFadesTheOldOneOutAndLeavesThePlaneEmpty) {
    ShowOld();
    // With no new picture to hang, the change still runs its full time. The old picture follows
    // the same curve as in a change between two pictures, 180 at 550 ms, and leaves at 1000.
    layer->SetPicture(nullptr, 1000);
    EXPECT_TRUE(layer->IsChanging());
    RunFrames(oldPicture.Get(), nullptr, {{0, -1, 255}, {300, -1, 255}, {550, -1, 180}, {800, -1, 0}, {1000, -1, -1}});
    EXPECT_EQ(layer->GetPicture(), nullptr);
    EXPECT_TRUE(Children().empty());
}

TEST_F(ScLayerChangeTest, AOneMillisecondChangeHasAllMarksAtZero) {
    ShowOld();
    newPicture->SetOpacity(200);
    layer->SetPicture(newPicture.Get(), 1);
    // The marks at 300, 800 and 900 of 1000 ms shrink to 0 in whole milliseconds. Both fades then
    // have no length and must go straight to their end values, without dividing by it: 200 and 0
    // in the very first frame. The old picture still leaves only when the 1 ms is over.
    RunFrames(oldPicture.Get(), newPicture.Get(), {{0, 200, 0}, {1, 200, -1}});
}

TEST_F(ScLayerChangeTest, ASecondTimedPictureCompletesTheFirstChangeAndFadesFromIt) {
    ShowOld();
    // An unusual value, so that a restored opacity can be told from the default 255 and from one
    // half way through a fade.
    newPicture->SetOpacity(222);
    layer->SetPicture(newPicture.Get(), 1000);
    FrameAt(100);
    EXPECT_NE(newPicture->GetOpacity(), 222);
    ref_ptr<KLibSprite> third = Picture(100, 100);
    // The second change starts at 100 ms, and its frames below are counted from there.
    clock->now = kOrigin + 100;
    layer->SetPicture(third.Get(), 1000);
    // The first change completed: its new picture current at its own opacity.
    EXPECT_EQ(layer->GetPicture(), newPicture.Get());
    EXPECT_EQ(newPicture->GetOpacity(), 222);
    EXPECT_EQ(layer->GetNextPicture(), third.Get());
    FrameAt(100);
    EXPECT_EQ(oldPicture->GetParent(), nullptr);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get(), third.Get()}));
    // The second change runs from its own start: 156 is 222 eased at 250 of 500 ms.
    FrameAt(100 + 550);
    // The fade out starts from the picture's own 222, not from 255: 222 x cos 45° = 156.98, cut to
    // 156. The time is 550 ms into the second change, half way between its marks at 300 and 800.
    EXPECT_EQ(newPicture->GetOpacity(), 156);
    FrameAt(100 + 1000);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{third.Get()}));
}

TEST_F(ScLayerChangeTest, ThePictureThatLeftInACompletedChangeCanComeBackAtOnce) {
    ShowOld();
    layer->SetPicture(newPicture.Get(), 1000);
    FrameAt(200);
    // Completes the change (the old picture's removal is queued), then brings
    // the old picture back over the new one.
    layer->SetPicture(oldPicture.Get(), 1000);
    FrameAt(200);
    // The removal queued by the first change must not take away the picture that was added again
    // after it. The later request wins, and the picture now hangs last, above the one it replaces.
    EXPECT_EQ(oldPicture->GetParent(), layer.Get());
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get(), oldPicture.Get()}));
    FrameAt(1200);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{oldPicture.Get()}));
    EXPECT_EQ(oldPicture->GetOpacity(), 255);
}

TEST_F(ScLayerChangeTest, ANegativeTimeIsNoChangeAndCompletesInTheNextFrame) {
    ShowOld();
    layer->SetPicture(newPicture.Get(), -300);
    EXPECT_FALSE(layer->IsChanging());
    // The picture waits as the next one although no change is running, so IsChanging alone does
    // not tell whether a picture is still to come.
    EXPECT_EQ(layer->GetNextPicture(), newPicture.Get());
    FrameAt(16);
    EXPECT_EQ(layer->GetPicture(), newPicture.Get());
    EXPECT_EQ(layer->GetNextPicture(), nullptr);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get()}));
    EXPECT_EQ(newPicture->GetOpacity(), 255);
}

TEST_F(ScLayerChangeTest, FinishChangeCompletesAtOnce) {
    ShowOld();
    newPicture->SetOpacity(90);
    layer->SetPicture(newPicture.Get(), 1000);
    FrameAt(100);
    // The current picture and its opacity of 90 are settled during the call. The old picture's
    // removal from the tree is checked only after the next frame.
    EXPECT_EQ(layer->FinishChange(), S_OK);
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetPicture(), newPicture.Get());
    EXPECT_EQ(newPicture->GetOpacity(), 90);
    FrameAt(116);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get()}));
}

TEST_F(ScLayerChangeTest, LeavingTheTreeMidChangeCompletesItAndReturningHangsThePictureAgain) {
    ShowOld();
    layer->SetPicture(newPicture.Get(), 1000);
    FrameAt(400);
    // The detachment takes effect with the frame that follows. The plane then ends the change as
    // if its time were over and takes both pictures off, but remembers the new one as its current
    // picture.
    layer->Detach();
    FrameAt(416);
    EXPECT_FALSE(layer->HasParent());
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetPicture(), newPicture.Get());
    EXPECT_EQ(newPicture->GetOpacity(), 255);
    EXPECT_EQ(newPicture->GetParent(), nullptr);
    EXPECT_EQ(oldPicture->GetParent(), nullptr);
    EXPECT_TRUE(Children().empty());

    root->AddChild(layer.Get(), 0);
    FrameAt(432);
    // Two frames run before the check, because the plane has to be back in the tree before its own
    // picture can be hung and listed.
    FrameAt(448);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get()}));
    // IsActive gives the root of the running tree, so this shows that the picture takes part in
    // its frames and does not merely have a parent.
    EXPECT_EQ(newPicture->IsActive(), root.Get());
}

TEST_F(ScLayerChangeTest, LeavingTheTreeBeforeANewPictureWasHungKeepsItForTheReturn) {
    ShowOld();
    // Given and taken out in the same frame: the plane never listed it.
    layer->SetPicture(newPicture.Get(), 0);
    // The request to hang the new picture has not been carried out when the plane leaves. The
    // picture must survive as the current one without a parent, and be hung on the return.
    layer->Detach();
    FrameAt(16);
    EXPECT_EQ(layer->GetPicture(), newPicture.Get());
    EXPECT_FALSE(newPicture->HasParent());
    EXPECT_FALSE(oldPicture->HasParent());
    root->AddChild(layer.Get(), 0);
    FrameAt(32);
    FrameAt(48);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get()}));
}

TEST_F(ScLayerChangeTest, APlaneOutsideTheTreeChangesItsPicturesAtOnce) {
    layer->SetPicture(oldPicture.Get(), 0);
    // Outside the tree the timed change hangs the new picture during the call, with no frame to
    // wait for. Since no frame moves the change on either, FinishChange is what ends it and
    // removes the old picture.
    layer->SetPicture(newPicture.Get(), 700);
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{oldPicture.Get(), newPicture.Get()}));
    layer->FinishChange();
    EXPECT_EQ(Children(), (std::vector<KLibJob*>{newPicture.Get()}));
    EXPECT_FALSE(oldPicture->HasParent());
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
    // The record is applied to the picture the plane holds at this moment, so the picture has to
    // be set first.
    layer->SetPlacement(&row.placement);
    std::int32_t x = 0;
    std::int32_t y = 0;
    picture->GetPositionXY(x, y);
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
    EXPECT_EQ(picture->GetOpacity(), row.opacity);
    // A matrix is made just for a zoom other than 4096 by 4096; an unscaled picture goes without
    // one.
    EXPECT_EQ(picture->GetMatrix() != nullptr, row.scaled);
    EXPECT_EQ(layer->GetPlacement(), row.placement);
}

// With a picture 1000 high, y is 1080 - 1000 plus the record's offset: -20 gives 60 and 50 gives
// 130. Adding the largest 32-bit value would overflow, so y stops there. Of the opacity the low
// byte counts, 0x180 giving 0x80. A zoom of 4096 stands for full size, so 8192 doubles the width.
INSTANTIATE_TEST_SUITE_P(
    Placements, ScLayerPlacementTest,
    ::testing::Values(PlacementCase{"defaults", PlaneInfo{}, 0, 80, 255, false},
                      PlacementCase{"moved", PlaneInfo{100, -20, 255, 4096, 4096}, 100, 60, 255, false},
                      PlacementCase{"faded", PlaneInfo{0, 0, 0x180, 4096, 4096}, 0, 80, 0x80, false},
                      PlacementCase{"zoomed", PlaneInfo{0, 0, 255, 8192, 4096}, 0, 80, 255, true},
                      PlacementCase{"movedAndFaded", PlaneInfo{100, 50, 200, 4096, 4096}, 100, 130, 200, false},
                      PlacementCase{"farBelow", PlaneInfo{0, INT32_MAX, 255, 4096, 4096}, 0, INT32_MAX, 255, false}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.label); });

TEST_F(ScLayerTest, ZoomScalesThePictureAndTheOneToOneZoomKeepsAnEarlierTransform) {
    ref_ptr<KLibSprite> picture = Picture(1920, 1080);
    layer->SetPicture(picture.Get(), 0);
    const PlaneInfo zoomed{0, 0, 255, 8192, 2048};
    layer->SetPlacement(&zoomed);
    ASSERT_NE(picture->GetMatrix(), nullptr);
    // A copy, because the picture's own matrix may be changed by the next placement and is
    // compared with this one afterwards.
    const KLibMatrix4x4 scaled = *picture->GetMatrix();
    // The same transform as a scale of (2, 0.5) applied by hand.
    ref_ptr<KLibSprite> reference = Picture(1920, 1080);
    KLibSpriteMatrix byHand;
    byHand.SetScale(2.0f, 0.5f);
    byHand.Apply(reference.Get());
    ASSERT_NE(reference->GetMatrix(), nullptr);
    // Compared byte for byte, so the zoom must be worked out as exactly 8192 / 4096 = 2 and 2048 /
    // 4096 = 0.5, and be applied to a picture of the same size.
    EXPECT_EQ(std::memcmp(reference->GetMatrix(), &scaled, sizeof scaled), 0);
    const PlaneInfo plain{5, 0, 255, 4096, 4096};
    // A record at full size leaves the matrix alone instead of resetting it. The picture moves to
    // its new place and keeps the earlier scale.
    layer->SetPlacement(&plain);
    ASSERT_NE(picture->GetMatrix(), nullptr);
    EXPECT_EQ(std::memcmp(picture->GetMatrix(), &scaled, sizeof scaled), 0);
}

TEST_F(ScLayerTest, APlaneWithoutAPictureKeepsThePlacementForNothing) {
    const PlaneInfo placement{1, 2, 3, 4, 5};
    EXPECT_EQ(layer->SetPlacement(&placement), S_OK);
    EXPECT_EQ(layer->GetPlacement(), placement);
    // Null is accepted and changes nothing; it does not reset the stored record to its defaults.
    EXPECT_EQ(layer->SetPlacement(nullptr), S_OK);
    EXPECT_EQ(layer->GetPlacement(), placement);
    // The stored record is not applied to a picture given later.
    ref_ptr<KLibSprite> picture = Picture(800, 1000);
    layer->SetPicture(picture.Get(), 0);
    // The coordinates start at -1, so the zeros below must have come from the picture. Had the
    // stored record been applied, x would be 1 and y would be 82.
    std::int32_t x = -1;
    std::int32_t y = -1;
    picture->GetPositionXY(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(picture->GetOpacity(), 255);
    EXPECT_EQ(picture->GetMatrix(), nullptr);
}

TEST_F(ScLayerTest, DuringAChangeThePictureFadingInIsPlacedAndFadesToTheRecordsOpacity) {
    Show();
    ref_ptr<KLibSprite> old = Picture(400, 1000);
    ref_ptr<KLibSprite> fresh = Picture(800, 1000);
    layer->SetPicture(old.Get(), 0);
    layer->SetPicture(fresh.Get(), 1000);
    const PlaneInfo placement{100, 50, 200, 8192, 4096};
    // One record reaches both pictures of a running change: each moves to x 100 and y 1080 - 1000
    // + 50 = 130. The opacity of 200 becomes the level the old picture fades from and the goal of
    // the new one, which starts at 0 and ends at 200.
    layer->SetPlacement(&placement);
    std::int32_t x = 0;
    std::int32_t y = 0;
    fresh->GetPositionXY(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 130);
    EXPECT_NE(fresh->GetMatrix(), nullptr);
    old->GetPositionXY(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 130);
    FrameAt(0);
    EXPECT_EQ(fresh->GetOpacity(), 0);
    EXPECT_EQ(old->GetOpacity(), 200);
    FrameAt(1000);
    EXPECT_EQ(layer->GetPicture(), fresh.Get());
    EXPECT_EQ(fresh->GetOpacity(), 200);
}

TEST(PlaneInfoReader, TakesEachValueOfTheRightKindAndDefaultsTheRest) {
    ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
    // Filled with nines, so a field the reader fails to write would show. A null node must give
    // the full set of defaults and not leave the record as it was.
    PlaneInfo info{9, 9, 9, 9, 9};
    ReadPlaneInfo(nullptr, &info);
    EXPECT_EQ(info, PlaneInfo{});

    node->SetLongAt("pos", 120, 0);
    node->SetLongAt("pos", -30, 1);
    // Just the low byte is taken, so 0x1C0 reads as 0xC0.
    node->SetLong("alpha", 0x1C0);
    node->SetLongAt("zoom", 8192, 0);
    node->SetLongAt("zoom", 2048, 1);
    ReadPlaneInfo(node.Get(), &info);
    EXPECT_EQ(info, (PlaneInfo{120, -30, 0xC0, 8192, 2048}));

    ref_ptr<IKCDBNode> odd = ref_ptr<KLibCDBNode>::New();
    odd->SetLongAt("pos", 7, 0);       // one element: y reads 0
    odd->SetString("alpha", "128");    // a text: not taken
    odd->SetLong("zoom", 8192);        // not an array: not taken
    // The record still holds the values of the first node. Fields this node lacks, or holds in the
    // wrong kind, must go back to their defaults and not keep those values.
    ReadPlaneInfo(odd.Get(), &info);
    EXPECT_EQ(info, (PlaneInfo{7, 0, 255, 4096, 4096}));
    // With no record to fill the reader answers 0 and writes nothing.
    EXPECT_EQ(ReadPlaneInfo(odd.Get(), nullptr), 0);
}

}  // namespace
