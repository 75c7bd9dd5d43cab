// The standing-picture sprite: placement from its file, the body and face
// children, the blink schedule over a clock the test drives, and the tint on
// private copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/counter.h"
#include "platform/system/random15.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/picture/stx_sprite.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/sprite/stx_file_support.h"

namespace {

// A clock whose time the test sets.
std::uint32_t FramePixel(int frame) { return 0xFF000000u | static_cast<std::uint32_t>(0x30 * (frame + 1)); }

// Face 3 on base 1 with `frames` frames; face 4 of four frames without
// "eye"; face 5 of two frames with "eye".
StxFileBuilder Character(int frames = 3) {
    // The rectangles below are left, top, right, bottom edges, not sizes: the figure {100, 0, 900,
    // 1080} is 800 wide and 1080 high, and the body layer {20, 30, 60, 90} fits its 40 x 60
    // picture.
    StxFileBuilder builder;
    builder.FigureRect({100, 0, 900, 1080})
        .Face(3, 1)
        .Face(4, 1)
        .Face(5, 1)
        .Cloth(1, "uniform", "body")
        .Layer("body", {20, 30, 60, 90}, RawPictureOf(40, 60, true, 0xFF808080u));
    std::vector<std::string> names;
    // All four layers are written whatever `frames` is, because face 4 names frame1 to frame3 too.
    // Only the list for face 3 is cut short: with frames = 1 it holds just "frame0".
    for (int i = 0; i < 4; ++i) {
        const std::string name = "frame" + std::to_string(i);
        builder.Layer(name, {30, 40, 50, 55}, RawPictureOf(20, 15, true, FramePixel(i)), i == 0 ? "eye" : "");
        if (i < frames) names.push_back(name);
    }
    builder.Frames(1, 3, names);
    // Same place and pixels as frame0, but labelled "mouth". Face 4 therefore has enough frames to
    // blink and lacks only the "eye" label.
    builder.Layer("plain0", {30, 40, 50, 55}, RawPictureOf(20, 15, true, FramePixel(0)), "mouth");
    builder.Frames(1, 4, {"plain0", "frame1", "frame2", "frame3"});
    builder.Frames(1, 5, {"frame0", "frame1"});
    return builder;
}

// The reference GetBg hands out is released at once, so the result is borrowed: good for comparing
// pointers while something else holds the picture. A null sprite gives null, so a missing face
// child can be passed straight in.
IKBg* PictureOfSprite(KLibSpriteBg* sprite) {
    if (!sprite) return nullptr;
    IKBg* out = nullptr;
    if (FAILED(sprite->GetBg(&out, nullptr))) return nullptr;
    out->Release();
    return out;
}

// Each test gets a fresh fixture, and with it a clock of its own, registered as the IID_IKCounter
// instance before the body runs. Time moves only when a test writes clock->now.
class StxSpriteTest : public ::testing::Test {
protected:
    void SetUp() override { GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get()); }
    // The manager is reached through a global call while the clock is a member of the fixture, so
    // the entry is set to null before the members go.
    void TearDown() override { GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr); }

    ref_ptr<KLibStxFile> OpenFile(const StxFileBuilder& builder) {
        auto file = ref_ptr<KLibStxFile>::New();
        // EXPECT rather than ASSERT, here and in SpriteFor: a gtest ASSERT returns without a
        // value, which a function returning a pointer cannot do.
        EXPECT_EQ(file->Open(builder.BuildStream().Get()), S_OK);
        return file;
    }

    ref_ptr<KLibStxSprite> SpriteFor(KLibStxFile* file) {
        auto sprite = ref_ptr<KLibStxSprite>::New();
        EXPECT_EQ(sprite->SetStxFile(file), S_OK);
        return sprite;
    }

    // The frame index the face child shows after a frame at time t (ms since
    // SetStand), or -1 without a face child.
    int FrameAt(KLibStxSprite& sprite, std::uint32_t start, std::uint32_t t) {
        // The picture is matched by pointer against the untinted composition. Under a tint the
        // shown pictures are private copies, so this helper suits stands with tint 0 only.
        clock->now = start + t;
        sprite.Exec();
        IKBg* shown = PictureOfSprite(sprite.GetFaceSprite());
        const std::vector<KLibStxFaceLayer>& faces = sprite.GetStandData().faces;
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (faces[i].picture.Get() == shown) return static_cast<int>(i);
        return -1;
    }

    // Starts away from 0, so a time counted from SetStand cannot be mistaken for the plain clock
    // reading.
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(100000u);
    ScopedRawPictureMng pictures;
};

