// Stand definitions: a page's character, cloth and face number become a
// standing-picture sprite through the project's definitions and the
// character's face map, from files written with the engine's archive writer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/cdb_node.h"
#include "director/stand/stand_defs.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"
#include "sprite/picture/stx_sprite.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/sprite/stx_file_support.h"

namespace {

// Writes a small stand file whose parts each have a flat colour of their own, points a project
// tree at it and asks LoadStandDefs for a sprite. The tests then judge the choice of cloth and
// face by reading single pixels of the composed body, with 0 standing for no body. The fixture
// sets up the interface manager, the clock, the pictures and the folder in that order before a
// load and takes them down in reverse. Failed loads show in the recorded message boxes and in the
// validity of the sprite.
constexpr std::uint32_t kUniform = 0xFF2040C0u;
constexpr std::uint32_t kCasual = 0xFFC04020u;
constexpr std::uint32_t kSmile = 0xFF00FF00u;
constexpr std::uint32_t kFrown = 0xFF0000FFu;

// Faces 1 and 2 on base 1, two cloths with bodies of their own colours.
StxFileBuilder Hana() {
    // The figure rectangle reads left, top, right, bottom: the stand sits at 100, 50 and measures
    // 500 - 100 = 400 by 1050 - 50 = 1000. The faces cover 10 to 20 on both axes, which leaves
    // pixel 0, 0 to the cloth.
    StxFileBuilder builder;
    builder.FigureRect({100, 50, 500, 1050})
        .Face(1, 1)
        .Face(2, 1)
        .Cloth(1, "uniform", "body_u")
        .Cloth(1, "casual", "body_c")
        .Layer("body_u", {0, 0, 40, 60}, RawPictureOf(40, 60, true, kUniform))
        .Layer("body_c", {0, 0, 40, 60}, RawPictureOf(40, 60, true, kCasual))
        .Layer("smile", {10, 10, 20, 20}, RawPictureOf(10, 10, true, kSmile))
        .Layer("frown", {10, 10, 20, 20}, RawPictureOf(10, 10, true, kFrown))
        .Frames(1, 1, {"smile"})
        .Frames(1, 2, {"frown"});
    return builder;
}

class StandDefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The interface manager must exist first, because the next line registers the counter
        // through it.
        m_scope = std::make_unique<KLibInterfaceMng>();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        pictures = std::make_unique<ScopedRawPictureMng>();
        folder = std::make_unique<ScopedStxFolder>("pic");
        folder->Write("hana.stx", Hana());
        project->SetString("stand/hana/stx", "hana.stx");
        project->SetString("stand/hana/default_cloth", "uniform");
        // Page face 5 leads to file face 1 in the uniform but to file face 2 in the casual cloth,
        // so a lookup that ignored the cloth would show the wrong expression.
        project->SetLong("stand/hana/face_map/uniform/5", 1);
        project->SetLong("stand/hana/face_map/casual/5", 2);
        // Two incomplete definitions with different outcomes: a file name without a file brings up
        // a message box, while a cloth without a file name gives a quiet, empty sprite.
        project->SetString("stand/ghost/stx", "missing.stx");
        project->SetString("stand/mute/default_cloth", "uniform");
        platform::ClearRecordedMessageBoxes();
    }
    void TearDown() override {
        folder.reset();
        pictures.reset();
        // The counter is unregistered while the interface manager still exists; after the reset
        // below there would be nothing to unregister it from.
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        m_scope.reset();
    }

    // The result is held by the shared `sprite`, so use the pointer of the latest call. The cast
    // is unchecked, and a failed load comes back as null.
    KLibStxSprite* Load(const char* name, const char* cloth, std::int32_t face) {
        LoadStandDefs(sprite, project.Get(), name, cloth, face, 0);
        return static_cast<KLibStxSprite*>(sprite.Get());
    }
    static std::uint32_t BodyPixel(KLibStxSprite* stand) {
        // Pixel 0, 0 lies outside the face rectangle. The test colours have full alpha, so 0
        // cannot be mistaken for one of them.
        IKBg* body = stand->GetStandData().body.Get();
        return body ? PixelAt(*body, 0, 0) : 0;
    }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(1000);
    ref_ptr<IKCDBNode> project = ref_ptr<KLibCDBNode>::New();
    ref_ptr<KLibSprite> sprite;
    std::unique_ptr<ScopedRawPictureMng> pictures;
    std::unique_ptr<ScopedStxFolder> folder;

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
};

