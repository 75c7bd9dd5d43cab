// What the headless presenter shows of a menu bar: the strip with its
// texts, mnemonics underlined only while the keyboard drives the menu, a
// drop-down with its marks, separator, grey item, right-aligned label and
// second column, and the client's picture untouched underneath.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/menus/menu_bar.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/menus/menu_layout.h"
#include "platform/present/presenter.h"
#include "platform/ui/ui_theme.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/platform/window/window_test_support.h"

namespace menu_bar_pixels_test {

using namespace window_test;
namespace theme = platform::ui_theme;
using namespace platform::menu_metrics;

constexpr std::int32_t kWidth = 480;
constexpr std::int32_t kHeight = 320;
// One colour for the whole client picture, so a pixel the menus left alone reads back as exactly
// this value.
constexpr std::uint32_t kPicture = 0xFF204060;

// Appends an item: position 1000 lies past the end of these short menus. A failed assertion leaves
// only this helper, not the test that called it.
void Add(HMENU menu, UINT type, UINT state, UINT id, HMENU submenu, const char* text) {
    MENUITEMINFOA info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_STATE | MIIM_ID | (submenu ? MIIM_SUBMENU : 0);
    // A separator announces its type alone; the state, id and text filled in below are not named
    // in its mask.
    if (type & MFT_SEPARATOR) info.fMask = MIIM_TYPE;
    info.fType = type;
    info.fState = state;
    info.wID = id;
    info.hSubMenu = submenu;
    info.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(menu, 1000, true, &info));
}

class MenuPixelsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Set before any menu is measured or drawn, so that glyph sizes are the fixed ones of
        // BlockFace, which the pixel positions below are computed from.
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, kWidth, kHeight);
        // A loop the input did not end (a fault) ends after a while.
        SetTimer(window, 999, 5000, [](HWND, UINT, std::uintptr_t, std::uint32_t) { EndMenu(); });
        Run();
        bar = CreateMenu();
        first = CreatePopupMenu();
        Add(first, MFT_STRING, MFS_CHECKED, 1, nullptr, "Check(&C)");
        Add(first, MFT_RADIOCHECK, MFS_CHECKED, 2, nullptr, "Radio(&R)");
        Add(first, MFT_SEPARATOR, 0, 0, nullptr, nullptr);
        Add(first, MFT_STRING, MFS_DISABLED, 3, nullptr, "Grey(&G)");
        Add(first, MFT_STRING, 0, 4, nullptr, "Label(&L)\tF5");
        Add(first, MFT_MENUBARBREAK, 0, 5, nullptr, "Next(&N)");
        // The comparison goes through std::string to compare characters rather than addresses.
        // Only the first title opens the filled menu; the other five get empty drop-downs.
        for (const char* text : {"ゲーム(&G)", "セーブ(&S)", "ロード(&L)", "表示(&V)", "サウンド(&S)", "ヘルプ(&H)"})
            Add(bar, MFT_STRING, 0, 0, text == std::string("ゲーム(&G)") ? first : CreatePopupMenu(), text);
        // Presented while the window has no bar yet, so the picture is the full 480 by 320, with
        // 480 * 4 = 1920 bytes a row.
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth * kHeight), kPicture);
        ASSERT_TRUE(GetPresenter(window)->PresentClient(picture.data(), kWidth * 4, kWidth, kHeight));
        ASSERT_TRUE(SetMenu(window, bar));
        Run();
    }
    // The bar is taken off the window before it is destroyed, so the window never refers to a dead
    // menu.
    void TearDown() override {
        SetMenu(window, nullptr);
        DestroyMenu(bar);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }

    // Empties the queue. A dispatched message may enter the menu loop, and then DispatchMessage
    // returns only once that loop has ended.
    void Run() {
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            TranslateMessage(message);
            DispatchMessage(message);
        }
    }

    // Reads the composed window image, stored row after row; y counts from the top of the strip,
    // not of the client area. A position past the end of the image throws.
    std::uint32_t At(std::int32_t x, std::int32_t y) {
        Presenter* presenter = GetPresenter(window);
        return presenter->Composed().at(static_cast<std::size_t>(y * presenter->Width() + x));
    }

    // Runs the look at the window's first timer tick inside the loop the
    // keys or clicks enter, then leaves the loop with Esc.
    void LookInsideTheLoop(std::function<void()> look) {
        // The timer callback captures nothing, so it finds the look through this static pointer,
        // which is set anew on each call.
        static std::function<void()>* current = nullptr;
        current = &look;
        SetTimer(window, 5, 20, [](HWND w, UINT, std::uintptr_t, std::uint32_t) {
            // Stopped before the look runs, so that the look happens once even if it takes longer
            // than the 20 ms period.
            KillTimer(w, 5);
            (*current)();
            // Esc closes an open drop-down first and leaves the strip next, so three presses are
            // enough whether or not a menu is open.
            for (int i = 0; i < 3; ++i) PushKeyEventForTesting(w, VK_ESCAPE, true);
        });
        // Callers push their keys or clicks beforehand; they are taken from the queue here and
        // enter the loop.
        Run();
    }

    // Lays the strip out again from the bar's present items with the real text measure, so the
    // tests hold no fixed item positions.
    StripLayout Strip() {
        MenuRecord record;
        EXPECT_TRUE(ReadMenu(bar, record));
        return LayoutStrip(record, kWidth, detail::MenuTextWidthOf);
    }

    // Whether the strip item's mnemonic ("(&x)" closing its text: the
    // letter is the fourth glyph from the end) is underlined.
    bool MnemonicUnderlined(int item) {
        const WindowRect r = Strip().items.at(static_cast<std::size_t>(item));
        const std::int32_t textRight = r.right - kBarItemPadding;
        // Drawn without its ampersand, the title ends in "(x)": the closing bracket takes one
        // narrow glyph and the letter another, so the letter starts two narrow glyphs before the
        // text's right edge.
        const std::int32_t letter = textRight - ui_test::BlockFace::kNarrow * 2;
        // The text line is centred in the row; the baseline lies the face's ascent below the
        // line's top.
        const std::int32_t baseline =
            r.top + (kRowHeight - ui_test::BlockFace::kLineHeight) / 2 + ui_test::BlockFace::kAscent;
        // Just under the baseline and one pixel into the letter: text colour there is taken as the
        // underline.
        return At(letter + 1, baseline + 1) == theme::kTextColour;
    }

    HWND window = nullptr;
    HMENU bar = nullptr;
    HMENU first = nullptr;
};

