// The display planes of a page: the change bits of two pages, and what the
// rebuild puts on the "bg", "cg" and "ov" layers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "sprite/picture/sprite_bg.h"
#include "tests/director/director_test_support.h"
#include "tests/fixtures/manual_clock.h"

namespace {

// Each call gives a new empty node, so pages in a test share no values.
ref_ptr<IKCDBNode> NewPage() { return ref_ptr<KLibCDBNode>::New(); }

// A position is stored as two elements under one path, x at index 0 and y at index 1.
void SetPos(IKCDBNode* page, const char* plane, std::int32_t x, std::int32_t y) {
    const std::string path = std::string("plane/") + plane + "/plane_info/pos";
    page->SetLongAt(path, x, 0);
    page->SetLongAt(path, y, 1);
}

// Zoom is stored like the position. 4096 is the default and means no scaling, so 8192 doubles the
// size.
void SetZoom(IKCDBNode* page, const char* plane, std::int32_t x, std::int32_t y) {
    const std::string path = std::string("plane/") + plane + "/plane_info/zoom";
    page->SetLongAt(path, x, 0);
    page->SetLongAt(path, y, 1);
}

using PageEdit = std::function<void(IKCDBNode*)>;

// The page edits are functions instead of finished pages, so a case table can describe pages that
// are built only when the test runs.
PageEdit Bg(std::int32_t n) {
    return [n](IKCDBNode* page) { page->SetLong("plane/bg/no", n); };
}
PageEdit Cg(std::int32_t n) {
    return [n](IKCDBNode* page) { page->SetLong("plane/cg/no", n); };
}
// Joins two edits, a before b, so b can add to or replace what a wrote. Both are captured by value
// and outlive the temporaries they are made from.
PageEdit Then(PageEdit a, PageEdit b) {
    return [a, b](IKCDBNode* page) {
        a(page);
        b(page);
    };
}

// One comparison of two pages. A null previous edit means that no earlier page is passed at all,
// which differs from an earlier page that is empty.
struct CompareCase {
    const char* name;
    PageEdit previous;  // null: the first page
    PageEdit current;
    std::uint32_t bits;
};

class ComparePlanes : public DirectorFixture, public ::testing::WithParamInterface<CompareCase> {};

// Only the current and the previous page decide the result here; nothing is built on the layers
// before the comparison.
TEST_P(ComparePlanes, ReportsTheChangedPlanes) {
    Ready();
    // The message window is left out of these.
    player->local->SetLong("system/history/active", 1);
    ref_ptr<IKCDBNode> previous;
    if (GetParam().previous) {
        previous = NewPage();
        GetParam().previous(previous.Get());
    }
    ref_ptr<IKCDBNode> page = NewPage();
    GetParam().current(page.Get());
    EXPECT_EQ(director->ComparePlanes(page.Get(), previous.Get()), GetParam().bits);
}

// Gives a page that exists but holds nothing, as opposed to the null edit that stands for no page.
const PageEdit kNothing = [](IKCDBNode*) {};

// An event picture covers the background: while it stays, a change of background reports nothing,
// and when it goes, the background is reported although its number is the same. Stands that were
// covered come back in the same way. A position without a background number does not count as a
// change.
INSTANTIATE_TEST_SUITE_P(
    Pages, ComparePlanes,
    ::testing::Values(
        CompareCase{"FirstPageBackground", nullptr, Bg(1), kPlaneCg | kPlaneBg},
        CompareCase{"FirstPageEmpty", nullptr, kNothing, kPlaneCg | kPlaneBg},
        CompareCase{"FirstPageEventPicture", nullptr, Then(Bg(1), Cg(2)), kPlaneCg},
        CompareCase{"SameBackground", Bg(1), Bg(1), 0},
        CompareCase{"OtherBackground", Bg(1), Bg(2), kPlaneBg},
        CompareCase{"BackgroundMovedOnly", Bg(1),
                    Then(Bg(1), [](IKCDBNode* p) { SetPos(p, "bg", 100, 0); }), kPlaneBg},
        CompareCase{"NoBackgroundMoved", kNothing, [](IKCDBNode* p) { SetPos(p, "bg", 100, 0); }, 0},
        CompareCase{"SameEventPicture", Cg(2), Cg(2), 0},
        CompareCase{"EventPicturePostfix", Cg(2),
                    Then(Cg(2), [](IKCDBNode* p) { p->SetString("plane/cg/view_postfix", "_b"); }), kPlaneCg},
        CompareCase{"EventPictureZoomed", Cg(2),
                    Then(Cg(2), [](IKCDBNode* p) { SetZoom(p, "cg", 8192, 8192); }), kPlaneCg},
        CompareCase{"EventPictureGone", Then(Bg(1), Cg(2)), Bg(1), kPlaneCg | kPlaneBg},
        CompareCase{"EventPictureGoneUncoversStands", Then(Bg(1), Cg(2)),
                    Then(Bg(1), [](IKCDBNode* p) { p->SetString("plane/stand/0/name", "hana"); }),
                    kPlaneCg | kPlaneBg | kPlaneStand},
        CompareCase{"EventPictureHidesBackgroundChange", Then(Bg(1), Cg(2)), Then(Bg(3), Cg(2)), 0},
        CompareCase{"Overlay", Bg(1), Then(Bg(1), [](IKCDBNode* p) { p->SetString("plane/overlap/name", "ov.png"); }),
                    kPlaneOverlay},
        CompareCase{"OverlayOnFirstPageWithEventPicture", nullptr,
                    Then(Cg(2), [](IKCDBNode* p) { p->SetString("plane/overlap/name", "ov.png"); }),
                    kPlaneCg | kPlaneOverlay}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

// The window bit is set when the page's hide value and the window's present visibility disagree.
// It does not come from comparing the two pages: the previous page stays empty throughout.
TEST_F(DirectorFixture, TheWindowBitFollowsHideAgainstTheWindowsVisibility) {
    Ready();
    ref_ptr<BareTextWindow> window = ref_ptr<BareTextWindow>::New();
    director->SetTextWindow(window.Get());
    ref_ptr<IKCDBNode> page = NewPage();
    ref_ptr<IKCDBNode> previous = NewPage();
    struct Row {
        bool visible;
        std::int32_t hide;
        bool windowBit;
    };
    // Hide 2 with a hidden window gives no bit, so a value other than 1 also counts as hiding.
    for (const Row& row : {Row{true, 0, false}, Row{true, 1, true}, Row{false, 0, true}, Row{false, 2, false}}) {
        window->SetVisible(row.visible);
        page->SetLong("page_setting/window/hide", row.hide);
        EXPECT_EQ((director->ComparePlanes(page.Get(), previous.Get()) & kPlaneWindow) != 0, row.windowBit)
            << row.visible << " " << row.hide;
    }
    // Repeats the row that gave the bit, a visible window with hide 1, but with the history
    // active. The bit must now be missing.
    player->local->SetLong("system/history/active", 1);
    window->SetVisible(true);
    page->SetLong("page_setting/window/hide", 1);
    EXPECT_EQ(director->ComparePlanes(page.Get(), previous.Get()) & kPlaneWindow, 0u);
}

// Gives the tests a ready director and access to what each layer holds after a build.
class BuildPlanes : public DirectorFixture {
protected:
    BuildPlanes() { Ready(); }

    // Null covers several cases: no such layer, a layer without a picture, and a picture of
    // another sprite type. The tests use it to see that a layer has been emptied.
    KLibSpriteBg* Content(const char* layer) {
        KLibScLayer* plane = director->GetLayer(layer);
        return plane ? dynamic_cast<KLibSpriteBg*>(plane->GetPicture()) : nullptr;
    }
    ref_ptr<IKBg> ContentPicture(const char* layer) {
        ref_ptr<IKBg> held;
        IKBg* picture = nullptr;
        KLibSpriteBg* sprite = Content(layer);
        // The reference handed out by GetBg is released only after the smart pointer has taken its
        // own, so the picture cannot be lost in between.
        if (sprite && SUCCEEDED(sprite->GetBg(&picture, nullptr)) && picture) {
            held.ResetCom(picture);
            picture->Release();
        }
        return held;
    }
};

// Follows three pages in a row, each built against the one before: background, event picture over
// the same background, background again. The contents of the layers are checked along with the
// returned bits.
TEST_F(BuildPlanes, AnEventPictureEmptiesTheBackgroundAndLeavingItRestoresIt) {
    ListPicture("bg", 1, "bg.png");
    ListPicture("cg", 2, "ev.png");
    pictures->files["pic/bg.png"] = SolidPicture(1920, 1080, 0x112233);
    pictures->files["pic/ev.png"] = SolidPicture(1920, 1080, 0x445566);
    ref_ptr<IKCDBNode> first = NewPage();
    Bg(1)(first.Get());
    EXPECT_EQ(director->BuildPlanes(first.Get(), nullptr, 0), kPlaneCg | kPlaneBg);
    EXPECT_EQ(ContentPicture("bg").Get(), pictures->files["pic/bg.png"].Get());
    EXPECT_EQ(Content("cg"), nullptr);

    ref_ptr<IKCDBNode> second = NewPage();
    Then(Bg(1), Cg(2))(second.Get());
    // Only the event picture's bit is returned, yet the background layer is empty afterwards.
    // Building the event picture has to clear it, as no background bit will ask for that.
    EXPECT_EQ(director->BuildPlanes(second.Get(), first.Get(), 0), kPlaneCg);
    EXPECT_EQ(ContentPicture("cg").Get(), pictures->files["pic/ev.png"].Get());
    EXPECT_EQ(Content("bg"), nullptr);
    // Showing an event picture through a page also sets its seen mark.
    EXPECT_EQ(player->global->GetLong("cg/2"), 1);

    ref_ptr<IKCDBNode> third = NewPage();
    Bg(1)(third.Get());
    // The background number has not changed since the second page, but its layer was emptied, so
    // it has to be reported and loaded again.
    EXPECT_EQ(director->BuildPlanes(third.Get(), second.Get(), 0), kPlaneCg | kPlaneBg);
    EXPECT_EQ(Content("cg"), nullptr);
    EXPECT_EQ(ContentPicture("bg").Get(), pictures->files["pic/bg.png"].Get());
}

// The two planes treat a position without a zoom differently: the background layer keeps the
// loaded picture object itself, while the event picture is redrawn with the shift.
TEST_F(BuildPlanes, ABackgroundMovedOnlyIsShownUnmovedButAMovedEventPictureMoves) {
    ListPicture("bg", 1, "bg.png");
    ListPicture("cg", 2, "ev.png");
    pictures->files["pic/bg.png"] = SolidPicture(1920, 1080, 0x112233);
    pictures->files["pic/ev.png"] = SolidPicture(1920, 1080, 0x445566);
    ref_ptr<IKCDBNode> page = NewPage();
    Bg(1)(page.Get());
    SetPos(page.Get(), "bg", 100, 0);
    director->BuildPlanes(page.Get(), nullptr, 0);
    EXPECT_EQ(ContentPicture("bg").Get(), pictures->files["pic/bg.png"].Get());

    ref_ptr<IKCDBNode> event = NewPage();
    Cg(2)(event.Get());
    SetPos(event.Get(), "cg", 100, 0);
    director->BuildPlanes(event.Get(), page.Get(), 0);
    const ref_ptr<IKBg> moved = ContentPicture("cg");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetExtent()->width, 1920);
    // The first 100 columns are uncovered: black.
    EXPECT_EQ(moved->GetLines()[540][50] & 0xFFFFFF, 0u);
    // Column 150 lies to the right of the shift of 100 and shows the picture's colour, while the
    // result is still as wide as the screen.
    EXPECT_EQ(moved->GetLines()[540][150] & 0xFFFFFF, 0x445566u);
}

TEST_F(BuildPlanes, AZoomScalesTheContentAboutTheScreenCentre) {
    // White in the centre half of each dimension, red around it.
    ref_ptr<IKBg> picture = SolidPicture(1920, 1080, 0xFF0000);
    // The rectangle is 960 x 540, half of the screen each way. Doubled about the centre it fills
    // the screen exactly, so no red may remain in the corners.
    const KLibRect centre{480, 270, 1440, 810};
    picture->Fill(0xFFFFFF, &centre);
    ListPicture("bg", 1, "bg.png");
    pictures->files["pic/bg.png"] = picture;
    ref_ptr<IKCDBNode> page = NewPage();
    Bg(1)(page.Get());
    SetZoom(page.Get(), "bg", 8192, 8192);
    director->BuildPlanes(page.Get(), nullptr, 0);
    const ref_ptr<IKBg> zoomed = ContentPicture("bg");
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->GetExtent()->width, 1920);
    EXPECT_EQ(zoomed->GetExtent()->height, 1080);
    // The points lie 10 pixels inside the borders, clear of any mixing at the edge of the white.
    // If the zoom had another fixed point, such as the top left corner, some of them would be red.
    for (const KLibPoint p : {KLibPoint{10, 10}, KLibPoint{1909, 10}, KLibPoint{960, 540}, KLibPoint{10, 1069}})
        EXPECT_EQ(zoomed->GetLines()[p.y][p.x] & 0xFFFFFF, 0xFFFFFFu) << p.x << "," << p.y;
}

// The layer does get a sprite with a picture, but its middle is black instead of 0x123456. Code
// that looks for a missing picture would not notice this case.
TEST_F(BuildPlanes, ATableFactorOfZeroLeavesABlackPicture) {
    ListPicture("bg", 1, "bg.png", "");
    pictures->files["pic/bg.png"] = SolidPicture(1920, 1080, 0x123456);
    ref_ptr<IKCDBNode> page = NewPage();
    Bg(1)(page.Get());
    director->BuildPlanes(page.Get(), nullptr, 0);
    const ref_ptr<IKBg> shown = ContentPicture("bg");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetLines()[540][960] & 0xFFFFFF, 0u);
}

