// The sample played from "start" by a director built on the engine director
// whose page presentation compares and builds the planes, sets up the
// standing pictures and runs frames until their moves have ended; each page's
// frame is read from the headless presenter: the school with Hana at her
// place in the middle, the park's event picture over the whole screen with
// nobody standing, the school again with Hana in her own clothes, and the
// petals' overlay.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "director/engine/sc_director.h"
#include "director/stand/stand_mng.h"
#include "platform/text/cp932.h"
#include "sprite/sprite.h"
#include "tests/engine/game_screen_scene.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_stand.h"

namespace director_sample_test {

using namespace sample_assets;

// What a page left on the screen.
struct Shot {
    std::string text;
    std::vector<std::uint32_t> colours;  // at kPoints
    std::vector<std::string> stands;     // "name cloth x,y"
};

// Frame points: the school's red and blue sky markers, its sky and ground
// clear of the stand, the stand's body and badge, the event picture's
// markers and trunk, the overlay's ground and marker.
struct Point {
    std::int32_t x;
    std::int32_t y;
};
constexpr Point kPoints[] = {{240, 200},  {1680, 200}, {500, 300}, {400, 900}, {960, 800},
                             {1030, 510}, {240, 240}, {1680, 240}, {960, 950}, {850, 470}, {960, 540}};
enum PointIndex {
    kRedMarker,
    kBlueMarker,
    kSky,
    kGround,
    kBody,
    kBadge,
    kEvWhite,
    kEvGreen,
    kEvTrunk,
    kOvGround,
    kOvMarker
};

// The engine director with the page presentation this test needs.
class PlanesDirector final : public KLibScDirector {
public:
    KLIB_SC_SEQ_RESULT PresentPage() override {
        ++presented;
        IKScPlayer* player = GetPlayer();
        KLibStandMng* stands = GetStandManager();
        if (!player || !stands) return 1;
        IKCDBNode* page = player->GetPageNode();
        IKCDBNode* prev = player->GetPrevPageNode();
        stands->ResetMode();
        ReadPageFlags(page);
        stands->CheckSceneMode(prev, page);
        ComparePlanes(page, prev);
        BuildPlanes(page, prev, 0);
        stands->SetupStands();
        for (int i = 0; i < 200 && stands->IsMoving(); ++i) frame();
        frame();
        shown(page);
        return 1;
    }
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) override {
        if (menu) menu->SetLong("result/id", choice);
        return 1;
    }

    std::function<void()> frame;
    std::function<void(IKCDBNode*)> shown;
    std::int32_t choice = 1;
    int presented = 0;
};

class DirectorSampleTest : public GameScreenScene {
protected:
    void SetUp() override {
        GameScreenScene::SetUp();
        if (HasFatalFailure()) return;
        // After the clock is published: the director's page timer reads it.
        director = ref_ptr<PlanesDirector>::New();
        scripted = ref_ptr<TestPlayer>::New();
        scripted->realPageBuilder = true;
        ASSERT_EQ(scripted->Init(systemRoot.Get(), true), S_OK);
        director->frame = [this] { Frame(); };
        director->shown = [this](IKCDBNode* page) { Record(page); };
    }
    void TearDown() override {
        director.Reset();
        scripted.Reset();
        GameScreenScene::TearDown();
    }

    void Record(IKCDBNode* page) {
        Shot shot;
        shot.text = page->GetString("text/text");
        for (const Point& p : kPoints) shot.colours.push_back(Presented(p.x, p.y));
        director->GetStandManager()->ForEachStand(
            [&shot](const char* name, const char* cloth, std::int32_t, std::int32_t x, std::int32_t y) {
                shot.stands.push_back(std::string(name) + " " + cloth + " " + std::to_string(x) + "," +
                                      std::to_string(y));
            });
        shots.push_back(std::move(shot));
    }

    // The shot of the page with the text; fails when there is none.
    const Shot& ShotOf(const char* text) {
        for (const Shot& shot : shots)
            if (shot.text == text) return shot;
        std::string texts;
        for (const Shot& shot : shots) texts += "[" + platform::Cp932ToUtf8(shot.text) + "]";
        ADD_FAILURE() << "no page " << platform::Cp932ToUtf8(text) << " among " << texts;
        static const Shot none{"", std::vector<std::uint32_t>(std::size(kPoints), 0), {}};
        return none;
    }

