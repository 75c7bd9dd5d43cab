// The choice window: the buttons a menu node's shown items become, where they
// rest, how "open" and "close" move and fade them at each effect factor, the
// locks while a state or a request handler runs, and the choice taken by a
// click, by Return and by a "$history$" default, under the real root job.
#include "ui/menu_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "device/input.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "scenario/sc_director.h"
#include "tests/scenario/null_director.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/glyph_font_maker.h"
#include "tests/ui/ui_frame_fixture.h"
#include "ui/font_sets.h"
#include "ui/menu_parts.h"
#include "ui/name_window.h"
#include "scenario/scenario_player.h"
#include "ui/text_window.h"
#include "ui/wait_cursor.h"

namespace menu_window_test {

// The choice picture's size, from which most expected numbers come: the widest pitch is 1.6 x 80 =
// 128, and a button of 200 centred on a 1920 wide screen rests at x 960 - 100 = 860.
constexpr std::int32_t kButtonWidth = 200;
constexpr std::int32_t kButtonHeight = 80;
// Left, top, right, bottom inside the button: the text starts at (50, 20) and has 150 - 50 = 100
// pixels before the button must widen.
constexpr KLibRect kTextRect{50, 20, 150, 60};

// The choice button: "off" and an additive "off focus", the text region and
// a stretchable middle.
ref_ptr<IKBg> ChoicePicture() {
    ref_ptr<IKBg> picture = MakeStateStrip(kButtonWidth, kButtonHeight, {{"off"}, {"off focus", "add"}});
    AddLayer(*picture, "%text", 0, kTextRect);
    // The stretchable middle leaves a border of 20 pixels at the left and right and 10 at the top
    // and bottom.
    AddLayer(*picture, "%zoom", 0, KLibRect{20, 10, 180, 70}, "true");
    return picture;
}

// Stands in for the picture manager and answers by name. Each button gets a reference to the same
// picture object, so loading one for three items still means three entries in the record but one
// picture.
class ChoiceBgMng final : public StubBgMng {
public:
    HRESULT Load(const char* name, IKBg** out, std::int32_t flags) override {
        // Recorded before the name is looked at, so refused loads show up too. An entry reads
        // "name:flags".
        loads.push_back(std::string(name) + ":" + std::to_string(flags));
        if (layout && std::string(name) == AVG_TextWindow::kLayoutPicture) {
            layout.CopyTo(out);
            return S_OK;
        }
        // Any other name fails, and so does the layout picture while no layout is set. Resetting
        // the picture would make the button load fail as well.
        if (!picture || std::string(name) != AVG_MenuWindow::kButtonPicture) return E_FAIL;
        picture.CopyTo(out);
        return S_OK;
    }

    ref_ptr<IKBg> picture = ChoicePicture();
    // The message window's layout, when a test gives one.
    ref_ptr<IKBg> layout;
    std::vector<std::string> loads;
};

// A director that only has a message window.
class WindowDirector final : public NullDirector {
public:
    // Returns null while no window is set, which is how a test gets a director without a message
    // window.
    KLibScTextWindow* GetTextWindow() override { return window.Get(); }

