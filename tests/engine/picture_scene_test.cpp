// A scene of picture sprites drawn through the real root job onto the real
// frame target: a background, a standing picture from a standing-picture
// file (PNG layers read by the picture manager through its cache) and a
// nine-slice window, compared pixel for pixel with the same blits done by
// hand; then a blink redraws only the face.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "image/bg_codec.h"
#include "image/bg_mng.h"
#include "kernel/counter.h"
#include "kernel/root_job.h"
#include "platform/system/random15.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/picture/stx_sprite.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/sprite/stx_file_support.h"

namespace picture_scene_test {

// Builds one small scene twice, once as sprites under a KLibRootJob and once with plain Blt calls,
// and requires the same colours in every pixel. The colour functions paint the sources, PngOf
// turns the figure's layers into PNG bytes for the standing-picture file, and the fixture
// registers the picture manager and a hand-driven clock before it creates the root. The test then
// moves that clock to the end of the first blink pause, runs one more frame, and checks both the
// pixels and how little was marked dirty.
constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 200;

// Needs the interface manager, which creates the PNG saver, so it can only be called once SetUp
// has run.
StxBytes PngOf(IKBg& picture) {
    ref_ptr<IKBgSaver> saver;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress()), S_OK);
    auto stream = ref_ptr<KLibMemStream>::New();
    EXPECT_FALSE(FAILED(saver->Save(stream.Get(), &picture, nullptr)));
    return StreamBytes(stream.Get());
}

ref_ptr<IKBg> PaintedPicture(std::int32_t width, std::int32_t height, bool alpha,
                             std::uint32_t (*colour)(std::int32_t, std::int32_t)) {
    ref_ptr<IKBg> picture = NewPicture(width, height, alpha);
    Paint(*picture, colour);
    return picture;
}

// The left ten columns are fully transparent; the rest alternates eight opaque rows with eight at
// alpha 0x80, so one layer exercises all three cases. The body is 80 wide, so x * 3 peaks at 237;
// from x = 86 on it would spill out of the red byte into alpha.
std::uint32_t BodyColour(std::int32_t x, std::int32_t y) {
    const std::uint32_t alpha = x < 10 ? 0u : (y % 16 < 8 ? 0xFFu : 0x80u);
    return alpha << 24 | static_cast<std::uint32_t>(x * 3) << 16 | static_cast<std::uint32_t>(y) << 8 | 0x40u;
}
std::uint32_t FaceColour0(std::int32_t x, std::int32_t y) { return (x + y) % 5 ? 0xFFE0A080u : 0x40102030u; }
// Every fifth diagonal is fully transparent here, so the body must show through the face on those
// pixels.
std::uint32_t FaceColour1(std::int32_t x, std::int32_t y) { return (x + y) % 5 ? 0xFF20C0E0u : 0x00000000u; }
std::uint32_t FaceColour2(std::int32_t x, std::int32_t y) { return (x * y) % 3 ? 0xC0FF00FFu : 0xFF000000u; }
// The opaque border is 8 pixels wide on each side of a 90x60 picture, matching the zoom rectangle
// {8, 8, 82, 52} the test attaches to it.
std::uint32_t FrameColour(std::int32_t x, std::int32_t y) {
    const bool border = x < 8 || y < 8 || x >= 82 || y >= 52;
    return border ? 0xFFFFFFFFu : (0xA0000000u | static_cast<std::uint32_t>(x) << 8 | static_cast<std::uint32_t>(y));
}

class PictureSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An interface manager may already exist in the process; only one created here is released
        // in TearDown.
        if (!GetInterfaceMng()) {
            ASSERT_EQ(CreateInterfaceMng(), S_OK);
            m_ownsManager = true;
        }
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibBgMng, m_pictures.GetOutAddress()), S_OK);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, m_pictures.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{kWidth, kHeight};
        root->SetFrameSize(&size);
    }
    void TearDown() override {
        // The scene is taken down while the clock and the picture manager are still registered,
        // and the manager's own reference goes last.
        root->Clear();
        root.Reset();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
        m_pictures.Reset();
        if (m_ownsManager) ReleaseInterfaceMng();
    }

    IKBg* Presented() { return root->GetCurrentDrawTarget()->GetSurface(); }

    // The frame's pixels without byte 3, which a surface without alpha does
    // not define.
    static std::vector<std::uint32_t> ColoursOf(IKBg& picture) {
        std::vector<std::uint32_t> pixels = PixelsOf(picture);
        for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
        return pixels;
    }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(5000u);
    ref_ptr<KLibRootJob> root;

private:
    ref_ptr<IKBgMng> m_pictures;
    bool m_ownsManager = false;
};