// The overlay text is a file name followed by optional x, y and opacity. Missing offsets count as
// 0 and a missing opacity as 255; the offsets are added to the centred position.
TEST_F(BuildPlanes, TheOverlayIsCentredMovedAndFaded) {
    pictures->files["pic/ov.png"] = SolidPicture(100, 50, 0x00FF00);
    struct Row {
        const char* text;
        std::int32_t x;
        std::int32_t y;
        std::uint8_t opacity;
    };
    ref_ptr<IKCDBNode> previous;
    // A 100 x 50 picture centred on 1920 x 1080 starts at (910, 515). The offsets 100 and -20 move
    // that to (1010, 495), and -30 alone moves only x, to 880.
    for (const Row& row : {Row{"ov.png", 910, 515, 255}, Row{"ov.png,100,-20,128", 1010, 495, 128},
                           Row{"ov.png,-30", 880, 515, 255}}) {
        ref_ptr<IKCDBNode> page = NewPage();
        page->SetString("plane/overlap/name", row.text);
        EXPECT_TRUE(director->BuildPlanes(page.Get(), previous.Get(), 0) & kPlaneOverlay) << row.text;
        KLibSpriteBg* sprite = Content("ov");
        ASSERT_NE(sprite, nullptr) << row.text;
        std::int32_t x = 0;
        std::int32_t y = 0;
        sprite->GetPositionXY(x, y);
        const KLibVector3* anchor = sprite->GetAnchorPoint();
        // Position plus anchor is the picture's centre on the screen, and so is the expected
        // corner plus half the size, 50 and 25. For the first row both come to (960, 540).
        EXPECT_EQ(x + static_cast<std::int32_t>(anchor->x), row.x + 50) << row.text;
        EXPECT_EQ(y + static_cast<std::int32_t>(anchor->y), row.y + 25) << row.text;
        EXPECT_EQ(sprite->GetOpacity(), row.opacity) << row.text;
        // The next build compares with this page, so each row must be seen as a change of text and
        // the last page as the removal of the overlay.
        previous = page;
    }
    ref_ptr<IKCDBNode> empty = NewPage();
    EXPECT_TRUE(director->BuildPlanes(empty.Get(), previous.Get(), 0) & kPlaneOverlay);
    EXPECT_EQ(Content("ov"), nullptr);
}

