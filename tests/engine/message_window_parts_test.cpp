// The message window's parts end to end, on the real services headless and
// the sample's built data: the frames are read from the presenter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sprite/sprite_box.h"
#include "tests/engine/headless_ui_scene.h"

namespace {

class MessageWindowPartsTest : public HeadlessUiScene {};

// What every other case stands on: the client shows the frame one to one,
// and a pointer injected over a frame point reaches the mouse at that point
// through the display's input mapping.
TEST_F(MessageWindowPartsTest, TheClientShowsTheFrameAndThePointerLandsWhereItPoints) {
    const KLibRect boxArea{300, 200, 420, 260};
    auto box = ref_ptr<KLibSpriteBox>::New();
    box->SetPositionXYZ(boxArea.left, boxArea.top, 0);
    box->SetSize(boxArea.right - boxArea.left, boxArea.bottom - boxArea.top);
    box->SetColor(0xFF30A0E0u);
    Root()->AddChild(box.Get(), 0);
    Frames(3);
    const KLibRect d = display->LastDestination();
    EXPECT_EQ(d.right - d.left, kFrameWidth);
    EXPECT_EQ(d.bottom - d.top, kFrameHeight);
    EXPECT_EQ(Presented(boxArea.left, boxArea.top), 0x30A0E0u);
    EXPECT_EQ(Presented(boxArea.right - 1, boxArea.bottom - 1), 0x30A0E0u);
    EXPECT_EQ(Presented(boxArea.right, boxArea.bottom), 0u);

    PointTo(1500, 1020);
    Frames(2);
    const KLibPoint* at = mouse->GetPos();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->x, 1500);
    EXPECT_EQ(at->y, 1020);
}

}  // namespace