TEST_F(StxSpriteTest, TakesItsPlaceAndSizeFromTheFile) {
    ref_ptr<KLibStxFile> file = OpenFile(Character());
    ref_ptr<KLibStxSprite> sprite = SpriteFor(file.Get());
    // Seeded with -1 because the expected y is 0: a call that left its outputs untouched would
    // otherwise pass.
    std::int32_t x = -1;
    std::int32_t y = -1;
    sprite->GetPositionXY(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 0);
    std::int32_t width = 0;
    std::int32_t height = 0;
    sprite->GetSize(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(sprite->GetBodySprite(), nullptr);
    EXPECT_EQ(sprite->GetKind(), kJobKindSprite);

    auto other = ref_ptr<KLibStxSprite>::New();
    EXPECT_EQ(other->SetStxFile(ref_ptr<KLibStxFile>::New().Get()), E_FAIL);
    EXPECT_EQ(other->SetStxFile(nullptr), E_FAIL);
    // Without an opened file SetStand answers 1, which FAILED does not count as a failure. A
    // caller has to compare with S_OK to notice that no body was made.
    EXPECT_EQ(other->SetStand("uniform", 3, 0, 0), 1);
    EXPECT_EQ(other->GetBodySprite(), nullptr);
}

TEST_F(StxSpriteTest, BodyChildAtItsRectangleAndAFaceChildForSeveralFrames) {
    ref_ptr<KLibStxFile> file = OpenFile(Character());
    ref_ptr<KLibStxSprite> sprite = SpriteFor(file.Get());
    ASSERT_EQ(sprite->SetStand("uniform", 3, 0, 0), S_OK);
    KLibSpriteBg* body = sprite->GetBodySprite();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetParent(), sprite.Get());
    EXPECT_EQ(body->GetKey(), 0);
    EXPECT_EQ(PictureOfSprite(body), sprite->GetStandData().body.Get());
    std::int32_t x = 0;
    std::int32_t y = 0;
    body->GetPositionXY(x, y);
    // The child's place is relative to the figure: 20, not 100 + 20.
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    // SetStand makes the body child at once, but the face child appears only with the next Exec.
    EXPECT_EQ(sprite->GetFaceSprite(), nullptr);
    sprite->Exec();
    ref_ptr<KLibSpriteBg> face;
    // Holding the face here keeps it alive past its detach further down, where it is still asked
    // for its parent.
    face.ResetCom(sprite->GetFaceSprite());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetKey(), 1);
    // The face steps only at the blinks it tells the frame step of ahead;
    // the body changes with the stand, a change like any other.
    EXPECT_TRUE(face->ChangesOnSchedule());
    EXPECT_FALSE(body->ChangesOnSchedule());
    face->GetPositionXY(x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);

    // One frame: merged into the body, the face child goes.
    ref_ptr<KLibStxFile> single = OpenFile(Character(1));
    ASSERT_EQ(sprite->SetStxFile(single.Get()), S_OK);
    ASSERT_EQ(sprite->SetStand("uniform", 3, 0, 0), S_OK);
    EXPECT_TRUE(sprite->GetStandData().faces.empty());
    sprite->Exec();
    EXPECT_EQ(sprite->GetFaceSprite(), nullptr);
    sprite->Update();  // the tree applies the detach
    EXPECT_EQ(sprite->CountChildEntries(face.Get()), 0u);
    EXPECT_FALSE(face->HasParent());
}