    ref_ptr<AVG_TextWindow> window;
};

// One item of a test menu. The defaults describe a plain, shown, unread choice, so {10} is enough.
// A show of 0 hides the item, 1 shows it and 2 shows it disabled; a jumpflag of 1 selects the
// second menu font.
struct MenuItemRow {
    std::int32_t id;
    std::int32_t show = 1;
    const char* text = "選択";
    std::int32_t jumpflag = 0;
    std::int32_t isDefault = 0;
};

// A menu node as the scenario's menu commands build it.
ref_ptr<IKCDBNode> NewMenu(const std::vector<MenuItemRow>& items, const char* param = nullptr,
                           std::int32_t debug = 0) {
    // Builds the node by path. The optional keys (param, debug, default) are left out when unset,
    // so those tests also cover a node that lacks them.
    ref_ptr<IKCDBNode> menu = ref_ptr<KLibCDBNode>::New();
    menu->SetString("menu_info/title", "title");
    if (param) menu->SetString("menu_info/param", param);
    if (debug) menu->SetLong("menu_info/debug", debug);
    std::int32_t index = 0;
    for (const MenuItemRow& item : items) {
        const std::string path = "menu_item/" + std::to_string(item.id) + "/";
        menu->SetLong(path + "show", item.show);
        menu->SetString(path + "text", item.text);
        menu->SetLong(path + "jumpflag", item.jumpflag);
        if (item.isDefault) menu->SetLong(path + "default", item.isDefault);
        // Stores the item's id at the next place of the order list. The rows' order therefore
        // decides the order on screen, whatever the ids: rows 30, 20, 10 stack in just that order.
        menu->SetLongAt("menu_info/order", item.id, index++);
    }
    return menu;
}

// A button's position and opacity in whole numbers, so that a table row can state them exactly.
struct Placed {
    std::int32_t x;
    std::int32_t y;
    std::int32_t opacity;
};

// Cuts the fractions off toward zero, and the expected tables are written to match: 860 x 0.5578 =
// 479.7 is listed as 479, not 480.
Placed PlacedOf(const AVG_MenuWindow::MenuItem& item) {
    const float* position = &item.button->GetPositionPtr()->x;
    return {static_cast<std::int32_t>(position[0]), static_cast<std::int32_t>(position[1]),
            item.button->GetOpacity()};
}

// Puts fake pictures, fonts, a fake player and a 1920 x 1080 screen in the places where the window
// looks for them, and takes them out again after each test.
class MenuWindowTest : public UiFrameFixture {
protected:
    // The members below are already constructed when this body runs, so their pointers can be
    // published here. This must happen before a menu is set, since SetMenu loads pictures and lays
    // the items out on the screen size.
    MenuWindowTest() {
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, manager.Get());
        GlyphFontMaker::Publish(fonts.Get());
        SetScenarioPlayerForTests(player.Get());
        SetLogicalScreenSizeForTesting(KLibSize{1920, 1080});
    }
    // Runs before the members are destroyed, so no global place is left pointing at a dead fake
    // when the next test starts.
    ~MenuWindowTest() override {
        SetLogicalScreenSizeForTesting(KLibSize{0, 0});
        SetScenarioPlayerForTests(nullptr);
        GlyphFontMaker::Publish(nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
    }

    ref_ptr<AVG_MenuWindow> WindowWith(const ref_ptr<IKCDBNode>& menu) {
        auto window = ref_ptr<AVG_MenuWindow>::New(nullptr);
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(window->SetMenu(menu.Get()), S_OK);
        return window;
    }
    // Three plain choices 10, 20 and 30.
    ref_ptr<AVG_MenuWindow> ThreeChoices(const char* screenEffect = nullptr) {
        // Written before the window is built, so the setting is there whenever the window reads
        // it. Without an argument the key stays untouched, and the tests that do so expect the
        // normal timing.
        if (screenEffect) player->config->SetString("view/screen_effect", screenEffect);
        return WindowWith(NewMenu({{10}, {20}, {30}}));
    }

    ref_ptr<ChoiceBgMng> manager = ref_ptr<ChoiceBgMng>::New();
    ref_ptr<GlyphFontMaker> fonts = ref_ptr<GlyphFontMaker>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};

// The expected pitches follow from nine tenths of the height above the message window, less one
// button, divided by the count and capped at 1.6 buttons. For 1080, 300, 80 and 5: 780 x 0.9 =
// 702, less 80 is 622, and 622 / 5 = 124, which is below the cap of 128.
TEST(MenuWindowPitch, FreeHeightSharedUpToOnePointSixButtons) {
    struct Case {
        std::int32_t screen, message, button, count, pitch;
    };
    const Case cases[] = {
        {1080, 300, 80, 3, 128},  // min(622 / 3, 128)
        {1080, 300, 80, 5, 124},  // 622 / 5
        {1080, 0, 80, 1, 128},
        {1080, 0, 5, 1, 8},       // 1.6 x 5 truncated
        {1080, 1000, 80, 2, -4},  // no room: (72 - 80) / 2 toward zero
        {480, 0, 80, 2, 128},
        {1080, 300, 0, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVG_MenuWindow::ItemPitch(c.screen, c.message, c.button, c.count), c.pitch)
            << c.screen << " " << c.message << " " << c.button << " " << c.count;
}

// The factor scales the animation times: open takes 600 ms at 1.0 and 120 ms at 0.2.
TEST(MenuWindowFactor, ScreenEffectComparedWhole) {
    struct Case {
        const char* value;
        double factor;
    };
    // Case counts and a common beginning is not enough: "None" and "highest" fall back to 1.0, as
    // do an empty and a null value.
    const Case cases[] = {{"none", 0.0}, {"high", 0.2}, {"normal", 1.0}, {"None", 1.0},
                          {"highest", 1.0}, {"", 1.0}, {nullptr, 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(AVG_MenuWindow::EffectFactorOf(c.value), c.factor) << (c.value ? c.value : "(null)");
}

TEST_F(MenuWindowTest, ShownItemsStackInTheMiddleInOrder) {
    // Item 40 is hidden and does not count; 20 is shown disabled.
    auto window = WindowWith(NewMenu({{30}, {40, 0}, {20, 2}, {10, 1, "既読", 1}}));
    // One load for each shown item, so the hidden item 40 costs none.
    EXPECT_EQ(manager->loads, (std::vector<std::string>{"pic/parts/frame/menuwin.png:5",
                                                        "pic/parts/frame/menuwin.png:5",
                                                        "pic/parts/frame/menuwin.png:5"}));
    const auto& items = window->GetItems();
    ASSERT_EQ(items.size(), 3u);
    const std::int32_t ids[] = {30, 20, 10};
    // The stack is as high as count x pitch, 3 x 128 = 384, and is centred on the screen: (1080 -
    // 384) / 2 = 348, then 128 more for each item.
    const std::int32_t ys[] = {348, 476, 604};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].id, ids[i]);
        EXPECT_EQ(items[i].x, 960 - kButtonWidth / 2);
        EXPECT_EQ(items[i].y, ys[i]);
        EXPECT_FALSE(items[i].isDefault);
        EXPECT_EQ(items[i].button->GetParent(), window.Get());
        // The buttons stay hidden after SetMenu; it is the "open" state that shows them.
        EXPECT_FALSE(items[i].button->IsVisible());
        // All four directions hold -1, yet the arrow keys still move the focus between choices, as
        // the input tests below check.
        const KLibJob::NavigationRecord* navigation = items[i].button->GetNavigation();
        ASSERT_NE(navigation, nullptr);
        EXPECT_EQ(navigation->left, -1);
        EXPECT_EQ(navigation->right, -1);
        EXPECT_EQ(navigation->up, -1);
        EXPECT_EQ(navigation->down, -1);
        // A show of 2 keeps the item's place in the stack but leaves its button disabled.
        EXPECT_EQ(items[i].button->IsEnable(), ids[i] != 20);
    }
    // Index 2 is item 10, the one with jumpflag 1, so it is drawn with FontSet_Menu2 while the
    // others keep FontSet_Menu.
    auto* visited = static_cast<AVGMenuParts*>(items[2].button.Get());
    EXPECT_TRUE(visited->GetTextSprite()->GetFont()->fontSet == FontSet_Menu2);
    EXPECT_TRUE(static_cast<AVGMenuParts*>(items[0].button.Get())->GetTextSprite()->GetFont()->fontSet ==
                FontSet_Menu);
    EXPECT_FALSE(window->IsDebugLayout());
    EXPECT_FALSE(window->IsChosen());
}

// A message window narrows the pitch but does not shift the centre. At 700 high the pitch is 87,
// the stack 3 x 87 = 261, and its top (1080 - 261) / 2 = 409, still measured on the full screen.
// At 300 the cap of 128 applies, so nothing changes against having no window.
TEST_F(MenuWindowTest, TheMessageWindowsHeightIsKeptFree) {
    struct Case {
        std::int32_t messageHeight;  // -1: the director has no message window
        std::int32_t y0, y1, y2;
    };
    const Case cases[] = {
        {-1, 348, 476, 604},
        {300, 348, 476, 604},  // min(622 / 3, 128) = 128
        {700, 409, 496, 583},  // (342 - 80) / 3 = 87
    };
    auto director = ref_ptr<WindowDirector>::New();
    player->director = director.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messageHeight);
        // Drops the window of the previous case, so that the -1 case really runs without one
        // whatever its place in the table.
        director->window.Reset();
        if (c.messageHeight >= 0) {
            // The layout has to be in the manager before the message window is created, because
            // the window takes its size from it during construction.
            manager->layout = NewPicture(1920, 1080, true);
            AddLayer(*manager->layout, "%textwin", 0, KLibRect{0, 1080 - c.messageHeight, 1920, 1080});
            director->window = ref_ptr<AVG_TextWindow>::New(nullptr);
            // Guards the case's premise: with another height the expected y values would mean
            // nothing.
            ASSERT_EQ(director->window->GetSizePtr()->height, c.messageHeight);
        }
        auto window = ThreeChoices();
        EXPECT_EQ(window->GetItems()[0].y, c.y0);
        EXPECT_EQ(window->GetItems()[1].y, c.y1);
        EXPECT_EQ(window->GetItems()[2].y, c.y2);
    }
    director->window.Reset();
    // The director is local to this test while the player belongs to the fixture, so the player
    // must let go of it before the test returns.
    player->director = nullptr;
}

