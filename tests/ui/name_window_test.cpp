/*
 * Drives the name plate of the message window from a stubbed layout picture and checks its
 * geometry, filtered name text and fades. The fixture publishes the picture manager, the font
 * maker and the player before a test builds a window, because the window takes its rectangles,
 * fonts and names from them. Fades are stepped in two ways: most tests pass the elapsed time
 * straight to OnState, while the frame clock test hangs the window under the root job and passes
 * absolute times to Frame. Opacity set on the window is a target; what is drawn is read from the
 * plate and name sprites. A message box left recorded at the end fails the test.
 */
#include "ui/name_window.h"

#include <gtest/gtest.h>

#include <string>

#include "data/cdb_node.h"
#include "image/bg_helpers.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/ui/glyph_font_maker.h"
#include "tests/ui/state_tree_player.h"
#include "tests/ui/ui_frame_fixture.h"
#include "ui/font_sets.h"
#include "ui/message_text_filter.h"
#include "scenario/scenario_player.h"

namespace name_window_test {

// The layout picture of the message window, as the picture manager loads it.
class LayoutBgMng final : public StubBgMng {
public:
    // The request is recorded before the outcome is decided, so failed loads show up in the list
    // too. On failure the out pointer is left untouched.
    HRESULT Load(const char* name, IKBg** out, std::int32_t flags) override {
        loads.push_back(std::string(name) + ":" + std::to_string(flags));
        if (!layout || std::string(name) != AVG_NameWindow::kLayoutPicture) return E_FAIL;
        layout.CopyTo(out);
        return S_OK;
    }

