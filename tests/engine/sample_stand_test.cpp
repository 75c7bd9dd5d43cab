// The sample's standing picture as the build packs it: "hana.stx" found
// through the "_stand" table's definition under the virtual folder "pic",
// composed for each cloth and face the table maps, with the generator's
// colours where its definition puts them.
#include <gtest/gtest.h>

#include <string>

#include "director/stand/stand_defs.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "sprite/picture/stx_file.h"
#include "sprite/picture/stx_sprite.h"
#include "tests/engine/sample_data_test.h"
#include "tests/fixtures/manual_clock.h"
#include "tools/sample_assets/sample_stand.h"

namespace {

using namespace sample_assets;

// Takes cloths and faces of the packed stand through the engine's loaders and compares the result
// with the generator's layer definitions. Two tests go through LoadStandDefs and the project's
// table, the third asks KLibStxFile directly for the thumbnail cloths. The fixture registers a
// picture manager and a manual clock with the instance manager before each test and withdraws them
// before the base class tears down. ExpectLayerAt is the shared probe: it samples a few telling
// points of a layer instead of comparing whole pictures.
class SampleStandTest : public SampleDataTest {
protected:
    // The base set-up runs first because the rest works on `mng`. If the creation fails, the
    // ASSERT makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        SampleDataTest::SetUp();
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibBgMng, pictures.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_IKBgMng, pictures.Get());
        mng->RegisterInstance(IID_IKCounter, clock.Get());
    }
    // Undoes SetUp in reverse: both registrations are replaced by null and the picture manager is
    // released while the base fixture is still up.
    void TearDown() override {
        mng->RegisterInstance(IID_IKCounter, nullptr);
        mng->RegisterInstance(IID_IKBgMng, nullptr);
        pictures.Reset();
        SampleDataTest::TearDown();
    }

    // The picture's pixels at the layer's corners and marker corners,
    // against the definition; (dx, dy) is the layer's place in the picture.
    static void ExpectLayerAt(IKBg* picture, const StandLayerPicture& layer, std::int32_t dx, std::int32_t dy) {
        // A failed ASSERT leaves only this helper, so the calling test goes on with its next
        // check.
        ASSERT_NE(picture, nullptr);
        const std::int32_t width = layer.rect.right - layer.rect.left;
        const std::int32_t height = layer.rect.bottom - layer.rect.top;
        // Points are relative to the layer, and right and bottom edges are exclusive, hence the -
        // 1 for the last pixel inside. The last point lies just outside the marker diagonally and
        // shows that the marker ends there; the layer must therefore reach at least one pixel past
        // its marker both ways.
        const std::int32_t points[][2] = {{0, 0},
                                          {width - 1, height - 1},
                                          {layer.marker.left, layer.marker.top},
                                          {layer.marker.right - 1, layer.marker.bottom - 1},
                                          {layer.marker.right, layer.marker.bottom}};
        // The whole 32-bit pixel is compared, alpha included, so a layer drawn over another one
        // matches only where it fully replaces what was below.
        for (const auto& point : points)
            EXPECT_EQ(picture->GetLines()[dy + point[1]][dx + point[0]], StandLayerColourAt(layer, point[0], point[1]))
                << layer.name << " " << point[0] << "," << point[1];
    }

    // Reset by hand in TearDown, since gtest destroys the fixture's members only after the base
    // TearDown has run.
    ref_ptr<IKBgMng> pictures;
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(1000);
};