TEST_F(PictureSceneTest, BackgroundStandingPictureAndWindowMatchBlitsByHand) {
    ref_ptr<IKBg> background = PaintedPicture(kWidth, kHeight, false, Gradient);
    ref_ptr<IKBg> body = PaintedPicture(80, 180, true, BodyColour);
    ref_ptr<IKBg> faces[3] = {PaintedPicture(30, 20, true, FaceColour0), PaintedPicture(30, 20, true, FaceColour1),
                              PaintedPicture(30, 20, true, FaceColour2)};
    StxFileBuilder builder;
    // Layer rectangles are relative to the figure's corner: the eye at (20, 20) in a figure at
    // (100, 10) lands at (120, 30) in the frame.
    builder.FigureRect({100, 10, 180, 190})
        .Face(3, 1)
        .Cloth(1, "uniform", "body")
        .Layer("body", {0, 0, 80, 180}, PngOf(*body))
        .Layer("eye0", {20, 20, 50, 40}, PngOf(*faces[0]), "eye")
        .Layer("eye1", {20, 20, 50, 40}, PngOf(*faces[1]))
        .Layer("eye2", {20, 20, 50, 40}, PngOf(*faces[2]))
        .Frames(1, 3, {"eye0", "eye1", "eye2"});
    ScopedStxFolder folder("scene");
    auto file = ref_ptr<KLibStxFile>::New();
    ASSERT_EQ(file->Open(folder.Write("chara.stx", builder).c_str()), S_OK);

    ref_ptr<IKBg> frame = PaintedPicture(90, 60, true, FrameColour);
    SetLayerRect(*frame, "LayerInfo/%zoom/0", {8, 8, 82, 52});
    InfoOf(*frame).SetString("LayerInfo/%zoom/0/option", "true;false");
    // Widens the 90x60 frame to 300x60. The result is used by both the sprite and the hand-made
    // scene, so the comparison covers how the window is drawn, not how it was rebuilt.
    IKBg* rebuilt = nullptr;
    ASSERT_EQ(CreateZoomFrame(frame.Get(), nullptr, 300, 60, &rebuilt), S_OK);
    ref_ptr<IKBg> window;
    window.ResetCom(rebuilt);
    // Drops the reference returned in rebuilt, which is only right after window has taken its own.
    rebuilt->Release();

    ref_ptr<KLibSpriteBg> backgroundSprite;
    ASSERT_EQ(CreateSpriteBg(backgroundSprite), S_OK);
    backgroundSprite->SetBg(background.Get());
    auto stand = ref_ptr<KLibStxSprite>::New();
    ASSERT_EQ(stand->SetStxFile(file.Get()), S_OK);
    // Seeded before SetStand so that any random numbers drawn for the blink repeat from run to
    // run.
    platform::SeedRandom15(7);
    const std::uint32_t start = clock->now;
    ASSERT_EQ(stand->SetStand("uniform", 3, 0, 0), S_OK);
    ref_ptr<KLibSpriteBg> windowSprite;
    ASSERT_EQ(CreateSpriteBg(windowSprite), S_OK);
    windowSprite->SetBg(window.Get());
    // The window covers rows 130 to 189 and so overlaps the figure's lower part at opacity 200,
    // which makes the stacking order visible in the pixels. It stays clear of the face.
    windowSprite->SetPositionXYZ(10, 130, 0);
    windowSprite->SetOpacity(200);
    root->AddChild(backgroundSprite.Get(), 0);
    root->AddChild(stand.Get(), 1);
    root->AddChild(windowSprite.Get(), 2);
    // The clock stands still through these frames, so the face remains on frame 0.
    for (int i = 0; i < 3; ++i) root->RunFrame();

    // The same scene by hand; each face patch holds the body under its frame.
    auto byHand = [&](int faceFrame) {
        ref_ptr<IKBg> expected = NewPicture(kWidth, kHeight, false);
        expected->Blt(background.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        expected->Blt(body.Get(), 100, 10, 255, nullptr, nullptr, nullptr, 0);
        ref_ptr<IKBg> patch = NewPicture(30, 20, true);
        // The offset of -20 puts body pixel (20, 20) at the patch's corner. The body is already in
        // the frame, so its half-transparent rows, 24 to 31, are blended a second time through the
        // patch; blitting the eye straight onto the frame would not give the same colours there.
        patch->Blt(body.Get(), -20, -20, 255, nullptr, nullptr, nullptr, 0);
        patch->Blt(faces[faceFrame].Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        expected->Blt(patch.Get(), 120, 30, 255, nullptr, nullptr, nullptr, 0);
        expected->Blt(window.Get(), 10, 130, 200, nullptr, nullptr, nullptr, 0);
        return ColoursOf(*expected);
    };
    ASSERT_NE(stand->GetFaceSprite(), nullptr);
    const std::vector<std::uint32_t> first = ColoursOf(*Presented());
    EXPECT_EQ(first, byHand(0));

    // The blink: at the end of the first pause frame 1 shows, and only the
    // face's rectangle is redrawn.
    clock->now = start + static_cast<std::uint32_t>(stand->GetBlinkSchedule()[0].duration);
    root->RunFrame();
    IKMultiRects* changed = root->GetFrameDirtyRects();
    ASSERT_NE(changed, nullptr);
    // The 32-pixel rows of the dirty grid split it in two.
    EXPECT_EQ(changed->Count(), 2);
    const KLibRect* bounds = changed->GetBounds();
    ASSERT_NE(bounds, nullptr);
    EXPECT_RECT(*bounds, (KLibRect{120, 30, 150, 50}));
    EXPECT_EQ(ColoursOf(*Presented()), byHand(1));
}

}  // namespace picture_scene_test