    // While this is null every load fails, which is how a test takes the layout picture away.
    ref_ptr<IKBg> layout;
    // One entry per request in the form name:flags, so a changed flag fails the comparison just as
    // a changed path does.
    std::vector<std::string> loads;
};

// A failed creation is reported with EXPECT because ASSERT needs a void function; the caller then
// gets whatever the pointer holds.
ref_ptr<IKBg> NewPicture(std::int32_t width, std::int32_t height) {
    ref_ptr<IKBg> picture;
    EXPECT_EQ(CreateBg(picture, width, height, true, false), S_OK);
    return picture;
}

// Attaches an info node only when the picture has none. Repeated calls therefore add to the same
// node, and the name and plate rectangles can be written one after the other.
IKCDBNode& PictureInfoNode(IKBg& picture) {
    if (!picture.GetInfoNode()) picture.SetInfo("info", nullptr);
    return *picture.GetInfoNode();
}

// Stores the four edges, not a width and height, under a path such as "LayerInfo/%name/0/rect". A
// second call for the same layer overwrites the values, which lets a test replace the fixture's
// rectangle.
void SetFirstLayerRect(IKBg& picture, const std::string& layer, const KLibRect& rect) {
    IKCDBDataLongArray* array = PictureInfoNode(picture).GetOrCreateLongArray(("LayerInfo/" + layer + "/0/rect").c_str());
    array->Set(rect.left, 0);
    array->Set(rect.top, 1);
    array->Set(rect.right, 2);
    array->Set(rect.bottom, 3);
}

// Rectangles are compared as strings so that a failing check prints all four edges.
std::string RectString(const KLibRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// 200 by 40; lying inside the plate rectangle, it starts 40 right of and 20 below the plate's
// corner.
constexpr KLibRect kNameRect{140, 30, 340, 70};
// 280 by 80, deliberately different from the name rectangle so that a mix-up of the two changes
// the expected numbers.
constexpr KLibRect kPlateRect{100, 10, 380, 90};

// The name plate with its layout picture, the glyph font maker and a player;
// frames run under the real root job when a test hangs the plate there.
class NameWindowTest : public UiFrameFixture {
protected:
    // Both layer rectangles are in place before NewWindow can run. A test that changes the layout
    // later has to build another window to see the change.
    NameWindowTest() {
        manager->layout = NewPicture(640, 200);
        SetFirstLayerRect(*manager->layout, "%name", kNameRect);
        SetFirstLayerRect(*manager->layout, "%namewin", kPlateRect);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, manager.Get());
        GlyphFontMaker::Publish(fonts.Get());
        SetScenarioPlayerForTests(player.Get());
    }
    // The body runs before the members are released, so the global registrations are withdrawn
    // while the objects behind them still exist.
    ~NameWindowTest() override {
        SetScenarioPlayerForTests(nullptr);
        GlyphFontMaker::Publish(nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
    }
    // A test that expects message boxes has to check and clear them itself before it returns.
    void TearDown() override { EXPECT_TRUE(platform::RecordedMessageBoxes().empty()); }

    ref_ptr<AVG_NameWindow> NewWindow() { return ref_ptr<AVG_NameWindow>::New(); }

    // The opacity drawn at this moment. GetPlateOpacity on the window gives the target instead,
    // and the two differ during a fade.
    std::uint8_t PlateOpacity(AVG_NameWindow& window) { return window.GetPlateSprite()->GetOpacity(); }
    std::uint8_t NameOpacity(AVG_NameWindow& window) { return window.GetNameText()->GetOpacity(); }

    ref_ptr<LayoutBgMng> manager = ref_ptr<LayoutBgMng>::New();
    ref_ptr<GlyphFontMaker> fonts = ref_ptr<GlyphFontMaker>::New();
    ref_ptr<StateTreePlayer> player = ref_ptr<StateTreePlayer>::New();
};

TEST_F(NameWindowTest, LaysItselfOutFromTheLayoutPicture) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    // Comparing the whole list also proves that building one window asks for the picture exactly
    // once.
    EXPECT_EQ(manager->loads, std::vector<std::string>{"pic/parts/frame/textframe.png:5"});
    EXPECT_EQ(RectString(window->GetNameRect()), RectString(kNameRect));
    EXPECT_EQ(RectString(window->GetPlateRect()), RectString(kPlateRect));
    // The plate starts at the name rectangle's size; the name text has it.
    EXPECT_EQ(window->GetPlateSprite()->GetSizePtr()->width, 200);
    // 70 - 30 gives 40, as 340 - 140 gives the width of 200; the plate rectangle would have given
    // 280 by 80.
    EXPECT_EQ(window->GetPlateSprite()->GetSizePtr()->height, 40);
    EXPECT_EQ(window->GetNameText()->GetSizePtr()->width, 200);
    EXPECT_EQ(window->GetNameText()->GetSizePtr()->height, 40);
    const KLibTextFontDesc* font = window->GetNameText()->GetFont();
    EXPECT_TRUE(font->fontSet == FontSet_Name);
    EXPECT_TRUE(font->rubyFontSet == FontSet_DefaultRuby);
    EXPECT_EQ(font->lineGap, 14);
    EXPECT_EQ(window->GetNameText()->GetRevealWait(), 0);
    EXPECT_EQ(window->GetNameText()->GetCurrentAttrib()->hasUnderLayer, 0);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(window->GetPlateOpacity(), 255);
}

TEST_F(NameWindowTest, MissingOrBrokenLayoutRectanglesStayEmpty) {
    // Without "%namewin" the plate rectangle is the name rectangle.
    PictureInfoNode(*manager->layout).RemoveNode("LayerInfo/%namewin");
    // Built after the layer was removed, since the fixture's layout had both rectangles.
    ref_ptr<AVG_NameWindow> window = NewWindow();
    EXPECT_EQ(RectString(window->GetPlateRect()), RectString(kNameRect));
    window->SetName("AB");
    // The name's position is its offset from the plate's corner. With both rectangles equal that
    // is 140 - 140 and 30 - 30.
    EXPECT_EQ(window->GetNameText()->GetPositionPtr()->x, 0.0f);
    EXPECT_EQ(window->GetNameText()->GetPositionPtr()->y, 0.0f);

    // An inverted rectangle gives no negative size.
    SetFirstLayerRect(*manager->layout, "%name", KLibRect{300, 80, 100, 20});
    // The plain differences would be 100 - 300 = -200 and 20 - 80 = -60; both sizes are expected
    // to be 0.
    window = NewWindow();
    EXPECT_EQ(window->GetPlateSprite()->GetSizePtr()->width, 0);
    EXPECT_EQ(window->GetNameText()->GetSizePtr()->height, 0);

    // No layout picture at all: everything at the origin, nothing breaks.
    manager->layout.Reset();
    window = NewWindow();
    EXPECT_EQ(RectString(window->GetNameRect()), RectString(KLibRect{}));
    EXPECT_EQ(RectString(window->GetPlateRect()), RectString(KLibRect{}));
    window->SetName("名前");
    window->Open();
    window->OnState(400);
    EXPECT_TRUE(window->IsOpen());
    // The text sprite reports the name it has no width for.
    for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes())
        EXPECT_EQ(call.text, "テキストスプライトの幅が設定されていません");
    // Without this the recorded boxes would fail the check in TearDown. The loop above accepts any
    // number of them, including none, but no other text.
    platform::ClearRecordedMessageBoxes();
}

