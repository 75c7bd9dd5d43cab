// The popup menu lays its items out inside a frame rebuilt from the window
// picture, highlights the focused item, reports a click's item and a cancel.
#include "ui/common_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sprite/picture/sprite_bg.h"
#include "tests/ui/common_window_fixture.h"
#include "ui/easing.h"
#include "ui/ui_button.h"

namespace common_menu_test {

// Both are values for mouse->leftBits. ClickAt plays the first in one frame and the second in the
// next, and raises the keyboard's left button action next to the first.
constexpr std::uint32_t kLeftDown = 0x1;
constexpr std::uint32_t kLeftUp = 0x2;

// Also carries positions, with x in width and y in height, so that one comparison and one printer
// serve sizes and places alike.
struct Size {
    std::int32_t width;
    std::int32_t height;
    bool operator==(const Size&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Size& size) {
    return out << size.width << " x " << size.height;
}

// A null picture gives 0 x 0, so a look that was not made fails an expectation instead of crashing
// the test.
Size SizeOf(IKBg* picture) {
    Size size{0, 0};
    if (picture) picture->GetSize(&size.width, &size.height);
    return size;
}

Size SizeOf(KLibSprite& sprite) {
    Size size{0, 0};
    sprite.GetSize(size.width, size.height);
    return size;
}

// The place is relative to the parent: for a button it counts from the menu's corner, which is why
// Middle adds the two.
Size PositionOf(KLibSprite& sprite) {
    Size position{0, 0};
    sprite.GetPositionXY(position.width, position.height);
    return position;
}

class CommonMenuTest : public CommonWindowFixture {
protected:
    // The pictures must be in the store before a menu is laid out. The window's text area leaves
    // 10 pixels on each side, which is where the 10 and 20 in the expected places and sizes come
    // from.
    CommonMenuTest() {
        // 100 x 60: text area 80 x 40 at (10, 10), middle 60 x 20.
        pictures->pictures["pic/parts/common/cmn_window.png"] =
            MakeWindowPicture(100, 60, KLibRect{10, 10, 90, 50}, KLibRect{20, 20, 80, 40});
        // 40 x 30: text area at (4, 5) to (36, 25), focus drawn additively.
        ref_ptr<IKBg> select = MakeWindowPicture(40, 30, KLibRect{4, 5, 36, 25}, KLibRect{8, 8, 32, 22});
        // The "add" option is what the highlight later shows as blit mode 1.
        AddLayer(*select, "focus", 0, KLibRect{0, 0, 40, 30}, "add");
        pictures->pictures["pic/parts/common/cmn_select.png"] = select;
    }

    // A menu with the items, hung at (50, 40), laid out and opened.
    ref_ptr<AvgCommonMenu> OpenMenu(const std::vector<const char*>& texts) {
        auto menu = ref_ptr<AvgCommonMenu>::New();
        // Identifiers start at 10, so a test that gets an index where it wants an identifier
        // fails: the second item is 11, not 1.
        for (std::size_t i = 0; i < texts.size(); ++i) menu->AddItem(static_cast<std::int32_t>(i) + 10, texts[i]);
        root->AddChild(menu.Get(), 1000);
        menu->Layout();
        menu->SetPositionXYZ(50, 40, 0);
        menu->SetState("open");
        // The limit of 20 frames ends the loop even if the menu stays busy, so a stuck opening
        // fails an expectation rather than hanging the run.
        for (int i = 0; i < 20 && menu->IsBusy(); ++i) Frame();
        return menu;
    }

    // The pointers are borrowed from the menu's built items, so the menu has to outlive them.
    std::vector<KLibUIButton*> Buttons(AvgCommonMenu& menu) {
        std::vector<KLibUIButton*> buttons;
        for (const AvgCommonMenu::Item& item : menu.GetBuiltItems()) buttons.push_back(item.button.Get());
        return buttons;
    }