TEST_F(StxSpriteTest, TheEyeScheduleBlinksOverTheStopwatch) {
    // A seed whose first value gives r1 mod 3000 = 1000.
    std::uint32_t seed = 1;
    // Looks for a seed instead of fixing one, so the test does not depend on the generator's exact
    // sequence. The limit ends the search if no seed fits.
    for (;; ++seed) {
        platform::SeedRandom15(seed);
        if (platform::Random15() % 3000 == 1000) break;
        ASSERT_LT(seed, 1000000u);
    }
    platform::SeedRandom15(seed);
    platform::Random15();
    const int r2 = platform::Random15();
    // Seeded again so that the sprite draws r1 and r2 itself. Anything else drawing from the
    // generator before SetStand would shift the schedule away from the expected times.
    platform::SeedRandom15(seed);

    ref_ptr<KLibStxFile> file = OpenFile(Character());
    ref_ptr<KLibStxSprite> sprite = SpriteFor(file.Get());
    const std::uint32_t start = clock->now;
    ASSERT_EQ(sprite->SetStand("uniform", 3, 0, 0), S_OK);
    ASSERT_EQ(sprite->GetBlinkSchedule().size(), 14u);
    EXPECT_EQ(sprite->GetBlinkSchedule()[0].duration, 3000);
    EXPECT_EQ(sprite->GetBlinkSchedule()[13].duration, 0);
    // The open-eyed pause after the first blink, 5000 to 6999 ms. With r2 = 12345 it is 5000 + 345
    // = 5345, so the second blink starts at 3170 + 5345 = 8515.
    const std::uint32_t long0 = 5000 + static_cast<std::uint32_t>(r2 % 2000);
    struct Moment {
        std::uint32_t t;
        int frame;
    };
    // Times on both sides of the changes. The first blink shows frame 1 for 50 ms and frame 2 for
    // 120 ms (3000, 3050, 3170). The second shows frames 2, 1, 2 for 120, 50 and 120 ms.
    const Moment moments[] = {
        {0, 0},          {2999, 0},         {3000, 1},          {3049, 1},           {3050, 2},
        {3169, 2},       {3170, 0},         {3170 + long0 - 1, 0}, {3170 + long0, 2}, {3290 + long0, 1},
        {3340 + long0, 2}, {3460 + long0, 0},
    };
    for (const Moment& m : moments) EXPECT_EQ(FrameAt(*sprite, start, m.t), m.frame) << "t = " << m.t;

    // The cycle repeats.
    std::uint32_t cycle = 0;
    // The last entry lasts 0 ms and adds nothing, so the sum is the time after which the schedule
    // begins again. Hence cycle + 3000 shows frame 1 just as 3000 did.
    for (const KLibStxSprite::BlinkEntry& entry : sprite->GetBlinkSchedule()) cycle += entry.duration;
    EXPECT_GE(cycle, 13800u);
    EXPECT_LE(cycle, 22796u);
    EXPECT_EQ(FrameAt(*sprite, start, cycle + 3000), 1);

    // SetStand again, with the same arguments: recomposed, the blink starts over.
    KLibSpriteBg* firstBody = sprite->GetBodySprite();
    // The clock goes back to the middle of the first blink. If the old schedule ran on, the check
    // 10 ms later would fall at 3010 and find frame 1; frame 0 shows that it started over.
    clock->now = start + 3000;
    ASSERT_EQ(sprite->SetStand("uniform", 3, 0, 0), S_OK);
    EXPECT_NE(sprite->GetBodySprite(), firstBody);
    EXPECT_EQ(FrameAt(*sprite, start + 3000, 10), 0);
}

TEST_F(StxSpriteTest, TwoFramesBlinkWithFrameOneOnly) {
    ref_ptr<KLibStxFile> file = OpenFile(Character());
    ref_ptr<KLibStxSprite> sprite = SpriteFor(file.Get());
    const std::uint32_t start = clock->now;
    ASSERT_EQ(sprite->SetStand("uniform", 5, 0, 0), S_OK);
    // The generator is not seeded here, so the first pause is read from the schedule instead of
    // being assumed.
    const std::uint32_t first = static_cast<std::uint32_t>(sprite->GetBlinkSchedule()[0].duration);
    EXPECT_EQ(FrameAt(*sprite, start, first), 1);
    // After 50 ms the schedule asks for frame 2, which this face does not have. The first frame is
    // shown then, not the last one available.
    EXPECT_EQ(FrameAt(*sprite, start, first + 50), 0);  // frame 2 of two frames
}

TEST_F(StxSpriteTest, AFaceThatDoesNotBlinkStaysAtItsFirstFrame) {
    ref_ptr<KLibStxFile> file = OpenFile(Character());
    ref_ptr<KLibStxSprite> sprite = SpriteFor(file.Get());
    const std::uint32_t start = clock->now;
    // A blinking face goes first, so the empty schedule after face 4 proves that SetStand drops
    // the old one.
    ASSERT_EQ(sprite->SetStand("uniform", 3, 0, 0), S_OK);
    ASSERT_FALSE(sprite->GetBlinkSchedule().empty());
    ASSERT_EQ(sprite->SetStand("uniform", 4, 0, 0), S_OK);
    EXPECT_TRUE(sprite->GetBlinkSchedule().empty());
    // Steps of 25 ms cannot skip over a 50 ms frame, and 30 seconds is longer than the longest
    // cycle of 22796 ms, so a blink could not slip through.
    for (std::uint32_t t = 0; t < 30000; t += 25) ASSERT_EQ(FrameAt(*sprite, start, t), 0) << t;
}

// SetStand returns S_OK even for a cloth the file does not describe. The result does not tell the
// caller; only what the body sprite shows does.
TEST_F(StxSpriteTest, AnUndescribedClothShowsThePreviousCompositionAgain) {
    ref_ptr<KLibStxFile> file = OpenFile(Character());
    ref_ptr<KLibStxSprite> sprite = SpriteFor(file.Get());
    // Nothing composed yet: an empty body sprite.
    ASSERT_EQ(sprite->SetStand("swimsuit", 3, 0, 0), S_OK);
    ASSERT_NE(sprite->GetBodySprite(), nullptr);
    EXPECT_EQ(PictureOfSprite(sprite->GetBodySprite()), nullptr);

    ASSERT_EQ(sprite->SetStand("uniform", 3, 0, 0), S_OK);
    IKBg* body = sprite->GetStandData().body.Get();
    ASSERT_NE(body, nullptr);
    KLibSpriteBg* firstSprite = sprite->GetBodySprite();
    ASSERT_EQ(sprite->SetStand("swimsuit", 3, 0, 0), S_OK);
    // The child sprite is made anew even though the composition failed; the picture it shows is
    // the very same object as before.
    EXPECT_NE(sprite->GetBodySprite(), firstSprite);
    EXPECT_EQ(PictureOfSprite(sprite->GetBodySprite()), body);
}

