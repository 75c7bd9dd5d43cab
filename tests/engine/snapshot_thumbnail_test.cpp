// The scenario player rebuilds a save's thumbnail with the engine's own JPEG
// loader: the picture the JPEG saver wrote comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "data/buffer.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "device/display.h"
#include "image/bg_codec.h"
#include "image/lanczos_resize.h"
#include "scenario/picture_resize.h"
#include "scenario/save_image.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "tests/fixtures/null_devices.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

using SnapshotThumbnailTest = ScenarioTest;

// Runs a thumbnail through the whole chain: a plain picture is encoded as JPEG, its bytes go under
// "thumbnail" in a bare node, and LoadSnapshot decodes them. The node holds nothing else, so
// LoadSnapshot has to accept an entry without the other fields of a save.
TEST_F(SnapshotThumbnailTest, ASavedJpegThumbnailLoadsIntoTheSnapshot) {
    ref_ptr<IKBg> screen;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibBg, screen.GetOutAddress()), S_OK);
    ASSERT_EQ(screen->Create(32, 18, false, false), S_OK);
    screen->Fill(0x00406080u, nullptr);
    ref_ptr<IKBgSaver> saver;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress()), S_OK);
    ref_ptr<IKBuffer> jpeg = CreateBuffer();
    // Success here is kBgSaved, not S_OK, so a check against S_OK would be the wrong one for this
    // call.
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
    // Samples row 5, column 7: index 5 * 32 + 7 = 167 of a picture stored row after row without
    // padding. The size is checked first because the index depends on the width being 32.
    const std::uint32_t pixel = snapshot.thumbnail->GetPixels()[5 * 32 + 7];
    // The shift binds tighter than the mask, so this takes bits 16 to 23: 0x00406080 gives 0x40.
    // JPEG is lossy, hence the tolerance of 3 per channel instead of an exact match.
    EXPECT_NEAR(int(pixel >> 16 & 255), 0x40, 3);
    EXPECT_NEAR(int(pixel >> 8 & 255), 0x60, 3);
    EXPECT_NEAR(int(pixel & 255), 0x80, 3);
}

}  // namespace