// The result is the same pair of bits as for a first page: both picture planes are set up,
// whatever was shown before.
TEST_F(BuildPlanes, ShowPagePlanesBuildsWithoutAPreviousPage) {
    ListPicture("bg", 1, "bg.png");
    pictures->files["pic/bg.png"] = SolidPicture(1920, 1080, 0x112233);
    player->page->SetLong("plane/bg/no", 1);
    EXPECT_EQ(director->ShowPagePlanes(player->page.Get()), kPlaneCg | kPlaneBg);
    EXPECT_EQ(ContentPicture("bg").Get(), pictures->files["pic/bg.png"].Get());
}

// A page built with a change time (a "dynamic" scene change): each plane
// changes by itself over that time on the frame clock.
class TimedPlanes : public DirectorFixture {
protected:
    TimedPlanes() {
        // The planes' timers read the clock published when they are made.
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        Ready();
        ListPicture("bg", 1, "bg1.png");
        ListPicture("bg", 2, "bg2.png");
        pictures->files["pic/bg1.png"] = SolidPicture(1920, 1080, 0x112233);
        pictures->files["pic/bg2.png"] = SolidPicture(1920, 1080, 0x445566);
    }
    // The reverse of the set-up: the director is stopped and the sprites are cleared while the
    // clock is still registered, so nothing that reads the clock is left when it is taken away.
    ~TimedPlanes() override {
        director->Stop();
        root->Clear();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }
    // Returns a plain pointer that serves only for comparison; the caller gets no reference with
    // it.
    static IKBg* PictureOf(KLibSprite* sprite) {
        auto* bg = dynamic_cast<KLibSpriteBg*>(sprite);
        IKBg* picture = nullptr;
        if (!bg || FAILED(bg->GetBg(&picture, nullptr)) || !picture) return nullptr;
        picture->Release();  // the manager's files still hold it
        return picture;
    }

