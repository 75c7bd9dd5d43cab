// The scenario player rebuilds a save's thumbnail with the engine's own JPEG
// loader: the picture the JPEG saver wrote comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "data/buffer.h"
#include "data/cdb_node.h"
#include "device/display.h"
#include "image/bg_codec.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "tests/fixtures/null_devices.h"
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

// The snapshot's screen picture: taken from the display's frame at half its
// size, or from a picture handed in; kept only while thumbnails are on.
namespace snapshot_thumbnail_test {

class ThumbnailPlayer : public KLibScenario {
public:
    ~ThumbnailPlayer() override { Clear(); }
    using KLibScenario::m_saveWork;
    using KLibScenario::m_snapshot;
};

// A display whose frame is a plain picture of one colour.
class FrameDisplay : public NullDisplay {
public:
    HRESULT GetFrameSize(std::int32_t* w, std::int32_t* h, std::int32_t* bits) override {
        if (w) *w = width;
        if (h) *h = height;
        if (bits) *bits = 32;
        return S_OK;
    }
    HRESULT CaptureFrame(IKBg* picture) override {
        ++captures;
        if (FAILED(picture->Create(width, height, false, false))) return E_FAIL;
        picture->Fill(colour, nullptr);
        return S_OK;
    }
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::uint32_t colour = 0xFF204060u;
    int captures = 0;
};

std::pair<std::int32_t, std::int32_t> SizeOf(IKBg* picture) {
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (picture) picture->GetSize(&w, &h);
    return {w, h};
}

std::uint32_t Middle(IKBg* picture) {
    const auto [w, h] = SizeOf(picture);
    return picture->GetPixels()[(h / 2) * w + w / 2] & 0xFFFFFFu;
}

ref_ptr<IKBg> Picture(std::int32_t w, std::int32_t h, std::uint32_t colour) {
    ref_ptr<IKBg> picture = klib_scenario::NewPicture();
    if (w > 0 && h > 0 && SUCCEEDED(picture->Create(w, h, false, false))) picture->Fill(colour, nullptr);
    return picture;
}

class ThumbnailSourceTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        systemRoot->SetLong("savedata/thumbnail", 1);
        systemRoot->SetLong("savedata/thumbnail_size_cx", 32);
        systemRoot->SetLong("savedata/thumbnail_size_cy", 18);
        display = ref_ptr<FrameDisplay>::New();
        KLibIfSingleton<IKDisplay>::Set(display.Get(), IID_IKDisplay);
        player = ref_ptr<ThumbnailPlayer>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
        player->NewSaveUid();
    }
    void TearDown() override {
        player.Reset();
        KLibIfSingleton<IKDisplay>::Set(nullptr, IID_IKDisplay);
        display.Reset();
        ScenarioTest::TearDown();
    }

    ref_ptr<FrameDisplay> display;
    ref_ptr<ThumbnailPlayer> player;
};

TEST_F(ThumbnailSourceTest, TheFrameIsGrabbedAtHalfItsSizeIntoOnePictureKeptAcrossGrabs) {
    ASSERT_EQ(player->GrabScreenForThumbnail(), S_OK);
    IKBg* first = player->m_snapshot.thumbnail.Get();
    EXPECT_EQ(SizeOf(first), std::make_pair(960, 540));
    EXPECT_EQ(Middle(first), 0x204060u);

    display->colour = 0xFF805020u;
    ASSERT_EQ(player->GrabScreenForThumbnail(), S_OK);
    EXPECT_EQ(player->m_snapshot.thumbnail.Get(), first) << "the picture of the first grab is reused";
    EXPECT_EQ(Middle(first), 0x805020u);
    EXPECT_EQ(display->captures, 2);
}

TEST_F(ThumbnailSourceTest, HandedPicturesAreCopiedAndAnEmptyOneGivesABlankOfHalfTheFrame) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::pair<std::int32_t, std::int32_t> kept;
        std::uint32_t middle;
    };
    const Case cases[] = {
        {"a picture", 640, 360, {640, 360}, 0x336699u},
        {"a picture of width 0", 0, 0, {960, 540}, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IKBg> source = Picture(c.width, c.height, 0xFF336699u);
        ASSERT_EQ(player->SetThumbnailSource(source.Get()), S_OK);
        IKBg* kept = player->m_snapshot.thumbnail.Get();
        ASSERT_NE(kept, source.Get()) << "the snapshot keeps a copy, not the caller's picture";
        EXPECT_EQ(SizeOf(kept), c.kept);
        EXPECT_EQ(Middle(kept), c.middle);
    }
    EXPECT_EQ(display->captures, 0);
}

TEST_F(ThumbnailSourceTest, ThumbnailsOffKeepNoPicture) {
    systemRoot->SetLong("savedata/thumbnail", 0);
    const ref_ptr<IKBg> before = player->m_snapshot.thumbnail;
    ref_ptr<IKBg> source = Picture(640, 360, 0xFF336699u);
    EXPECT_EQ(player->GrabScreenForThumbnail(), S_OK);
    EXPECT_EQ(player->SetThumbnailSource(source.Get()), S_OK);
    EXPECT_EQ(player->m_snapshot.thumbnail.Get(), before.Get());
    EXPECT_EQ(display->captures, 0);
}

}  // namespace snapshot_thumbnail_test