TEST_F(NameWindowTest, TheBlurredSubFontFollowsTheSystemSetting) {
    // Set before the window is built, because the font is checked right after construction with no
    // step in between.
    player->GetSystemRoot()->SetLong("font/text/blur", 1);
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    const KLibTextAttrib* attrib = window->GetNameText()->GetCurrentAttrib();
    EXPECT_EQ(attrib->hasUnderLayer, 1);
    EXPECT_TRUE(attrib->underFont.fontSet == FontSet_TextBlur);
    EXPECT_TRUE(attrib->underFont.rubyFontSet == FontSet_RubyBlur);
    EXPECT_EQ(attrib->underFont.lineGap, 14);
}

TEST_F(NameWindowTest, TheNameIsFilteredAndSitsAtTheNameRectanglesRightEdge) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    // The mark turns into the single code 0x9880 and the placeholder into the built-in family
    // name, as the player has no names set. Each two-byte character arrives as one code, high byte
    // first.
    window->SetName("（驚）＜姓＞");
    std::vector<std::uint32_t> codes;
    for (const KLibTextChar& c : window->GetNameText()->GetChars()) codes.push_back(c.code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x9880, 0x8E52, 0x9363}));  // the mark, "山田"
    EXPECT_TRUE(fonts->WasAskedFor(FontSet_Name));
    // Fixed width: the text is the name rectangle's width, its right edge on
    // the rectangle's, in the plate's coordinates.
    const KLibVector3* position = window->GetNameText()->GetPositionPtr();
    // 140 - 100 = 40 across and, on the next line, 30 - 10 = 20 down.
    EXPECT_EQ(position->x, static_cast<float>(kNameRect.left - kPlateRect.left));
    EXPECT_EQ(position->y, static_cast<float>(kNameRect.top - kPlateRect.top));
    EXPECT_TRUE(window->IsNameFitting());

    // Clearing drops the characters but keeps the 200 wide sprite, so the next name is laid out in
    // the same box.
    window->ClearName();
    EXPECT_TRUE(window->GetNameText()->GetChars().empty());
    EXPECT_EQ(window->GetNameText()->GetSizePtr()->width, 200);
    // Five lines of 20 wide characters run past the 40 pixels of height.
    window->SetName(std::string(100 * 2, 'x').c_str());
    EXPECT_FALSE(window->IsNameFitting());
}

// The strip holds two cells of 300 by 80 side by side. Cell 1 starts at 1 * 300, hence the source
// from 300 to 600, while the clip rectangle is relative to the cell and starts at 0. Until a plate
// is set there is no clip rectangle.
TEST_F(NameWindowTest, ThePlateShowsItsCellClippedToItsSize) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    EXPECT_EQ(window->GetPlateSprite()->GetClipRect(), nullptr);
    ref_ptr<IKBg> strip = NewPicture(600, 80);
    IKCDBNode& info = PictureInfoNode(*strip);
    info.SetLong("PgxInfo/width", 300);
    info.SetLong("PgxInfo/height", 80);
    info.SetLong("PgxInfo/num", 2);
    EXPECT_EQ(window->SetPlate(strip.Get(), 1), S_OK);
    KLibRect source;
    ASSERT_EQ(window->GetPlateSprite()->GetSourceRect(&source), S_OK);
    EXPECT_EQ(RectString(source), RectString(KLibRect{300, 0, 600, 80}));
    ASSERT_NE(window->GetPlateSprite()->GetClipRect(), nullptr);
    EXPECT_EQ(RectString(*window->GetPlateSprite()->GetClipRect()), RectString(KLibRect{0, 0, 300, 80}));
}

// The window's own visibility and opacity stay as they were, so code that wants the plate's values
// must ask the plate or GetPlateOpacity.
TEST_F(NameWindowTest, VisibilityAndOpacityGoToThePlate) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    window->SetVisible(false);
    EXPECT_FALSE(window->GetPlateSprite()->IsVisible());
    EXPECT_TRUE(window->IsVisible());
    window->SetOpacity(90);
    EXPECT_EQ(window->GetPlateOpacity(), 90);
    EXPECT_EQ(window->GetOpacity(), 255);
}