    // Initialised before the constructor's body runs, so it is there to be registered before
    // Ready. It starts at 1000 and moves only when a test sets it.
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(1000);
};

// With a change time, the old and the new picture are on the layer side by side until the time is
// over. The director reports a changing layer for just as long.
TEST_F(TimedPlanes, ABackgroundChangesOverTheChangeTimeAndTheDirectorWaitsForIt) {
    ref_ptr<IKCDBNode> first = NewPage();
    Bg(1)(first.Get());
    // The first page is built with time 0, so the later change starts from a settled layer.
    director->BuildPlanes(first.Get(), nullptr, 0);
    root->RunFrame();
    ref_ptr<IKCDBNode> second = NewPage();
    Bg(2)(second.Get());
    EXPECT_EQ(director->BuildPlanes(second.Get(), first.Get(), 700), kPlaneBg);

    KLibScLayer* bg = director->GetLayer("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_TRUE(bg->IsChanging());
    EXPECT_TRUE(director->IsAnyLayerChanging());
    // Kept so that the end of the test can show that this very sprite moves into the current
    // place, instead of a new one being made.
    KLibSprite* incoming = bg->GetNextPicture();
    EXPECT_EQ(PictureOf(bg->GetPicture()), pictures->files["pic/bg1.png"].Get());
    EXPECT_EQ(PictureOf(incoming), pictures->files["pic/bg2.png"].Get());
    // Steps of 16 end at 688, so each frame here falls before the end and must still count as
    // changing. The frame at exactly 700 follows separately and has to finish the change.
    for (std::uint32_t ms = 16; ms < 700; ms += 16) {
        clock->now = 1000 + ms;
        root->RunFrame();
        ASSERT_TRUE(director->IsAnyLayerChanging()) << ms;
    }
    clock->now = 1700;
    root->RunFrame();
    EXPECT_FALSE(director->IsAnyLayerChanging());
    EXPECT_EQ(bg->GetPicture(), incoming);
    EXPECT_EQ(bg->GetNextPicture(), nullptr);
    EXPECT_EQ(bg->GetPicture()->GetOpacity(), 255);
}

// An empty node gives the defaults. A value that is missing or of the wrong type leaves the
// default for its field, without making the other fields fail.
TEST_F(DirectorFixture, PlaneInfoReadsOnlyValuesOfTheirKind) {
    ref_ptr<IKCDBNode> node = NewPage();
    PlaneInfo info;
    KLibScDirector::ReadPlaneInfo(node.Get(), &info);
    EXPECT_EQ(info, PlaneInfo{});
    // Only x is written, so y has to come out as 0.
    node->SetLongAt("pos", 7, 0);
    node->SetLong("alpha", 0x1FF);
    // The zoom is given as text, not as numbers, and is ignored: zoomX stays at 4096.
    node->SetString("zoom", "8192");
    KLibScDirector::ReadPlaneInfo(node.Get(), &info);
    EXPECT_EQ(info.x, 7);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.alpha, 0xFF);
    EXPECT_EQ(info.zoomX, 4096);
    // A null target is accepted and answered with 0.
    EXPECT_EQ(KLibScDirector::ReadPlaneInfo(node.Get(), nullptr), 0);
}

}  // namespace

