// The sample's pictures as the build packs them: the backgrounds and the event
// picture found by the names the "_bg" and "_cg" tables give, and the overlay
// by the name its page gives, under the virtual folder "pic" as the director
// loads them; each of its definition's size (the backgrounds 1920 x 1080, the
// event picture 1280 x 720), with its own colours and its markers where the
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
    ref_ptr<IKBg> LoadBackground(IKCDBNode* project, std::int32_t number, const char* table = "bg") {
        const std::string path = std::string(table) + "/" + std::to_string(number) + "/filename";
        return LoadPicture(std::string("pic/") + project->GetString(path.c_str()));
    }
    ref_ptr<IKBg> LoadPicture(const std::string& name) {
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

TEST_F(SamplePicturesTest, PicturesOfTheTablesLoadWithTheirColoursAndMarkers) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    IKCDBNode* project = player->GetScenarioNode();
    ASSERT_NE(project, nullptr);
    struct Row {
        const char* table;  // null: the overlay, named by a page
        std::int32_t number;
        const sample_assets::SampleBackground* background;
    };
    for (const Row& row : {Row{"bg", 1, &sample_assets::kBgSchool}, Row{"bg", 2, &sample_assets::kBgPark},
                           Row{"cg", 1, &sample_assets::kEvSakura01},
                           Row{nullptr, 0, &sample_assets::kOvPetals}}) {
        SCOPED_TRACE(row.background->file);
        ref_ptr<IKBg> picture =
            row.table ? LoadBackground(project, row.number, row.table) : LoadPicture("pic/ov_petals");
        ASSERT_TRUE(picture.IsValid());
        std::int32_t width = 0;
        std::int32_t height = 0;
        picture->GetSize(&width, &height);
        ASSERT_EQ(width, row.background->width);
        ASSERT_EQ(height, row.background->height);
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
