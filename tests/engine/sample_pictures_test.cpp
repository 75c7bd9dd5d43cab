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
#include "platform/desktop/process.h"
#include "tests/engine/sample_data_test.h"
#include "tests/scenario/scenario_test_support.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_song.h"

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
                           Row{nullptr, 0, &sample_assets::kOvPetals}, Row{nullptr, 0, &sample_assets::kEvSong01}}) {
        SCOPED_TRACE(row.background->file);
        const std::string file = row.background->file;
        ref_ptr<IKBg> picture = row.table ? LoadBackground(project, row.number, row.table)
                                          : LoadPicture("pic/" + file.substr(0, file.rfind('.')));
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

// The song scene's lyric picture: one cell per line in a strip, and line n
// drawn as n + 1 blocks, so that the scene's cell index shows on screen.
TEST_F(SamplePicturesTest, TheLyricPictureIsAStripOfOneCellPerLineCountedInBlocks) {
    using namespace sample_assets;
    ref_ptr<TestPlayer> player = InitializedPlayer();
    ref_ptr<IKBg> lyrics = LoadPicture("pic/parts/etc/song");
    ASSERT_TRUE(lyrics.IsValid());
    IKCDBNode* info = lyrics->GetInfoNode();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetLong("PgxInfo/num"), kSongLines);
    EXPECT_EQ(info->GetLong("PgxInfo/width"), kSongCellWidth);
    EXPECT_EQ(info->GetLong("PgxInfo/height"), kSongCellHeight);
    std::int32_t width = 0;
    std::int32_t height = 0;
    lyrics->GetSize(&width, &height);
    ASSERT_EQ(width, kSongCellWidth * kSongLines);
    ASSERT_EQ(height, kSongCellHeight);
    for (std::int32_t line = 0; line < kSongLines; ++line) {
        std::int32_t blocks = 0;
        for (std::int32_t block = 0; block < kSongLines + 1; ++block) {
            const std::int32_t x = line * kSongCellWidth + SongBlockMiddleX(block);
            if (x < (line + 1) * kSongCellWidth &&
                (lyrics->GetLines()[kSongBlockMiddleY][x] | 0xFF000000u) == kSongBlockColour)
                ++blocks;
        }
        EXPECT_EQ(blocks, line + 1) << "line " << line;
        EXPECT_EQ(lyrics->GetLines()[2][line * kSongCellWidth + 2] | 0xFF000000u, kSongCellColour);
    }
}

}  // namespace