TEST_F(SampleStandTest, EveryMappedClothAndFaceComposesFromTheFile) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    IKCDBNode* project = player->GetScenarioNode();
    ASSERT_NE(project, nullptr);
    // `frames` decides where the face is looked for: 1 means inside the body picture, more means
    // separate frame pictures. With more than one frame, `firstFrame` supplies only the option;
    // the pixels are compared with kHanaFace1Frames, so another animated face would need its own
    // frame list here.
    struct Row {
        const char* cloth;
        std::int32_t face;
        const StandLayerPicture* body;
        const StandLayerPicture* firstFrame;
        std::size_t frames;
    };
    // The face numbers are the table's, not the file's: face 2 gives kHanaFace2 with one cloth and
    // kHanaFace5 with the other. "default" must show the same body as "制服".
    const Row rows[] = {
        {"default", 1, &kHanaBodySeifuku, &kHanaFace1Frames[0], 3},
        {"制服", 2, &kHanaBodySeifuku, &kHanaFace2, 1},
        {"制服", 3, &kHanaBodySeifuku, &kHanaFace3, 1},
        {"私服", 1, &kHanaBodyShifuku, &kHanaFace1Frames[0], 3},
        {"私服", 2, &kHanaBodyShifuku, &kHanaFace5, 1},
        {"私服", 3, &kHanaBodyShifuku, &kHanaFace3, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.cloth) + " " + std::to_string(row.face));
        ref_ptr<KLibSprite> sprite;
        LoadStandDefs(sprite, project, "hana", row.cloth, row.face, 0);
        ASSERT_TRUE(sprite.IsValid());
        // Size and stand data are read from KLibStxSprite, so the test relies on this definition
        // producing that sprite type.
        auto* stand = static_cast<KLibStxSprite*>(sprite.Get());
        std::int32_t width = 0;
        std::int32_t height = 0;
        stand->GetSize(width, height);
        EXPECT_EQ(width, kHanaFigureRect.right - kHanaFigureRect.left);
        EXPECT_EQ(height, kHanaFigureRect.bottom - kHanaFigureRect.top);
        // The sprite's size is the whole figure's, while the body picture covers only the body
        // rectangle; its place in the figure is kept in bodyRect.
        const KLibStxData& data = stand->GetStandData();
        EXPECT_EQ(data.bodyRect.left, kHanaBodyRect.left);
        EXPECT_EQ(data.bodyRect.top, kHanaBodyRect.top);
        IKBg* body = data.body.Get();
        ASSERT_NE(body, nullptr);
        std::int32_t bodyWidth = 0;
        std::int32_t bodyHeight = 0;
        body->GetSize(&bodyWidth, &bodyHeight);
        EXPECT_EQ(bodyWidth, kHanaBodyRect.right - kHanaBodyRect.left);
        EXPECT_EQ(bodyHeight, kHanaBodyRect.bottom - kHanaBodyRect.top);
        ExpectLayerAt(body, *row.body, 0, 0);
        // Face and body rectangles are both in figure coordinates, but the body picture starts at
        // its own 0,0. A face at 300 over a body starting at 100 would be found at 200.
        const std::int32_t faceX = kHanaFaceRect.left - kHanaBodyRect.left;
        const std::int32_t faceY = kHanaFaceRect.top - kHanaBodyRect.top;
        EXPECT_EQ(data.faceOption, row.firstFrame->option);
        if (row.frames == 1) {
            // A single frame is drawn into the body.
            EXPECT_TRUE(data.faces.empty());
            ExpectLayerAt(body, *row.firstFrame, faceX, faceY);
        } else {
            // The count is asserted before the loop because the loop indexes data.faces by the
            // expected number of frames.
            ASSERT_EQ(data.faces.size(), row.frames);
            for (std::size_t i = 0; i < row.frames; ++i) {
                EXPECT_EQ(data.faces[i].rect.left, kHanaFaceRect.left);
                EXPECT_EQ(data.faces[i].rect.top, kHanaFaceRect.top);
                // Each frame is a picture of its own, so it is probed from 0,0; its place in the
                // figure is in rect.
                ExpectLayerAt(data.faces[i].picture.Get(), kHanaFace1Frames[i], 0, 0);
            }
        }
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// Only the presence of a blink schedule is checked, not its times. The "eye" option belongs to the
// face's frames and is read back from the composed data.
TEST_F(SampleStandTest, FaceOneBlinksThroughItsThreeFrames) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    ref_ptr<KLibSprite> sprite;
    LoadStandDefs(sprite, player->GetScenarioNode(), "hana", "default", 1, 0);
    ASSERT_TRUE(sprite.IsValid());
    auto* stand = static_cast<KLibStxSprite*>(sprite.Get());
    EXPECT_EQ(stand->GetStandData().faceOption, "eye");
    EXPECT_FALSE(stand->GetBlinkSchedule().empty());
}

// The history thumbnails draw a page's stand from the cloth's "#" variant
// with the page's face merged in: both cloths compose with every face the
// table maps, showing the body of the cloth they stand for.
TEST_F(SampleStandTest, TheThumbnailClothsComposeWithEveryMappedFace) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    KLibStxFile file;
    ASSERT_EQ(file.Open("pic/hana.stx"), S_OK);
    struct Row {
        const char* cloth;
        const StandLayerPicture* body;
    };
    const Row rows[] = {{"制服#", &kHanaBodySeifuku}, {"私服#", &kHanaBodyShifuku}};
    for (const Row& row : rows) {
        // Here the numbers go straight to the file without the table, so the face the table
        // reaches as 2 for "私服" is asked for as 5.
        for (std::int32_t face : {1, 2, 3, 5}) {
            SCOPED_TRACE(std::string(row.cloth) + " " + std::to_string(face));
            // A fresh object for each combination, so a body left from the previous one cannot
            // satisfy the checks.
            KLibStxData data;
            ASSERT_EQ(file.GetData(row.cloth, face, &data, true), S_OK);
            ASSERT_TRUE(data.body.IsValid());
            EXPECT_EQ(data.bodyRect.left, kHanaBodyRect.left);
            EXPECT_EQ(data.bodyRect.top, kHanaBodyRect.top);
            std::int32_t width = 0;
            std::int32_t height = 0;
            data.body->GetSize(&width, &height);
            EXPECT_EQ(width, kHanaBodyRect.right - kHanaBodyRect.left);
            EXPECT_EQ(height, kHanaBodyRect.bottom - kHanaBodyRect.top);
            // Only the body's points are probed, which works as long as the merged face covers
            // none of them; the face's own pixels are not compared here.
            ExpectLayerAt(data.body.Get(), *row.body, 0, 0);
        }
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

}  // namespace