namespace {

// Fills one numbered stand slot of a page with a complete entry, so that two pages made with the
// same arguments describe the same stand. Only x varies; y is written as 0.
void NameStand(IKCDBNode* page, std::int32_t slot, const char* name, std::int32_t x = 0) {
    const std::string path = "plane/stand/" + std::to_string(slot);
    page->SetString(path + "/name", name);
    page->SetString(path + "/cloth", "制服");
    page->SetLong(path + "/face", 1);
    page->SetLongAt(path + "/plane_info/pos", x, 0);
    page->SetLongAt(path + "/plane_info/pos", 0, 1);
}

using BuildStandPlanes = BuildPlanes;

// Three pages in a row: a stand, the same stand under an event picture, and the stand alone again.
// The stand's layer is kept through all of them, which the pointer taken on the first page relies
// on.
TEST_F(BuildStandPlanes, AnEventPictureHidesAndRetiresTheStandsAndItsEndSetsThemAgain) {
    ref_ptr<IKCDBNode> first = NewPage();
    Bg(1)(first.Get());
    NameStand(first.Get(), 0, "hana");
    KLibStandMng* stands = director->GetStandManager();
    stands->SetMode("scene");
    EXPECT_TRUE(director->BuildPlanes(first.Get(), nullptr, 0) & kPlaneStand);
    ASSERT_NE(stands->FindStand("hana"), nullptr);
    KLibScLayer* layer = stands->FindStand("hana")->layer.Get();
    EXPECT_TRUE(layer->IsVisible());
    // The stand in slot 0 can be reached as "st0" and also as "stage", while a slot without a
    // stand gives null.
    EXPECT_EQ(director->GetLayer("st0"), layer);
    EXPECT_EQ(director->GetLayer("stage"), layer);
    EXPECT_EQ(director->GetLayer("st1"), nullptr);

    ref_ptr<IKCDBNode> event = NewPage();
    Then(Bg(1), Cg(2))(event.Get());
    // The event page still names the stand, so hiding it comes from the event picture and not from
    // a missing entry.
    NameStand(event.Get(), 0, "hana");
    stands->ResetMode();
    director->BuildPlanes(event.Get(), first.Get(), 0);
    EXPECT_FALSE(layer->IsVisible());
    EXPECT_TRUE(stands->IsLeaving("hana"));

    // A later page without the event picture: the same stand is set again
    // and the manager places it at once.
    stands->ResetMode();
    ref_ptr<IKCDBNode> after = NewPage();
    Bg(1)(after.Get());
    NameStand(after.Get(), 0, "hana");
    EXPECT_TRUE(director->BuildPlanes(after.Get(), event.Get(), 0) & kPlaneStand);
    // The mode was reset just before and the test does not set it again, so the build itself must
    // have chosen it.
    EXPECT_EQ(stands->GetMode(), kStandModeScene);
    EXPECT_TRUE(layer->IsVisible());
}

// An equal entry in the same slot reports no stand change, while a new x of 250 alone is enough to
// set the bit and to reach the existing stand's placement.
TEST_F(BuildStandPlanes, ANewPlacementOfTheSameStandIsSetAgain) {
    ref_ptr<IKCDBNode> first = NewPage();
    NameStand(first.Get(), 3, "hana", 10);
    director->BuildPlanes(first.Get(), nullptr, 0);
    KLibStandMng* stands = director->GetStandManager();
    ASSERT_NE(stands->FindStand("hana"), nullptr);
    EXPECT_EQ(director->GetLayer("st3"), stands->FindStand("hana")->layer.Get());

    ref_ptr<IKCDBNode> same = NewPage();
    NameStand(same.Get(), 3, "hana", 10);
    EXPECT_EQ(director->BuildPlanes(same.Get(), first.Get(), 0) & kPlaneStand, 0u);

    ref_ptr<IKCDBNode> moved = NewPage();
    NameStand(moved.Get(), 3, "hana", 250);
    EXPECT_TRUE(director->BuildPlanes(moved.Get(), same.Get(), 0) & kPlaneStand);
    EXPECT_EQ(stands->FindStand("hana")->planeInfo.x, 250);
}

}  // namespace
