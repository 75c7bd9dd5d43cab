// The sample's backgrounds as the build packs them: each found by the name the
// "_bg" table gives, under the virtual folder "pic" as the director will load
// it, a 1920 x 1080 picture with its own colours and its markers where the
// generator's definition puts them.
#include <gtest/gtest.h>

#include <string>

#include "image/bg.h"
#include "image/bg_mng.h"
#include "platform/process.h"
#include "tests/engine/sample_data_test.h"
#include "tests/scenario/scenario_test_support.h"
#include "tools/sample_assets/sample_pictures.h"

namespace {

class SamplePicturesTest : public SampleDataTest {
protected:
    // "pic/" and the table's file name, loaded by the picture manager.
    ref_ptr<IKBg> LoadBackground(IKCDBNode* project, std::int32_t number) {
        const std::string path = "bg/" + std::to_string(number) + "/filename";
        const std::string name = std::string("pic/") + project->GetString(path.c_str());
        ref_ptr<IKBgMng> pictures;
        EXPECT_EQ(mng->CreateInstance(CLSID_KLibBgMng, pictures.GetOutAddress()), S_OK);
        ref_ptr<IKBg> picture;
        IKBg* raw = nullptr;
        if (!pictures.IsValid() || pictures->Load(name.c_str(), &raw, 0) != S_OK || !raw) {
            ADD_FAILURE() << "cannot load " << name;
            return picture;
        }
        picture.ResetCom(raw);
        raw->Release();
        return picture;
    }
};

TEST_F(SamplePicturesTest, BackgroundsOfTheTableLoadWithTheirColoursAndMarkers) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    IKCDBNode* project = player->GetScenarioNode();
    ASSERT_NE(project, nullptr);
    struct Row {
        std::int32_t number;
        const sample_assets::SampleBackground* background;
    };
    for (const Row& row : {Row{1, &sample_assets::kBgSchool}, Row{2, &sample_assets::kBgPark}}) {
        SCOPED_TRACE(row.background->file);
        ref_ptr<IKBg> picture = LoadBackground(project, row.number);
        ASSERT_TRUE(picture.IsValid());
        std::int32_t width = 0;
        std::int32_t height = 0;
        picture->GetSize(&width, &height);
        ASSERT_EQ(width, sample_assets::kBackgroundWidth);
        ASSERT_EQ(height, sample_assets::kBackgroundHeight);
        // Every area's corners and centre.
        for (const sample_assets::PictureArea& area : row.background->areas) {
            if (area.left >= area.right) continue;
            const std::int32_t points[5][2] = {{area.left, area.top},
                                               {area.right - 1, area.top},
                                               {area.left, area.bottom - 1},
                                               {area.right - 1, area.bottom - 1},
                                               {(area.left + area.right) / 2, (area.top + area.bottom) / 2}};
            for (const auto& point : points) {
                const std::uint32_t expected =
                    sample_assets::BackgroundColourAt(*row.background, point[0], point[1]);
                EXPECT_EQ(picture->GetLines()[point[1]][point[0]] | 0xFF000000u, expected)
                    << point[0] << "," << point[1];
            }
        }
    }
    // The two are told apart by any flat area.
    EXPECT_NE(sample_assets::BackgroundColourAt(sample_assets::kBgSchool, 960, 300),
              sample_assets::BackgroundColourAt(sample_assets::kBgPark, 960, 300));
    EXPECT_NE(sample_assets::BackgroundColourAt(sample_assets::kBgSchool, 960, 1000),
              sample_assets::BackgroundColourAt(sample_assets::kBgPark, 960, 1000));
}

}  // namespace