// The snapshot's screen picture: taken from the display's frame at half its
// size, or from a picture handed in; kept only while thumbnails are on.
namespace snapshot_thumbnail_test {

// Makes the snapshot and the page ring reachable from the tests, which both plant pictures in them
// and read the results back.
class ThumbnailPlayer : public KLibScenario {
public:
    // Clears while the scenario's own members still exist, since the base destructor runs after
    // this body.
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
    // Counts the attempt before creating the picture, so a failed capture is counted too. Tests
    // use the count to tell a grabbed frame from a picture that came from elsewhere.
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

// A null picture gives {0, 0}, so a size comparison fails cleanly instead of crashing.
std::pair<std::int32_t, std::int32_t> SizeOf(IKBg* picture) {
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (picture) picture->GetSize(&w, &h);
    return {w, h};
}

// Needs a picture that is neither null nor empty. The top byte is masked off, so a fill of
// 0xFF204060 compares equal to 0x204060; for 960 x 540 the index is 270 * 960 + 480 = 259680.
std::uint32_t Middle(IKBg* picture) {
    const auto [w, h] = SizeOf(picture);
    return picture->GetPixels()[(h / 2) * w + w / 2] & 0xFFFFFFu;
}

// With a zero width or height Create is skipped, which yields a picture object that has no size:
// the empty source one of the tests needs.
ref_ptr<IKBg> Picture(std::int32_t w, std::int32_t h, std::uint32_t colour) {
    ref_ptr<IKBg> picture = klib_scenario::NewPicture();
    if (w > 0 && h > 0 && SUCCEEDED(picture->Create(w, h, false, false))) picture->Fill(colour, nullptr);
    return picture;
}

class ThumbnailSourceTest : public ScenarioTest {
protected:
    // The settings and the display have to be in place before the player is initialised and a game
    // started. The 32 x 18 configured here is the size of the ring's page thumbnails; the
    // snapshot's own screen picture is larger.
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
    // Undoes SetUp backwards: the player goes while the display is still published, then the
    // display is withdrawn, and only then is the fixture's reference dropped.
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
    // Comparing addresses is meaningful because the snapshot still holds a picture: a second one
    // made beside it could not share its address.
    EXPECT_EQ(player->m_snapshot.thumbnail.Get(), first) << "the picture of the first grab is reused";
    EXPECT_EQ(Middle(first), 0x805020u);
    EXPECT_EQ(display->captures, 2);
}

// An empty source still needs a size, which comes from the frame: 1920 x 1080 halves to 960 x 540,
// black. The capture count stays 0, so the display is asked for its size but not for its contents.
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

// The setting is switched off after Init has already run with it on, so the test passes only if
// the player looks at it again later. Both calls still answer S_OK: having thumbnails off is not
// an error.
TEST_F(ThumbnailSourceTest, ThumbnailsOffKeepNoPicture) {
    systemRoot->SetLong("savedata/thumbnail", 0);
    // Holds a reference, so a picture that was there before cannot be freed and its address reused
    // by a new one.
    const ref_ptr<IKBg> before = player->m_snapshot.thumbnail;
    ref_ptr<IKBg> source = Picture(640, 360, 0xFF336699u);
    EXPECT_EQ(player->GrabScreenForThumbnail(), S_OK);
    EXPECT_EQ(player->SetThumbnailSource(source.Get()), S_OK);
    EXPECT_EQ(player->m_snapshot.thumbnail.Get(), before.Get());
    EXPECT_EQ(display->captures, 0);
}

// The page-state ring's thumbnail of each page: the snapshot's screen
// picture reduced to the configured size, by the quick filtered blit while
// skipping or by the resize function otherwise, stored as a JPEG that
// decodes back; without a screen picture a black one of that size. A
// picture half red, half blue tells a reduction of the whole picture from a
// crop or a blank.
std::int32_t g_resizes = 0;
// Does the real reduction as well as counting, so the colours of the result can still be checked.
// The counter is a global because a plain function pointer carries no state.
HRESULT CountingResize(IKBg* source, IKBg* target) {
    ++g_resizes;
    return LanczosResize(source, target);
}

// The seam lies at w / 2: for 960 pixels, columns 0 to 479 are red and 480 to 959 blue.
ref_ptr<IKBg> RedAndBlue(std::int32_t w, std::int32_t h) {
    ref_ptr<IKBg> picture = Picture(w, h, 0xFFC00000u);
    const KLibRect right{w / 2, 0, w, h};
    picture->Fill(0xFF0000C0u, &right);
    return picture;
}

// Outside the picture it answers 0xDEADBEEF, whose channels AD, BE, EF are more than 12 away from
// the red, blue and black expected here, so a picture that is too small fails ExpectNear. Negative
// coordinates are not checked.
std::uint32_t At(IKBg* picture, std::int32_t x, std::int32_t y) {
    const auto [w, h] = SizeOf(picture);
    return x < w && y < h ? picture->GetPixels()[y * w + x] & 0xFFFFFFu : 0xDEADBEEFu;
}

// Compares channel by channel, since resizing and JPEG both shift colours a little: an expected
// 0xC0 accepts 0xB4 to 0xCC.
void ExpectNear(std::uint32_t colour, std::uint32_t expected) {
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(colour >> shift & 255), int(expected >> shift & 255), 12)
            << std::hex << colour << " against " << expected;
}

// The resize function is shared by the whole process, so the previous one is kept and put back;
// otherwise later tests would go on counting here.
class RingThumbnailTest : public ThumbnailSourceTest {
protected:
    void SetUp() override {
        ThumbnailSourceTest::SetUp();
        previousResize = klib_scenario::GetPictureResize();
        klib_scenario::SetPictureResize(&CountingResize);
        g_resizes = 0;
    }
    void TearDown() override {
        klib_scenario::SetPictureResize(previousResize);
        ThumbnailSourceTest::TearDown();
    }
    // Shows one page with text and answers its ring entry's thumbnail as
    // the save's reader rebuilds it.
    ref_ptr<IKBg> CaptureOnePage() {
        player->GetPageNode()->SetString("text/text", "page");
        player->UpdateSnapshot("");
        player->Capture(player->GetPageNode(), true);
        player->NewSaveUid();
        // "last_node" is read as one past the newest entry: with a value of 3 the page just
        // captured is the child named "2".
        const std::int64_t newest = player->m_saveWork->GetLong("last_node") - 1;
        IKCDBNode* entry = player->m_saveWork->FindChild(std::to_string(newest).c_str());
        if (!entry) return {};
        KLibScenario::Snapshot read;
        // A missing entry or a failed load both come back as an empty reference, which the caller
        // asserts on.
        return player->LoadSnapshot(entry, read) ? read.thumbnail : ref_ptr<IKBg>();
    }