// Plate and name opacity at an elapsed time of a state.
struct FadeStep {
    // Counted from the start of the state, not from the previous step.
    std::uint32_t elapsed;
    int plate;
    int name;
    // Still true at the exact end time; the state ends at the first step past it.
    bool busy;
};

TEST_F(NameWindowTest, OpeningAndClosingFadeLinearly) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    window->SetOpacity(200);
    window->SetName("名");
    window->Open();
    EXPECT_EQ(window->GetState(), "open");
    // The opening lasts 400. The plate runs to its target and the name to 255, both rounded down:
    // at 300 that is 200 * 300 / 400 = 150 and 255 * 300 / 400 = 191.25, so 191.
    const FadeStep opening[] = {{0, 0, 0, true}, {200, 100, 127, true}, {300, 150, 191, true},
                                {400, 200, 255, true}, {416, 200, 255, false}};
    for (const FadeStep& step : opening) {
        window->OnState(step.elapsed);
        EXPECT_EQ(PlateOpacity(*window), step.plate) << step.elapsed;
        EXPECT_EQ(NameOpacity(*window), step.name) << step.elapsed;
        EXPECT_EQ(window->IsBusy(), step.busy) << step.elapsed;
        EXPECT_TRUE(window->GetPlateSprite()->IsVisible());
        EXPECT_TRUE(window->GetNameText()->IsVisible());
    }
    EXPECT_TRUE(window->IsOpen());

    window->Close();
    EXPECT_EQ(window->GetState(), "close");
    // Closing takes only 100, so at 50 the plate is at 200 * 50 / 100 = 100 and the name at 127.
    const FadeStep closing[] = {{0, 200, 255, true}, {50, 100, 127, true}, {100, 0, 0, true}, {116, 0, 0, false}};
    for (const FadeStep& step : closing) {
        window->OnState(step.elapsed);
        EXPECT_EQ(PlateOpacity(*window), step.plate) << step.elapsed;
        EXPECT_EQ(NameOpacity(*window), step.name) << step.elapsed;
        EXPECT_EQ(window->IsBusy(), step.busy) << step.elapsed;
    }
    EXPECT_FALSE(window->IsOpen());
    // Both sprites are hidden once the fade is over, not merely drawn at opacity 0.
    EXPECT_FALSE(window->GetPlateSprite()->IsVisible());
    EXPECT_FALSE(window->GetNameText()->IsVisible());
}

// Closing a closed plate starts nothing, and a second Open leaves the running state in place: at
// 200 the plate is at 255 * 200 / 400 = 127. The elapsed time is passed in here, so whether the
// clock restarts is left to the frame clock test.
TEST_F(NameWindowTest, OpenAndCloseLeaveAPlateAlreadyThereAlone) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    window->Close();
    EXPECT_FALSE(window->IsBusy());
    window->Open();
    window->OnState(100);
    window->Open();
    EXPECT_EQ(window->GetState(), "open");
    window->OnState(200);
    EXPECT_EQ(PlateOpacity(*window), 127);
}

// The plate jumps from 75, which is 200 * 150 / 400, back to 200. The closing fade does not start
// from the opacity the opening had reached.
TEST_F(NameWindowTest, ClosingDuringTheOpeningStartsFromTheFullPlate) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    window->SetOpacity(200);
    window->Open();
    window->OnState(150);
    EXPECT_EQ(PlateOpacity(*window), 75);
    window->Close();
    EXPECT_EQ(window->GetState(), "close");
    window->OnState(0);
    EXPECT_EQ(PlateOpacity(*window), 200);
}

TEST_F(NameWindowTest, FinishingShowsTheEndOfTheFadeAtTheNextStep) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    window->SetOpacity(200);
    window->Open();
    window->OnState(100);
    window->FinishState(3);
    // The running fade would give 200 * 120 / 400 = 60 here; the finished one gives the full 200.
    window->OnState(120);
    EXPECT_EQ(PlateOpacity(*window), 200);
    EXPECT_EQ(NameOpacity(*window), 255);
    EXPECT_FALSE(window->IsBusy());

    window->Close();
    window->OnState(10);
    window->FinishState(3);
    // Unfinished, the closing fade would still show 200 * 80 / 100 = 160 at this time.
    window->OnState(20);
    EXPECT_FALSE(window->GetPlateSprite()->IsVisible());
    EXPECT_EQ(PlateOpacity(*window), 0);
    EXPECT_FALSE(window->IsBusy());
}