    void Play(std::int32_t choice) {
        director->choice = choice;
        director->Start();
        ASSERT_EQ(scripted->StartNewGame("start"), S_OK);
        ASSERT_EQ(scripted->Run(director.Get()), S_OK);
        director->Stop();
        for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes())
            ADD_FAILURE() << platform::Cp932ToUtf8(call.text);
        EXPECT_EQ(shots.size(), static_cast<std::size_t>(director->presented));
        ASSERT_GT(shots.size(), 3u);
    }

    ref_ptr<TestPlayer> scripted;
    ref_ptr<PlanesDirector> director;
    std::vector<Shot> shots;
};

bool Near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 2 || d < -2) return false;
    }
    return true;
}

std::uint32_t Rgb(std::uint32_t colour) { return colour & 0xFFFFFFu; }

TEST_F(DirectorSampleTest, TheSchoolShowsHanaInTheMiddleAndTheParkItsEventPicture) {
    Play(1);
    const Shot& school = ShotOf("おはよう、太郎くん。");
    EXPECT_EQ(school.colours[kRedMarker], Rgb(BackgroundColourAt(kBgSchool, 240, 200)));
    EXPECT_EQ(school.colours[kBlueMarker], Rgb(BackgroundColourAt(kBgSchool, 1680, 200)));
    EXPECT_EQ(school.colours[kSky], Rgb(BackgroundColourAt(kBgSchool, 500, 300)));
    EXPECT_EQ(school.colours[kGround], Rgb(BackgroundColourAt(kBgSchool, 400, 900)));
    EXPECT_EQ(school.colours[kBody], Rgb(kHanaBodySeifuku.colour));
    EXPECT_EQ(school.colours[kBadge], Rgb(kHanaBodySeifuku.markerColour));
    EXPECT_EQ(school.stands, (std::vector<std::string>{"hana 制服 0,0"}));

    // The event picture, made from 1280 x 720, covers the screen; the stand
    // has left.
    const Shot& park = ShotOf("公園に着いた。");
    EXPECT_PRED2(Near, park.colours[kEvWhite], Rgb(BackgroundColourAt(kEvSakura01, 160, 160)));
    EXPECT_PRED2(Near, park.colours[kEvGreen], Rgb(BackgroundColourAt(kEvSakura01, 1120, 160)));
    EXPECT_PRED2(Near, park.colours[kEvTrunk], Rgb(BackgroundColourAt(kEvSakura01, 640, 633)));
    EXPECT_PRED2(Near, park.colours[kBody], Rgb(BackgroundColourAt(kEvSakura01, 640, 533)));
    EXPECT_PRED2(Near, park.colours[kGround], Rgb(BackgroundColourAt(kEvSakura01, 266, 600)));
    EXPECT_TRUE(park.stands.empty());
}

TEST_F(DirectorSampleTest, AtSchoolHanaChangesClothesAndPetalsBlowOverTheNextPage) {
    Play(2);
    const Shot& school = ShotOf("学校に着いた。");
    EXPECT_EQ(school.colours[kRedMarker], Rgb(BackgroundColourAt(kBgSchool, 240, 200)));
    EXPECT_EQ(school.colours[kBody], Rgb(kHanaBodyShifuku.colour));
    EXPECT_EQ(school.stands, (std::vector<std::string>{"hana 私服 0,0"}));

    const Shot& petals = ShotOf("花びらが舞っている。");
    EXPECT_EQ(petals.colours[kOvGround], Rgb(BackgroundColourAt(kOvPetals, 50, 20)));
    EXPECT_EQ(petals.colours[kOvMarker], Rgb(BackgroundColourAt(kOvPetals, 160, 90)));
    EXPECT_EQ(petals.colours[kBody], Rgb(kHanaBodyShifuku.colour));
    EXPECT_EQ(petals.colours[kRedMarker], Rgb(BackgroundColourAt(kBgSchool, 240, 200)));
}

}  // namespace director_sample_test