struct ClothCase {
    const char* cloth;
    std::uint32_t body;  // 0: nothing composed
};

class StandDefsClothTest : public StandDefsTest, public ::testing::WithParamInterface<ClothCase> {};

// Only the exact word "default" stands for the definition's default cloth;
// the face map of the cloth in use links the page face to the file's face.
TEST_P(StandDefsClothTest, ComposesTheClothTheFaceMapKnows) {
    KLibStxSprite* stand = Load("hana", GetParam().cloth, 5);
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(BodyPixel(stand), GetParam().body);
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The rows that compose nothing expect this position too: an unknown cloth still leaves the
    // file attached.
    stand->GetPositionXY(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cloths, StandDefsClothTest,
                         ::testing::Values(ClothCase{"default", kUniform}, ClothCase{"uniform", kUniform},
                                           ClothCase{"casual", kCasual}, ClothCase{"Default", 0},
                                           ClothCase{"default ", 0}, ClothCase{"defaul", 0}));

// A single frame is drawn into the body where its rectangle lies.
TEST_F(StandDefsTest, TheFaceMapChoosesTheFaceOfTheFile) {
    KLibStxSprite* stand = Load("hana", "casual", 5);
    ASSERT_NE(stand->GetStandData().body.Get(), nullptr);
    // Pixel 10, 10 is the top left corner of the face rectangle, where the face covers the cloth.
    EXPECT_EQ(PixelAt(*stand->GetStandData().body, 10, 10), kFrown);
    stand = Load("hana", "default", 5);
    ASSERT_NE(stand->GetStandData().body.Get(), nullptr);
    EXPECT_EQ(PixelAt(*stand->GetStandData().body, 10, 10), kSmile);
}

TEST_F(StandDefsTest, AFaceWithoutAFaceMapEntryLeavesTheFileAttachedAndNothingComposed) {
    KLibStxSprite* stand = Load("hana", "uniform", 9);
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->GetBodySprite(), nullptr);
    std::int32_t width = 0;
    std::int32_t height = 0;
    stand->GetSize(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 1000);
}

TEST_F(StandDefsTest, NoDefinitionOrNoFileNameGivesAnEmptySpriteQuietly) {
    for (const char* name : {"nobody", "mute", ""}) {
        SCOPED_TRACE(name);
        KLibStxSprite* stand = Load(name, "default", 5);
        ASSERT_NE(stand, nullptr);
        EXPECT_EQ(stand->GetBodySprite(), nullptr);
        // Starting from -1 proves that GetSize writes the 0.
        std::int32_t width = -1;
        std::int32_t height = -1;
        stand->GetSize(width, height);
        EXPECT_EQ(width, 0);
    }
    project->SetLong("stand/nobody/stx", 3);  // not a text
    EXPECT_NE(Load("nobody", "default", 5), nullptr);
    LoadStandDefs(sprite, nullptr, "hana", "default", 5, 0);
    EXPECT_NE(sprite.Get(), nullptr);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(StandDefsTest, AFileThatDoesNotOpenShowsTheBoxAndGivesNoSprite) {
    // A valid sprite to begin with, so that an invalid one afterwards proves the failed load
    // cleared it.
    sprite = ref_ptr<KLibSprite>::New();
    ref_ptr<KLibSprite>& result = LoadStandDefs(sprite, project.Get(), "ghost", "default", 5, 0);
    EXPECT_EQ(&result, &sprite);
    EXPECT_FALSE(sprite.IsValid());
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "STXファイルがオープンできません(pic/missing.stx)");
    EXPECT_EQ(boxes[0].caption, "エラー");
    platform::ClearRecordedMessageBoxes();
}

TEST_F(StandDefsTest, AStandFileNameCannotLeaveTheVirtualFolders) {
    // The same definition loads with "hana.stx", so the step up through ".." is what makes this
    // one fail.
    project->SetString("stand/hana/stx", "../hana.stx");
    Load("hana", "default", 5);
    EXPECT_FALSE(sprite.IsValid());
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    platform::ClearRecordedMessageBoxes();
}

}  // namespace