TEST_F(MenuPixelsTest, TheStripShowsItsTextsOnTheBarAndNothingOfItReachesThePicture) {
    const StripLayout strip = Strip();
    ASSERT_EQ(strip.items.size(), 6u);
    // The strip's far right end, top and bottom row, must be plain bar: the background reaches the
    // window's edge beyond the last title.
    EXPECT_EQ(At(kWidth - 1, 0), theme::kBarColour);
    EXPECT_EQ(At(kWidth - 1, kRowHeight - 1), theme::kBarColour);
    for (const WindowRect& item : strip.items) {
        // The first glyph's block, a row below its top.
        const std::int32_t top = item.top + (kRowHeight - ui_test::BlockFace::kLineHeight) / 2;
        EXPECT_EQ(At(item.left + kBarItemPadding + 1, top + 2), theme::kTextColour);
    }
    EXPECT_FALSE(MnemonicUnderlined(1)) << "no underline outside the keyboard's menu loop";
    // All six titles fit in one row, so the picture begins right at y = kRowHeight.
    EXPECT_EQ(At(10, kRowHeight), kPicture);
    EXPECT_EQ(At(kWidth - 1, kHeight - 1), kPicture);
}

TEST_F(MenuPixelsTest, MnemonicsAreUnderlinedOnlyWhileTheKeyboardDrivesTheMenu) {
    // Starts as the opposite of what is expected, as byPointer does below, so a look that never
    // ran fails the test.
    bool byKeys = false;
    // Alt pressed and released with nothing between enters the loop by keyboard, with no drop-down
    // open.
    PushKeyEventForTesting(window, VK_MENU, true, FALT);
    PushKeyEventForTesting(window, VK_MENU, false);
    LookInsideTheLoop([&] { byKeys = MnemonicUnderlined(1); });
    EXPECT_TRUE(byKeys);

    bool byPointer = true;
    const WindowRect second = Strip().items[1];
    PushButtonEventForTesting(window, 0, true, second.left + 2, second.top + 2);
    PushButtonEventForTesting(window, 0, false, second.left + 2, second.top + 2);
    // The click opened item 1, so the look takes item 2, a title the pointer did not touch.
    LookInsideTheLoop([&] { byPointer = MnemonicUnderlined(2); });
    EXPECT_FALSE(byPointer);
    EXPECT_FALSE(MnemonicUnderlined(1));
}

