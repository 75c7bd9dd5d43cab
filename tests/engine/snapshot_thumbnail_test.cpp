// The scenario player rebuilds a save's thumbnail with the engine's own JPEG
// loader: the picture the JPEG saver wrote comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/buffer.h"
#include "data/cdb_node.h"
#include "image/bg_codec.h"
#include "kernel/service_ids.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

using SnapshotThumbnailTest = ScenarioTest;

TEST_F(SnapshotThumbnailTest, ASavedJpegThumbnailLoadsIntoTheSnapshot) {
    ref_ptr<IKBg> screen;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibBg, screen.GetOutAddress()), S_OK);
    ASSERT_EQ(screen->Create(32, 18, false, false), S_OK);
    screen->Fill(0x00406080u, nullptr);
    ref_ptr<IKBgSaver> saver;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress()), S_OK);
    ref_ptr<IKBuffer> jpeg = CreateBuffer();
    ASSERT_EQ(saver->SaveToBuffer(jpeg.Get(), screen.Get(), "<jpeg quality=50 baseline=enable method=fast>"), kBgSaved);

    ref_ptr<IKCDBNode> tree = ref_ptr<KLibCDBNode>::New();
    tree->GetOrCreateBinary("thumbnail")->SetData(jpeg->GetPointer(), jpeg->GetSize());
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    KLibScenario::Snapshot snapshot;
    ASSERT_TRUE(player->LoadSnapshot(tree.Get(), snapshot));
    ASSERT_TRUE(snapshot.thumbnail);
    std::int32_t width = 0;
    std::int32_t height = 0;
    snapshot.thumbnail->GetSize(&width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 18);
    const std::uint32_t pixel = snapshot.thumbnail->GetPixels()[5 * 32 + 7];
    EXPECT_NEAR(int(pixel >> 16 & 255), 0x40, 3);
    EXPECT_NEAR(int(pixel >> 8 & 255), 0x60, 3);
    EXPECT_NEAR(int(pixel & 255), 0x80, 3);
}

}  // namespace