    klib_scenario::PictureResize previousResize = nullptr;
};

TEST_F(RingThumbnailTest, EachPagesScreenIsReducedToTheConfiguredSizeOnEitherPath) {
    struct Case {
        const char* name;
        std::int32_t quick;  // "savedata/history/quickprocess"
        bool screen;         // the snapshot holds a screen picture
        std::int32_t resizes;
        std::uint32_t left, right;
    };
    const Case cases[] = {
        {"resized", 0, true, 1, 0xC00000u, 0x0000C0u},
        {"quick blit while skipping", 1, true, 0, 0xC00000u, 0x0000C0u},
        {"no screen picture", 0, false, 0, 0u, 0u},
        {"no screen picture, quick", 1, false, 0, 0u, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_resizes = 0;
        systemRoot->SetLong("savedata/history/quickprocess", c.quick);
        // Plants the picture directly instead of grabbing it. The display's plain 0x204060 matches
        // none of the expected colours, so a thumbnail taken from the frame by mistake would show.
        player->m_snapshot.thumbnail = c.screen ? RedAndBlue(960, 540) : ref_ptr<IKBg>();
        ref_ptr<IKBg> thumbnail = CaptureOnePage();
        ASSERT_TRUE(thumbnail);
        ASSERT_EQ(SizeOf(thumbnail.Get()), std::make_pair(32, 18)) << "the ring entry carries a decodable JPEG";
        EXPECT_EQ(g_resizes, c.resizes);
        // In a 32 pixel wide thumbnail the seam falls at column 16. Columns 4 and 27 lie well away
        // from it, where filtering and JPEG do not mix the two halves.
        ExpectNear(At(thumbnail.Get(), 4, 9), c.left);
        ExpectNear(At(thumbnail.Get(), 27, 9), c.right);
    }
}

// The save file's thumbnail block holds the snapshot's screen picture as a
// JPEG that the information reader hands back.
TEST_F(RingThumbnailTest, ASavesThumbnailBlockHoldsTheScreenPicture) {
    // 64 x 36 differs from the configured 32 x 18 on purpose: the block read back must still be 64
    // x 36, so the save keeps the screen picture unreduced.
    player->m_snapshot.thumbnail = RedAndBlue(64, 36);
    player->UpdateSnapshot("");
    auto saved = ref_ptr<KLibMemStream>::New();
    ASSERT_EQ(player->SaveToStream(saved.Get(), nullptr), S_OK);
    // Writing left the stream at its end; the reader has to start at the beginning.
    saved->Seek(0);
    std::uint8_t header[612] = {};
    IKStream* jpeg = nullptr;
    IKCDBNode* info = nullptr;
    ASSERT_EQ(player->ReadSaveInfo(saved.Get(), header, &jpeg, &info), S_OK);
    // The reader hands out references that the caller must release, here the information node and
    // further down the JPEG stream.
    if (info) info->Release();
    ASSERT_NE(jpeg, nullptr) << "a save with a screen picture has a thumbnail";
    ref_ptr<IKBgLoader> loader;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibJPEGLoader, loader.GetOutAddress()), S_OK);
    jpeg->Seek(0);
    IKBg* loaded = nullptr;
    EXPECT_EQ(loader->Load(jpeg, &loaded, false), S_OK);
    jpeg->Release();
    ASSERT_NE(loaded, nullptr);
    ref_ptr<IKBg> picture;
    // The holder takes a reference of its own, so the one returned by Load is released right
    // after, leaving exactly one.
    picture.ResetCom(loaded);
    loaded->Release();
    EXPECT_EQ(SizeOf(picture.Get()), std::make_pair(64, 36));
    ExpectNear(At(picture.Get(), 8, 18), 0xC00000u);
    ExpectNear(At(picture.Get(), 56, 18), 0x0000C0u);
}

}  // namespace snapshot_thumbnail_test