// The overlay of an opaque colour at the opacity on a copy of the picture,
// by hand.
std::vector<std::uint32_t> TintedByHand(IKBg& picture, std::uint32_t argb, std::uint8_t opacity) {
    // Blt writes into the picture it is called on, so the blend goes to a copy and the source
    // stays fit for later comparisons.
    ref_ptr<IKBg> copy = NewPicture();
    copy->CopyFrom(&picture);
    ref_ptr<IKBg> tint = PictureOf(picture.GetExtent()->width, picture.GetExtent()->height, true, argb);
    copy->Blt(tint.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, kBltOverlay);
    return PixelsOf(*copy);
}

TEST_F(StxSpriteTest, ATintIsLaidOnPrivateCopiesOnly) {
    // Opened by path: both sprites get their layers from the picture cache.
    ScopedStxFolder folder("stxtint");
    auto file = ref_ptr<KLibStxFile>::New();
    ASSERT_EQ(file->Open(folder.Write("tint.stx", Character()).c_str()), S_OK);
    ref_ptr<KLibStxSprite> plain = SpriteFor(file.Get());
    ref_ptr<KLibStxSprite> tinted = SpriteFor(file.Get());
    ASSERT_EQ(plain->SetStand("uniform", 3, 0, 0), S_OK);
    // Pixel values, not a pointer: a tint blended into the shared body would leave the pointer
    // equal and show up only here.
    const std::vector<std::uint32_t> untintedBody = PixelsOf(*plain->GetStandData().body);
    struct Case {
        std::uint32_t tint;  // 0xBBGGRRAA
        std::uint32_t argb;
    };
    // The low byte is the opacity and the colour bytes are in reverse order: 0x112233C0 is blue
    // 0x11, green 0x22, red 0x33 at 0xC0, so the opaque colour is 0xFF332211. Three different
    // channels make a swap of red and blue visible.
    const Case cases[] = {{0x00000080u, 0xFF000000u}, {0x112233C0u, 0xFF332211u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(HexPixel(c.tint));
        ASSERT_EQ(tinted->SetStand("uniform", 3, 0, c.tint), S_OK);
        const KLibStxData& stand = tinted->GetStandData();
        const KLibStxData& shown = tinted->GetShownData();
        // The composition stays as the file gave it: the same body the other
        // sprite shows, untinted.
        EXPECT_EQ(stand.body.Get(), plain->GetStandData().body.Get());
        EXPECT_EQ(FirstDifference(*stand.body, untintedBody), "");
        ASSERT_TRUE(shown.body);
        EXPECT_NE(shown.body.Get(), stand.body.Get());
        EXPECT_EQ(PictureOfSprite(tinted->GetBodySprite()), shown.body.Get());
        EXPECT_EQ(FirstDifference(*shown.body, TintedByHand(*stand.body, c.argb, c.tint & 0xFF)), "");
        // The frames need the tint as well as the body, or the eye area would stand out untinted
        // over a tinted figure. The count is asserted because the loop indexes both lists.
        ASSERT_EQ(shown.faces.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NE(shown.faces[i].picture.Get(), stand.faces[i].picture.Get());
            EXPECT_EQ(FirstDifference(*shown.faces[i].picture,
                                      TintedByHand(*stand.faces[i].picture, c.argb, c.tint & 0xFF)),
                      "")
                << i;
        }
        EXPECT_EQ(PictureOfSprite(plain->GetBodySprite()), plain->GetStandData().body.Get());
    }
    // Tint 0 shows the composition itself.
    ASSERT_EQ(tinted->SetStand("uniform", 3, 0, 0), S_OK);
    EXPECT_EQ(tinted->GetShownData().body.Get(), tinted->GetStandData().body.Get());
    // A failed composition shows the previous one with the tint laid on once.
    ASSERT_EQ(tinted->SetStand("uniform", 3, 0, 0x00000080u), S_OK);
    // The tint has to be laid on the untinted composition again. Starting from the pictures
    // already shown would apply the black twice and come out darker than the single pass expected
    // below.
    ASSERT_EQ(tinted->SetStand("swimsuit", 3, 0, 0x00000080u), S_OK);
    EXPECT_EQ(FirstDifference(*tinted->GetShownData().body,
                              TintedByHand(*plain->GetStandData().body, 0xFF000000u, 0x80)),
              "");
}

}  // namespace