TEST_F(MenuWindowTest, ANewMenuReplacesTheButtons) {
    auto window = ThreeChoices();
    // Holds its own reference, so that the button can still be asked for its parent after the
    // window has dropped it.
    const ref_ptr<KLibUIButton> old = window->GetItems()[0].button;
    ASSERT_EQ(window->SetMenu(NewMenu({{5}}).Get()), S_OK);
    ASSERT_EQ(window->GetItems().size(), 1u);
    // Replacing the menu must also take the old buttons out of the tree, or they would go on as
    // children beside the new ones.
    EXPECT_EQ(old->GetParent(), nullptr);
    // Centring uses the pitch even for a single item, so y is 476 and not (1080 - 80) / 2 = 500.
    EXPECT_EQ(window->GetItems()[0].y, (1080 - 128) / 2);
    // A node without an order shows nothing.
    ASSERT_EQ(window->SetMenu(ref_ptr<KLibCDBNode>::New().Get()), S_OK);
    EXPECT_TRUE(window->GetItems().empty());
    // A null node is refused, unlike the empty node above, which is accepted and clears the list.
    EXPECT_EQ(window->SetMenu(nullptr), E_INVALIDARG);
}

// The button grows by just the part of the text that exceeds the region: 15 glyphs x 10 = 150
// gives 50 more, and 26 letters x 5 = 130 gives 30 more. Text of exactly 100 leaves the button as
// it is.
TEST_F(MenuWindowTest, TextOnTheButtonAndLongTextsWiden) {
    struct Case {
        const char* text;
        std::int32_t width;
    };
    // Glyphs are 10 pixels wide (5 for single-byte codes); "%text" is 100.
    const Case cases[] = {
        {"短い", kButtonWidth},
        {"一二三四五六七八九十", kButtonWidth},  // exactly the region
        {"一二三四五六七八九十一二三四五", kButtonWidth + 50},
        {"abcdefghijklmnopqrstuvwxyz", kButtonWidth + 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto window = WindowWith(NewMenu({{1, 1, c.text}}, nullptr, 0));
        const AVG_MenuWindow::MenuItem& item = window->GetItems()[0];
        auto* parts = static_cast<AVGMenuParts*>(item.button.Get());
        EXPECT_EQ(parts->GetSizePtr()->width, c.width);
        EXPECT_EQ(parts->GetSizePtr()->height, kButtonHeight);
        EXPECT_EQ(parts->IsResized(), c.width != kButtonWidth);
        // The widened button stays centred: at 250 wide it rests at x 960 - 125 = 835.
        EXPECT_EQ(item.x, 960 - c.width / 2);  // centred by the widened width
        KLibTextSprite* text = parts->GetTextSprite();
        EXPECT_EQ(text->GetParent(), parts);
        // Widening leaves the text's own start at the corner of the "%text" region.
        EXPECT_EQ(text->GetPositionPtr()->x, 50.0f);
        EXPECT_EQ(text->GetPositionPtr()->y, 20.0f);
        // A negative first char marks double-byte text, where 20 bytes make 10 glyphs. This counts
        // on a signed char and on string literals compiled with two bytes for each Japanese
        // character.
        EXPECT_EQ(text->GetChars().size(), std::string(c.text).size() / (c.text[0] < 0 ? 2 : 1));
    }
}

// The debug layout changes the resting x from the centred 860 to -30.
TEST_F(MenuWindowTest, DebugLayoutStandsAtTheLeft) {
    auto window = WindowWith(NewMenu({{1}, {2}}, nullptr, 1));
    EXPECT_TRUE(window->IsDebugLayout());
    for (const auto& item : window->GetItems()) EXPECT_EQ(item.x, -30);
    // Only the value 1 is the debug layout.
    window = WindowWith(NewMenu({{1}, {2}}, nullptr, 2));
    EXPECT_EQ(window->GetItems()[0].x, 860);
}

// Each item's local time is t less index x 66, held between 0 and d. At t 200 the second item is
// at 134, so e = 1 - 266^2 / 400^2 = 0.5578, which gives x 479 and opacity 142. At t 0 the later
// items are held at 0 instead of starting left of the screen.
TEST_F(MenuWindowTest, OpenSlidesEachItemInTurn) {
    struct Case {
        const char* effect;
        std::uint32_t t;
        Placed first, second, third;
        bool busyAfter;
    };
    // Normal: T 600, d 400, the items 200 / 3 = 66 ms apart;
    // e = 1 - (local - d)^2 / d^2, x = 860 e, opacity 255 e.
    const Case cases[] = {
        {"normal", 0, {0, 348, 0}, {0, 476, 0}, {0, 604, 0}, true},
        {"normal", 200, {645, 348, 191}, {479, 476, 142}, {267, 604, 79}, true},
        {"normal", 400, {860, 348, 255}, {836, 476, 248}, {766, 604, 227}, true},
        {"normal", 600, {860, 348, 255}, {860, 476, 255}, {860, 604, 255}, true},
        {"normal", 601, {860, 348, 255}, {860, 476, 255}, {860, 604, 255}, false},
        // High: T 120, d 80, 13 ms apart.
        {"high", 40, {645, 348, 191}, {482, 476, 143}, {274, 604, 81}, true},
        {"high", 120, {860, 348, 255}, {860, 476, 255}, {860, 604, 255}, true},
        {"high", 121, {860, 348, 255}, {860, 476, 255}, {860, 604, 255}, false},
        // None: over as soon as time has passed.
        {"none", 0, {860, 348, 255}, {860, 476, 255}, {860, 604, 255}, true},
        {"none", 1, {860, 348, 255}, {860, 476, 255}, {860, 604, 255}, false},
    };
    // A new window for each row, since a state's end would otherwise carry over into the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + std::to_string(c.t));
        auto window = ThreeChoices(c.effect);
        window->SetState("open");
        // One call at time t is enough: the place depends on t alone and not on the steps before
        // it. That includes 601, where the ending step itself puts the items at rest.
        window->OnState(c.t);
        const Placed expected[] = {c.first, c.second, c.third};
        for (std::size_t i = 0; i < 3; ++i) {
            const AVG_MenuWindow::MenuItem& item = window->GetItems()[i];
            const Placed placed = PlacedOf(item);
            EXPECT_EQ(placed.x, expected[i].x) << i;
            EXPECT_EQ(placed.y, expected[i].y) << i;
            EXPECT_EQ(placed.opacity, expected[i].opacity) << i;
            EXPECT_TRUE(item.button->IsVisible());
            // This holds in the ending step too; the lock comes off in the idle step that follows.
            EXPECT_TRUE(item.button->IsInputLocked()) << "locked while a state runs";
        }
        // A state ends when t has passed T, not when it reaches it: busy at 600, over at 601.
        EXPECT_EQ(window->IsBusy(), c.busyAfter);
    }
}