TEST_F(MenuPixelsTest, ADropDownShowsMarksSeparatorGreyLabelAndSecondColumnOverThePicture) {
    MenuRecord record;
    ASSERT_TRUE(ReadMenu(first, record));
    const DropDownLayout layout = LayoutDropDown(record, detail::MenuTextWidthOf);
    // Placed under the first title within the window's bounds, by the same functions that lay out
    // the menus, so the expected place is known before the menu opens.
    const WindowRect placed =
        PlaceDropDown(layout.width, layout.height, Strip().items[0], false, {0, 0, kWidth, kHeight});
    // Layout rectangles count from the drop-down's own corner; this moves them to window
    // coordinates for At.
    auto item = [&](std::size_t i) {
        const WindowRect& r = layout.items[i];
        return WindowRect{placed.left + r.left, placed.top + r.top, placed.left + r.right, placed.top + r.bottom};
    };
    // Right and bottom are exclusive, so a rectangle from line to line + 1 is a single column of
    // pixels.
    auto countIn = [&](const WindowRect& r, std::uint32_t colour) {
        int count = 0;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x) count += At(x, y) == colour;
        return count;
    };
    // Filled while the drop-down is on screen and checked after the loop has ended. The zero
    // counts and the false flag fail the checks if the look never ran.
    struct Seen {
        int checkMark = 0, radioBullet = 0, separator = 0, grey = 0, columnLine = 0;
        bool labelEndsAtItsColumn = false;
        std::uint32_t frame = 0, inside = 0;
    } seen;
    const WindowRect firstItem = Strip().items[0];
    PushButtonEventForTesting(window, 0, true, firstItem.left + 2, firstItem.top + 2);
    PushButtonEventForTesting(window, 0, false, firstItem.left + 2, firstItem.top + 2);
    LookInsideTheLoop([&] {
        // Only the mark column is counted, since the item's own text has the same colour and would
        // hide a missing mark.
        const WindowRect check = item(0);
        seen.checkMark =
            countIn({check.left, check.top, check.left + kMarkColumnWidth, check.bottom}, theme::kTextColour);
        const WindowRect radio = item(1);
        seen.radioBullet =
            countIn({radio.left, radio.top, radio.left + kMarkColumnWidth, radio.bottom}, theme::kTextColour);
        const WindowRect separator = item(2);
        seen.separator = countIn(separator, theme::kBorderColour);
        seen.grey = countIn(item(3), theme::kDisabledTextColour);
        const WindowRect labelled = item(4);
        // The label's right edge is exclusive: two pixels before it lies in the last glyph, and
        // the pixel on it must already be background.
        const std::int32_t right = placed.left + layout.columns[0].acceleratorRight;
        const std::int32_t row = labelled.top + (kRowHeight - ui_test::BlockFace::kLineHeight) / 2 + 2;
        seen.labelEndsAtItsColumn = At(right - 2, row) == theme::kTextColour && At(right, row) == theme::kBoxColour;
        // The line comes from the menu-bar break on the sixth item; at throws if the layout made
        // no second column.
        const std::int32_t line = placed.left + layout.columnLines.at(0);
        seen.columnLine = countIn({line, placed.top, line + 1, placed.bottom}, theme::kBorderColour);
        seen.frame = At(placed.left, placed.top + 5);
        // The last pixel of the box is at right - 1 and bottom - 1, on the frame, so one further
        // in shows the background.
        seen.inside = At(placed.right - 2, placed.bottom - 2);
    });
    EXPECT_GT(seen.checkMark, 4);
    EXPECT_GT(seen.radioBullet, 4);
    // The line may fall short of the item's width by up to eight pixels in all.
    EXPECT_GE(seen.separator, item(2).right - item(2).left - 8);
    EXPECT_GT(seen.grey, 20);
    EXPECT_TRUE(seen.labelEndsAtItsColumn);
    EXPECT_GT(seen.columnLine, layout.height / 2);
    EXPECT_EQ(seen.frame, theme::kBorderColour);
    EXPECT_EQ(seen.inside, theme::kBoxColour);
    // The loop is over: the picture shows where the drop-down was.
    EXPECT_EQ(At(placed.left + 5, placed.top + 5), kPicture);
}

}  // namespace menu_bar_pixels_test