    // The first frame lets the pointer's new place take effect before the press. The press and the
    // release need a frame each, as the button has to see both.
    void ClickAt(std::int32_t x, std::int32_t y) {
        MovePointer(x, y);
        Frame();
        mouse->leftBits = kLeftDown;
        Press(kActionLeftButton);
        Frame();
        mouse->leftBits = kLeftUp;
        Frame();
        Frame();  // the menu sees a latched button in the frame after
    }
    // The screen point in the middle of the button.
    static Size Middle(AvgCommonMenu& menu, KLibSprite& button) {
        // With the menu at (50, 40) and a button of 40 x 20 at (10, 10), the middle is (50 + 10 +
        // 20, 40 + 10 + 10) = (80, 60).
        const Size menuAt = PositionOf(menu);
        const Size at = PositionOf(button);
        const Size size = SizeOf(button);
        return {menuAt.width + at.width + size.width / 2, menuAt.height + at.height + size.height / 2};
    }
};

TEST_F(CommonMenuTest, ItemsStackInsideTheFrameWithTheGapAfterEach) {
    auto menu = OpenMenu({"はい", "いいえ", "キャンセルします"});
    const auto& items = menu->GetBuiltItems();
    ASSERT_EQ(items.size(), 3u);
    std::int32_t contentWidth = 40;  // at least the select picture's width
    std::int32_t contentHeight = 0;
    std::vector<std::int32_t> tops;
    for (const AvgCommonMenu::Item& item : items) {
        const Size normal = SizeOf(item.normal.Get());
        ASSERT_GT(normal.height, 0);
        // The top is noted before the item's own height is added, so the first item sits at 10 and
        // each later one below the heights and gaps before it. The gap after the last item still
        // counts towards the frame.
        tops.push_back(10 + contentHeight);
        contentHeight += normal.height + AvgCommonMenu::kItemGap;
        // The width is measured on the highlighted look, because the normal one is already padded
        // and would only confirm itself.
        contentWidth = std::max(contentWidth, SizeOf(item.highlighted.Get()).width);
    }
    // Every normal look is padded to the widest; the highlighted one is not.
    for (const AvgCommonMenu::Item& item : items) EXPECT_EQ(SizeOf(item.normal.Get()).width, contentWidth);
    EXPECT_LT(SizeOf(items.front().highlighted.Get()).width, contentWidth);
    const Size frame{contentWidth + 20, contentHeight + 20};
    ASSERT_NE(menu->GetFrameSprite(), nullptr);
    EXPECT_EQ(SizeOf(*menu->GetFrameSprite()), frame);
    EXPECT_EQ(SizeOf(*menu), frame);
    std::size_t n = 0;
    for (const AvgCommonMenu::Item& item : items) EXPECT_EQ(PositionOf(*item.button), (Size{10, tops[n++]}));
}

TEST_F(CommonMenuTest, FrameSizeRoundingAndMinimum) {
    struct Case {
        const char* name;
        std::int32_t pictureWidth;
        KLibRect zoom;
        std::int32_t tile;  // 0: no "%tile" layer
    };
    const Case cases[] = {
        {"the content decides", 100, KLibRect{20, 20, 80, 40}, 0},
        {"a minimum wider than the content centres the items", 400, KLibRect{20, 20, 40, 40}, 0},
        {"whole tiles of 16", 100, KLibRect{20, 20, 80, 40}, 16},
        {"a tile of zero size leaves the size unrounded", 100, KLibRect{20, 20, 80, 40}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IKBg> window =
            MakeWindowPicture(c.pictureWidth, 60, KLibRect{10, 10, c.pictureWidth - 10, 50}, c.zoom);
        if (c.tile != 0) {
            // The -1 of the last case becomes a "%tile" layer of zero size, which differs from
            // having no layer at all.
            const std::int32_t tile = std::max(c.tile, 0);
            AddLayer(*window, "%tile", 0, KLibRect{0, 0, tile, tile});
        }
        pictures->pictures["pic/parts/common/cmn_window.png"] = window;
        auto menu = OpenMenu({"項目"});
        const AvgCommonMenu::Item& item = menu->GetBuiltItems().front();
        const Size content{SizeOf(item.normal.Get()).width, SizeOf(item.normal.Get()).height + 26};
        Size expected{content.width + 20, content.height + 20};
        if (c.tile > 0) {
            // The frame grows from the picture's own size in whole tiles. A wanted width of 130 is
            // 30 over 100, or 1.875 tiles, so it becomes 100 + 2 * 16 = 132. Dividing by 16.0
            // keeps the fraction that ceil needs; below the picture's size it still rounds up, so
            // the content fits.
            expected.width = c.pictureWidth + static_cast<std::int32_t>(std::ceil((expected.width - c.pictureWidth) / 16.0)) * 16;
            expected.height = 60 + static_cast<std::int32_t>(std::ceil((expected.height - 60) / 16.0)) * 16;
        }
        // The frame cannot be narrower than the picture without its middle part: 100 - 60 = 40 in
        // most cases, but 400 - 20 = 380 in the second. A wanted width of 120 there gets dx = 260,
        // and the button moves right by half of it, to 140.
        const std::int32_t minWidth = c.pictureWidth - (c.zoom.right - c.zoom.left);
        const std::int32_t dx = std::max(0, minWidth - expected.width);
        expected.width += dx;
        EXPECT_EQ(SizeOf(*menu), expected);
        EXPECT_EQ(PositionOf(*item.button), (Size{10 + dx / 2, 10}));
        // Empties the tree so that the next case's menu is alone under the pointer and the input.
        root->Clear();
    }
}

TEST_F(CommonMenuTest, AMissingWindowPictureLeavesTheTextAloneAndStillOpens) {
    pictures->pictures.erase("pic/parts/common/cmn_window.png");
    pictures->pictures.erase("pic/parts/common/cmn_select.png");
    auto menu = OpenMenu({"項目"});
    EXPECT_FALSE(menu->IsBusy());
    EXPECT_EQ(menu->GetFrameSprite(), nullptr);
    const AvgCommonMenu::Item& item = menu->GetBuiltItems().front();
    // Without a window picture there is no inset: the menu is just the item and the gap of 26
    // after it, and the button starts at the corner.
    EXPECT_EQ(SizeOf(*menu), (Size{SizeOf(item.normal.Get()).width, SizeOf(item.normal.Get()).height + 26}));
    EXPECT_EQ(PositionOf(*item.button), (Size{0, 0}));
}

TEST_F(CommonMenuTest, AClickChoosesTheItemLocksAndBlinksTheHighlight) {
    auto menu = OpenMenu({"一", "二", "三"});
    KLibUIButton* second = Buttons(*menu)[1];
    const Size middle = Middle(*menu, *second);
    // The root job hands the focus over after the frame's state steps: the
    // menu sees it in the next frame.
    MovePointer(middle.width, middle.height);
    Frame();
    Frame();
    EXPECT_EQ(menu->GetFocusItem(), 11);
    mouse->leftBits = kLeftDown;
    Press(kActionLeftButton);
    Frame();
    mouse->leftBits = kLeftUp;
    // The button takes the release in this frame and the menu finds it latched in the next, so the
    // choice, and with it the blink, dates from 5000.
    Frame(4990);
    Frame(5000);
    EXPECT_EQ(menu->GetResult(), 11);
    EXPECT_FALSE(menu->IsCanceled());
    EXPECT_TRUE(menu->IsInputLocked());
    // The blink: hidden for 150 ms after the choice, then shown for 150 ms.
    const struct {
        std::uint32_t after;
        bool visible;
    } blink[] = {{0, false}, {149, false}, {150, true}, {299, true}, {300, false}, {450, true}};
    // The highlight shows while after / 150 is odd: 299 / 150 is 1 and shown, 300 / 150 is 2 and
    // hidden. The pairs sit on both sides of the switches to catch an error of one millisecond.
    for (const auto& b : blink) {
        Frame(5000 + b.after);
        EXPECT_EQ(menu->GetHighlightSprite()->IsVisible(), b.visible) << b.after;
    }
    // The result stays through the blinking, unlike a cancel, which is gone one frame later.
    EXPECT_EQ(menu->GetResult(), 11);
}

TEST_F(CommonMenuTest, CancelsForOneFrameOnly) {
    struct Case {
        const char* name;
        std::uint32_t action;
        std::int32_t x, y;
        bool canceled;
    };
    // The menu's corner is at (50, 40) and its item starts at (60, 50). The right button therefore
    // cancels even over the item, while (55, 45) lies in the frame's border: inside the menu, but
    // on no button.
    const Case cases[] = {
        {"Esc", kActionEscape, 0, 0, true},
        {"right button", kActionRightButton, 60, 50, true},
        {"left button outside", kActionLeftButton, 5, 5, true},
        {"left button inside", kActionLeftButton, 55, 45, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = OpenMenu({"一"});
        MovePointer(c.x, c.y);
        // Only the action is raised and mouse->leftBits stays untouched, so the cancel has to come
        // from the action and no button gets pressed.
        Press(c.action);
        Frame();
        EXPECT_EQ(menu->IsCanceled(), c.canceled);
        Frame();
        EXPECT_FALSE(menu->IsCanceled());
        EXPECT_EQ(menu->GetResult(), -1);
        root->Clear();
    }
}

TEST_F(CommonMenuTest, ADisabledItemIsDimmedAndIgnoresClicks) {
    auto menu = ref_ptr<AvgCommonMenu>::New();
    menu->AddItem(1, "一");
    menu->AddItem(2, "二");
    // The item is disabled before any layout has been asked for, so the setting has to carry over
    // to the button built later.
    menu->SetItemEnable(2, false);
    menu->SetItemEnable(99, false);  // unknown: nothing
    root->AddChild(menu.Get(), 1000);
    menu->SetState("open");
    for (int i = 0; i < 20 && menu->IsBusy(); ++i) Frame();
    KLibUIButton* second = Buttons(*menu)[1];
    EXPECT_EQ(second->GetOpacity(), AvgCommonMenu::kDisabledOpacity);
    EXPECT_EQ(Buttons(*menu)[0]->GetOpacity(), 255);
    const Size middle = Middle(*menu, *second);
    ClickAt(middle.width, middle.height);
    EXPECT_EQ(menu->GetResult(), -1);
    EXPECT_FALSE(menu->IsCanceled());
}

TEST_F(CommonMenuTest, TheFirstFocusJumpsLaterOnesGlide) {
    auto menu = OpenMenu({"一", "二", "三"});
    std::vector<KLibUIButton*> buttons = Buttons(*menu);
    KLibSpriteBg* highlight = menu->GetHighlightSprite();
    EXPECT_FALSE(highlight->IsVisible());
    // The select picture's text area is (4, 5) to (36, 25): the highlight
    // sits 3 pixels left of the button and centred on it vertically.
    auto targetOf = [](KLibSprite& button) {
        const Size at = PositionOf(button);
        const Size size = SizeOf(button);
        // The text area is 20 high, so its middle is 5 + 10 = 15 below the highlight's top. A
        // button at (10, 10) with a height of 20 has its middle at 20, which puts the highlight at
        // (7, 5).
        return Size{at.width - 4 + 1, at.height - 5 + size.height / 2 - 10};
    };
    const Size first = Middle(*menu, *buttons[0]);
    MovePointer(first.width, first.height);
    Frame(9990);
    Frame(10000);
    EXPECT_TRUE(highlight->IsVisible());
    EXPECT_EQ(PositionOf(*highlight), targetOf(*buttons[0]));
    EXPECT_EQ(highlight->GetBltMode(), 1);
    const Size third = Middle(*menu, *buttons[2]);
    MovePointer(third.width, third.height);
    // As with the first focus, one frame hands the focus over and the next lets the menu see it.
    // The glide starts at 20000, so the highlight is still at the first button then.
    Frame(19990);
    Frame(20000);
    const Size from = targetOf(*buttons[0]);
    const Size to = targetOf(*buttons[2]);
    EXPECT_EQ(PositionOf(*highlight), from);
    Frame(20040);
    // This is 40 ms into a glide of 80 ms. The cast drops the fraction, since positions are whole
    // pixels.
    const std::int32_t halfway = static_cast<std::int32_t>(
        EaseFloat(kEaseQuadraticOut, 80, 40, static_cast<float>(from.height), static_cast<float>(to.height)));
    EXPECT_EQ(PositionOf(*highlight).height, halfway);
    Frame(20081);
    EXPECT_EQ(PositionOf(*highlight), to);
}

TEST_F(CommonMenuTest, InitialFocusComesInTheSecondIdleFrame) {
    auto menu = ref_ptr<AvgCommonMenu>::New();
    menu->AddItem(1, "一");
    menu->AddItem(2, "二");
    // The identifier is given before the menu joins the tree, and the focus waits for the button
    // to be there.
    menu->SetInitialFocus(2);
    root->AddChild(menu.Get(), 1000);
    Frame();  // joins the tree: idle frame 0
    EXPECT_EQ(menu->GetFocusItem(), -1);
    Frame();  // idle frame 1 gives the focus; the next scan sees it
    Frame();
    EXPECT_EQ(menu->GetFocusItem(), 2);
    EXPECT_TRUE(Buttons(*menu)[1]->HasFocus());
}

TEST_F(CommonMenuTest, UnknownIdentifiersAreIgnored) {
    auto menu = OpenMenu({"一", "二"});
    menu->SetInitialFocus(77);
    menu->Select(77);
    Frame();
    Frame();
    EXPECT_EQ(menu->GetFocusItem(), -1);
    for (KLibUIButton* button : Buttons(*menu)) EXPECT_FALSE(button->IsOn());
    // Selecting from code needs neither pointer nor focus: the button ends up on, and one frame is
    // enough for the result.
    menu->Select(10);
    Frame();
    EXPECT_EQ(menu->GetResult(), 10);
    EXPECT_TRUE(Buttons(*menu)[0]->IsOn());
}

TEST_F(CommonMenuTest, OpenAndCloseFades) {
    struct Case {
        const char* state;
        std::uint32_t t;
        std::uint8_t opacity;
    };
    // Opening fades over 100 ms. Closing holds full opacity for 100 ms and then fades over 50, so
    // 120 is 20 ms into that fade and 150 is its end.
    const Case cases[] = {
        {"open", 0, 0},
        {"open", 50, static_cast<std::uint8_t>(EaseFloat(kEaseQuadraticOut, 100, 50, 0, 255))},
        {"open", 100, 255},
        {"close", 99, 255},
        {"close", 120, static_cast<std::uint8_t>(EaseFloat(kEaseQuadraticOut, 50, 20, 255, 0))},
        {"close", 150, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " at " + std::to_string(c.t));
        auto menu = ref_ptr<AvgCommonMenu>::New();
        menu->AddItem(1, "一");
        root->AddChild(menu.Get(), 1000);
        Frame(1000);
        // Full opacity is set by hand so that the closing cases can start without an opening. The
        // opening case at 0 shows that the state itself resets it to 0.
        menu->SetOpacity(255);
        menu->SetState(c.state);
        // The state's time counts from this frame, not from SetState, so c.t is added to 2000.
        Frame(2000);
        Frame(2000 + c.t);
        EXPECT_EQ(menu->GetOpacity(), c.opacity);
        root->Clear();
    }
}

}  // namespace common_menu_test