TEST_F(MenuWindowTest, FinishEndsOpenAtRest) {
    auto window = ThreeChoices();
    window->SetState("open");
    window->OnState(100);
    // Does not move the buttons itself as far as this test goes; the next OnState ends the state.
    // As 120 is far below 600, both the end and the resting places can only come from the finish
    // request.
    window->FinishState(0);
    window->OnState(120);
    EXPECT_FALSE(window->IsBusy());
    for (const auto& item : window->GetItems()) {
        EXPECT_EQ(PlacedOf(item).x, 860);
        EXPECT_EQ(PlacedOf(item).opacity, 255);
    }
}

// The chosen item keeps its slot in the delays, so the third item still waits 2 x 133 = 266 ms. At
// t 600 its local time is 334 and e = 1 - 466^2 / 800^2 = 0.6607, giving x 860 + 220 x 0.6607 =
// 1005. The opacity has no such delay: both others stand at 255 / 4 = 63.
TEST_F(MenuWindowTest, CloseMovesTheOthersAwayAndKeepsTheChoice) {
    struct Case {
        std::uint32_t t;
        Placed first, chosen, third;
        bool busyAfter;
    };
    // T 1200, d 800, 400 / 3 = 133 ms apart; the others move from 860 to
    // 1080 (the screen's height) and fade by the whole time:
    // opacity 255 (t - 1200)^2 / 1200^2.
    const Case cases[] = {
        {0, {860, 348, 255}, {860, 476, 255}, {860, 604, 255}, true},
        {600, {1066, 348, 63}, {860, 476, 255}, {1005, 604, 63}, true},
        {1000, {1080, 348, 7}, {860, 476, 255}, {1078, 604, 7}, true},
        {1200, {1080, 348, 0}, {860, 476, 255}, {1080, 604, 0}, true},
        {1201, {1080, 348, 0}, {860, 476, 255}, {1080, 604, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        auto window = ThreeChoices();
        // Writes the result straight into the node in place of a click; "close" reads it there to
        // tell which item stays.
        window->GetMenu()->SetLong("result/id", 20);
        window->SetState("open");
        // Ends "open" first, so that the buttons are visible and at rest when "close" starts.
        window->OnState(601);
        window->SetState("close");
        // The step that ends the state leaves the buttons as they were.
        if (c.t > 1200) window->OnState(1200);
        window->OnState(c.t);
        const Placed expected[] = {c.first, c.chosen, c.third};
        for (std::size_t i = 0; i < 3; ++i) {
            const Placed placed = PlacedOf(window->GetItems()[i]);
            EXPECT_EQ(placed.x, expected[i].x) << i;
            EXPECT_EQ(placed.y, expected[i].y) << i;
            EXPECT_EQ(placed.opacity, expected[i].opacity) << i;
        }
        EXPECT_EQ(window->IsBusy(), c.busyAfter);
    }
}

// The id is stored as a string here, which does not count as a choice, so item 20 moves away like
// the others.
TEST_F(MenuWindowTest, CloseWithoutAnIntegerResultMovesEveryItem) {
    auto window = ThreeChoices("high");
    window->GetMenu()->SetString("result/id", "20");
    window->SetState("close");
    window->OnState(160);  // T 240, d 160: the first item has arrived
    EXPECT_EQ(PlacedOf(window->GetItems()[0]).x, 1080);
    // With items 80 / 3 = 26 ms apart, the second is at local time 134 of 160: on its way, but not
    // there yet.
    EXPECT_LT(PlacedOf(window->GetItems()[1]).x, 1080);
    EXPECT_GT(PlacedOf(window->GetItems()[1]).x, 860);
    window->OnState(241);
    EXPECT_FALSE(window->IsBusy());
}

// Here the items move vertically and all at once, without delays between them. In "close" at t
// 100, e is 0.75: the other item is at 412 - 512 x 0.75 = 28 and both have opacity 255 x 0.25 =
// 63. Unlike in the normal layout, the chosen item fades as well, though it keeps its place.
TEST_F(MenuWindowTest, DebugLayoutOpensDownwardsAndClosesUpwards) {
    struct Case {
        const char* state;
        std::uint32_t t;
        std::int32_t otherY, chosenY, opacity;
        bool busyAfter;
    };
    // Item 1 rests at y 476 - 64 = 412, item 2 at 540 (pitch 128).
    const Case cases[] = {
        // open: y = rest x (1 - (t - 100)^2 / 10000), opacity quadratic ease-out.
        {"open", 0, 0, 0, 0, true},
        {"open", 50, 309, 405, 191, true},
        {"open", 100, 412, 540, 255, true},
        {"open", 101, 412, 540, 255, false},
        // close, item 2 chosen: e = 1 - (t - 200)^2 / 40000; the other
        // rises to -100, every item fades by e.
        {"close", 0, 412, 540, 255, true},
        {"close", 100, 28, 540, 63, true},
        {"close", 200, -100, 540, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.t));
        auto window = WindowWith(NewMenu({{1}, {2}}, nullptr, 1));
        // Set for the "open" rows too, where it must make no difference: both items open in the
        // same way.
        window->GetMenu()->SetLong("result/id", 2);
        window->SetState(c.state);
        window->OnState(c.t);
        const Placed other = PlacedOf(window->GetItems()[0]);
        const Placed chosen = PlacedOf(window->GetItems()[1]);
        EXPECT_EQ(other.x, -30);
        EXPECT_EQ(chosen.x, -30);
        EXPECT_EQ(other.y, c.otherY);
        EXPECT_EQ(chosen.y, c.chosenY);
        EXPECT_EQ(other.opacity, c.opacity);
        EXPECT_EQ(chosen.opacity, c.opacity);
        EXPECT_EQ(window->IsBusy(), c.busyAfter);
    }
}

// A state without an animation here is over in its very first step, even at time 0, where "open"
// with no effect is still busy. Its buttons remain locked in that step.
TEST_F(MenuWindowTest, OtherStatesEndAtOnce) {
    auto window = ThreeChoices();
    window->SetState("text_effect");
    window->OnState(0);
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(window->GetItems()[0].button->IsInputLocked());
}

TEST_F(MenuWindowTest, IdleTakesTheFirstButtonThatIsOnAndLocksUnderARequest) {
    auto window = ThreeChoices();
    window->SetState("open");
    window->OnState(601);
    window->OnState(0);  // idle
    for (const auto& item : window->GetItems()) EXPECT_FALSE(item.button->IsInputLocked());
    EXPECT_FALSE(window->IsChosen());
    // No result exists before a choice is taken, so the node can tell "nothing chosen" from any
    // id.
    EXPECT_EQ(window->GetMenu()->GetData("result/id"), nullptr);

    // The last button is switched on first, to show that the item order decides and not the order
    // of switching: item 20 comes before item 30.
    window->GetItems()[2].button->SetOn(true);
    window->GetItems()[1].button->SetOn(true);
    window->OnState(0);
    EXPECT_TRUE(window->IsChosen());
    EXPECT_EQ(window->GetMenu()->GetLong("result/id"), 20);

    // The lock follows the request in each idle step, coming on with it and going off after it,
    // even when a choice has already been taken.
    player->requestRunning = true;
    window->OnState(0);
    for (const auto& item : window->GetItems()) EXPECT_TRUE(item.button->IsInputLocked());
    player->requestRunning = false;
    window->OnState(0);
    for (const auto& item : window->GetItems()) EXPECT_FALSE(item.button->IsInputLocked());

    // A new menu starts unchosen.
    window->SetMenu(NewMenu({{1}}).Get());
    EXPECT_FALSE(window->IsChosen());
}

// Both the param and the default mark are needed, and the param must match whole: "$history" takes
// nothing.
TEST_F(MenuWindowTest, HistoryParamTakesTheDefaultInTheFirstIdleFrame) {
    struct Case {
        const char* param;
        bool chosen;
    };
    for (const Case& c : {Case{"$history$", true}, Case{"$history", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.param ? c.param : "(none)");
        // Items 2 and 3 are both marked as default, so that the test can tell which of them wins.
        auto window = WindowWith(NewMenu({{1}, {2, 1, "既定", 0, 1}, {3, 1, "後", 0, 1}}, c.param));
        // The mark is read in SetMenu whatever the param says; the param decides whether it is
        // taken without input.
        EXPECT_FALSE(window->GetItems()[0].isDefault);
        EXPECT_TRUE(window->GetItems()[1].isDefault);
        EXPECT_FALSE(window->IsChosen());
        window->SetState("open");
        window->OnState(0);
        EXPECT_FALSE(window->IsChosen()) << "not while open runs";
        window->OnState(601);
        window->OnState(0);
        EXPECT_EQ(window->IsChosen(), c.chosen);
        if (c.chosen) {
            EXPECT_EQ(window->GetMenu()->GetLong("result/id"), 2);  // the first default
        }
    }
}

// Under the real root job on a 640 x 480 screen: two choices 200 x 80 rest
// at x 220, y 112 and 240.
class MenuWindowInputTest : public MenuWindowTest {
protected:
    // Runs after the base constructor and so replaces its 1920 x 1080. The pitch is min((432 - 80)
    // / 2, 128) = 128, which puts the stack's top at (480 - 256) / 2 = 112. Without an effect
    // "open" ends within a few frames.
    MenuWindowInputTest() {
        SetLogicalScreenSizeForTesting(KLibSize{640, 480});
        player->config->SetString("view/screen_effect", "none");
    }

    // Adds the window to the root and runs a frame before "open" starts, so that the job tree
    // drives the state and no test calls OnState by hand.
    ref_ptr<AVG_MenuWindow> OpenTwoChoices() {
        auto window = WindowWith(NewMenu({{7}, {8}}));
        root->AddChild(window.Get(), 0);
        Frame();
        window->SetState("open");
        // Bounded, so a state that does not end fails the check below instead of hanging the test.
        for (int i = 0; i < 5 && window->IsBusy(); ++i) Frame();
        EXPECT_FALSE(window->IsBusy());
        return window;
    }
    // Each step gets its own frame: the pointer arrives over the button first, then the two button
    // states follow one after the other. Merged into one frame, the later value would overwrite
    // the earlier before it is read.
    void Click(std::int32_t x, std::int32_t y) {
        MovePointer(x, y);
        Frame();
        mouse->leftBits = 0x1;
        Frame();
        mouse->leftBits = 0x2;
        Frame();
    }
    // Moving the focus takes one call with 0x111. Taking a choice with Return takes two, 0x111 and
    // then 0x002.
    void Key(std::uint32_t action, std::uint32_t bits) {
        keyboard->actions[action] = bits;
        Frame();
    }
};

TEST_F(MenuWindowInputTest, AClickOnAChoiceWritesItsNumber) {
    auto window = OpenTwoChoices();
    EXPECT_EQ(window->GetItems()[1].y, 240);
    // Inside the second choice, which covers x 220 to 420 and y 240 to 320.
    Click(300, 280);
    // One more frame, so that an idle step runs after the button has gone on and can write the
    // result.
    Frame();
    EXPECT_TRUE(window->IsChosen());
    EXPECT_EQ(window->GetMenu()->GetLong("result/id"), 8);
    EXPECT_FALSE(window->GetItems()[0].button->IsOn());
}

TEST_F(MenuWindowInputTest, ArrowsMoveTheFocusAndReturnTakesIt) {
    auto window = OpenTwoChoices();
    const auto& items = window->GetItems();
    Key(kActionDown, 0x111);  // no focus yet: a first choice takes it
    ASSERT_TRUE(items[0].button->HasFocus() || items[1].button->HasFocus());
    // Which choice gets the first focus is left open; this brings both outcomes to the first item
    // before the real checks start.
    if (items[1].button->HasFocus()) Key(kActionUp, 0x111);
    EXPECT_TRUE(items[0].button->HasFocus());
    Key(kActionDown, 0x111);
    EXPECT_TRUE(items[1].button->HasFocus());
    Key(kActionUp, 0x111);
    EXPECT_TRUE(items[0].button->HasFocus());
    Key(kActionEnter, 0x111);
    Key(kActionEnter, 0x002);
    Frame();
    EXPECT_TRUE(window->IsChosen());
    EXPECT_EQ(window->GetMenu()->GetLong("result/id"), 7);
}

// The default choice cannot hold the focus while the window joins the tree
// (its buttons are hidden and locked), so it takes it once the window has
// opened; Return alone then picks it.
TEST_F(MenuWindowInputTest, TheDefaultChoiceTakesTheFocusOnceOpenSoReturnPicksIt) {
    // No "$history$" param here, so the default mark gives the item the focus but does not take it
    // by itself.
    auto window = WindowWith(NewMenu({{7}, {8, 1, "既定", 0, 1}, {9}}));
    root->AddChild(window.Get(), 0);
    Frame();
    window->SetState("open");
    for (int i = 0; i < 5 && window->IsBusy(); ++i) Frame();
    ASSERT_FALSE(window->IsBusy());
    // Frames after "open" has ended, in which the idle step unlocks the buttons and the default
    // can receive the focus.
    Frame();
    Frame();
    const auto& items = window->GetItems();
    EXPECT_TRUE(items[1].button->HasFocus());
    Key(kActionEnter, 0x111);
    Key(kActionEnter, 0x002);
    Frame();
    EXPECT_TRUE(window->IsChosen());
    EXPECT_EQ(window->GetMenu()->GetLong("result/id"), 8);
}

TEST_F(MenuWindowInputTest, NothingIsTakenWhileOpenRunsOrARequestRuns) {
    // Replaces the fixture's "none" before the window is built, so that "open" lasts long enough
    // to be clicked into.
    player->config->SetString("view/screen_effect", "normal");
    auto window = WindowWith(NewMenu({{7}, {8}}));
    root->AddChild(window.Get(), 0);
    Frame();
    window->SetState("open");
    Frame();
    Frame();
    Click(300, 280);  // the choices still move in
    // Set while "open" still runs, so there is no idle frame in between that would unlock the
    // buttons.
    player->requestRunning = true;
    for (int i = 0; i < 60 && window->IsBusy(); ++i) Frame();
    Frame();
    // The second choice now rests under this point, so the lock has to be what keeps the click
    // out.
    Click(300, 280);  // a request handler's screen runs over the choices
    Frame();
    EXPECT_FALSE(window->IsChosen());
    // The button itself must stay off too, or the first idle step after the request would take it
    // as the choice.
    EXPECT_FALSE(window->GetItems()[1].button->IsOn());
}

}  // namespace menu_window_test