TEST_F(NameWindowTest, AnOpenPlateTakesANewOpacityWhileIdle) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    window->OnState(0);
    EXPECT_FALSE(window->GetPlateSprite()->IsVisible() && PlateOpacity(*window) == 90);
    window->Open();
    window->OnState(500);
    // Only the target changes; the drawn opacity stays at 255 until the next idle step takes it
    // over.
    window->SetOpacity(90);
    EXPECT_EQ(PlateOpacity(*window), 255);
    window->OnState(0);
    EXPECT_EQ(PlateOpacity(*window), 90);
    // A state the plate does not know ends at its first step.
    window->SetState("text_effect");
    window->OnState(0);
    EXPECT_FALSE(window->IsBusy());
}

// Frame takes absolute times, and a state counts from the first frame that steps it. The opening
// begins at 1000, so 1200 means 200 elapsed and an opacity of 100. The ends are probed at 1401 and
// 2101, one past the fade, because the exact end time still counts as busy.
TEST_F(NameWindowTest, FadesRunOnTheFrameClock) {
    const ref_ptr<AVG_NameWindow> window = NewWindow();
    root->AddChild(window.Get(), 0);
    window->SetOpacity(200);
    window->Open();
    Frame(1000);  // the first step sees 0
    EXPECT_EQ(PlateOpacity(*window), 0);
    Frame(1200);
    EXPECT_EQ(PlateOpacity(*window), 100);
    // Opening an open plate does not restart the fade.
    window->Open();
    Frame(1300);
    EXPECT_EQ(PlateOpacity(*window), 150);
    Frame(1401);
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(PlateOpacity(*window), 200);

    window->Open();
    Frame(1500);
    EXPECT_FALSE(window->IsBusy());
    window->Close();
    // The closing counts from this frame, not from the Close call after the frame at 1500, so the
    // plate is still full.
    Frame(2000);
    EXPECT_EQ(PlateOpacity(*window), 200);
    Frame(2050);
    EXPECT_EQ(PlateOpacity(*window), 100);
    Frame(2101);
    EXPECT_FALSE(window->IsBusy());
    EXPECT_FALSE(window->GetPlateSprite()->IsVisible());

    // Closing during the opening: the close fade starts at 0, from the full
    // plate opacity; no busy report.
    window->Open();
    Frame(3000);
    Frame(3150);
    EXPECT_EQ(PlateOpacity(*window), 75);
    window->Close();
    Frame(3160);
    EXPECT_EQ(PlateOpacity(*window), 200);
    EXPECT_EQ(BoxesWith("エフェクトの終了を待つ必要があります"), 0u);
}

// The filter through a real text sprite: the backlog's user value drops the
// ruby.
TEST_F(NameWindowTest, FilteredTextReachesATextSpriteWithRubyUnlessTheBacklogsValue) {
    // Values 0 and 2 keep the ruby and 3 drops it. The text gives two base characters plus one
    // ruby mark over the first: three characters with ruby, two without.
    for (const std::int32_t userValue : {0, 2, 3}) {
        const ref_ptr<KLibTextSprite> text = ref_ptr<KLibTextSprite>::New();
        text->SetUserValue(userValue);
        EXPECT_EQ(FilterMessageText(text.Get(), "≪漢≫あ", player.Get()), S_OK);
        std::size_t rubyCharacters = 0;
        for (const KLibTextChar& c : text->GetChars()) rubyCharacters += (c.flags & 0x10) ? 1 : 0;
        EXPECT_EQ(text->GetChars().size(), userValue < 3 ? 3u : 2u) << userValue;
        EXPECT_EQ(rubyCharacters, userValue < 3 ? 1u : 0u) << userValue;
    }
    const ref_ptr<KLibTextSprite> text = ref_ptr<KLibTextSprite>::New();
    // The trailing backslash has nothing to escape, so the filter fails, and the character still
    // pending before it does not reach the sprite either.
    EXPECT_EQ(FilterMessageText(text.Get(), "あ\\", player.Get()), E_FAIL);
    EXPECT_TRUE(text->GetChars().empty());
}

}  // namespace name_window_test
