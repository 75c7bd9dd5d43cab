// A window's menu bar on SDL's dummy driver, driven by injected input: the
// strip and the client area, the messages of the modal menu loop entered by
// mouse, lone Alt, Alt with a letter and F10, keys and clicks in the loop,
// timers and paint meanwhile, and the pixels the headless presenter shows.
#include "platform/menus/menu_bar.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/menus/menu_layout.h"
#include "platform/menus/menu_testing.h"
#include "platform/present/presenter.h"
#include "platform/window/accelerator.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_geometry.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace window_test;
namespace theme = platform::ui_theme;
using platform::menu_metrics::kRowHeight;

constexpr UINT kNew = 101;
constexpr UINT kAbort = 102;
constexpr UINT kChecked = 103;
constexpr UINT kRadio = 104;
constexpr UINT kLabelled = 105;
constexpr UINT kSecondColumn = 106;
constexpr UINT kSave = 201;
constexpr UINT kSlot = 301;

void Append(HMENU menu, UINT mask, UINT type, UINT state, UINT id, HMENU submenu, const char* text) {
    MENUITEMINFOA info;
    info.fMask = mask;
    info.fType = type;
    info.fState = state;
    info.wID = id;
    info.hSubMenu = submenu;
    info.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(menu, 1000, true, &info));
}

void Command(HMENU menu, const char* text, UINT id, UINT type = MFT_STRING, UINT state = 0) {
    Append(menu, MIIM_STRING | MIIM_FTYPE | MIIM_ID | MIIM_STATE, type, state, id, nullptr, text);
}

void Opener(HMENU menu, const char* text, HMENU submenu, UINT state = 0) {
    Append(menu, MIIM_STRING | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STATE, MFT_STRING, state, 0, submenu, text);
}

void Separator(HMENU menu) { Append(menu, MIIM_TYPE, MFT_SEPARATOR, 0, 0, nullptr, nullptr); }

WindowPoint Centre(const WindowRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class MenuBarTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, 400, 300);
        // A loop the input did not end (a fault) ends after a while instead
        // of holding the suite.
        SetTimer(window, 999, 5000, [](HWND, UINT, std::uintptr_t, std::uint32_t) { EndMenu(); });
        Pump();
        // "ゲーム(&G)": New, a disabled Abort, a separator, a checked
        // command, a checked radio item, one with an accelerator label, a
        // cascade and a command starting a second column; "セーブ(&S)": Save;
        // a disabled "ヘルプ(&H)".
        bar = CreateMenu();
        game = CreatePopupMenu();
        save = CreatePopupMenu();
        slots = CreatePopupMenu();
        help = CreatePopupMenu();
        Command(game, "新規(&N)", kNew);
        Command(game, "中断(&B)", kAbort, MFT_STRING, MFS_DISABLED);
        Separator(game);
        Command(game, "チェック(&C)", kChecked, MFT_STRING, MFS_CHECKED);
        Command(game, "ラジオ(&R)", kRadio, MFT_RADIOCHECK, MFS_CHECKED);
        Command(game, "ラベル(&L)\tF5", kLabelled);
        Opener(game, "スロット(&Q)", slots);
        Command(game, "二列目(&T)", kSecondColumn, MFT_MENUBARBREAK);
        Command(save, "セーブ(&V)", kSave);
        Command(slots, "スロット1(&1)", kSlot);
        Command(help, "情報(&A)", 401);
        Opener(bar, "ゲーム(&G)", game);
        Opener(bar, "セーブ(&S)", save);
        Opener(bar, "ヘルプ(&H)", help, MFS_DISABLED);
    }
    void TearDown() override {
        if (IsWindow(window)) SetMenu(window, nullptr);
        DestroyMenu(bar);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }

    void Install() {
        ASSERT_TRUE(SetMenu(window, bar));
        Run();
        received.clear();
    }

    // Takes, translates and dispatches everything waiting, as the
    // application's pump does.
    void Run() {
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            TranslateMessage(message);
            DispatchMessage(message);
        }
    }

    // Where things are, in window coordinates, as the menus lay them out.
    WindowRect TopItem(int index) {
        MenuRecord record;
        EXPECT_TRUE(ReadMenu(bar, record));
        return LayoutStrip(record, 400, detail::MenuTextWidthOf).items.at(static_cast<std::size_t>(index));
    }
    WindowRect DropDownItem(int top, HMENU menu, int index) {
        MenuRecord record;
        EXPECT_TRUE(ReadMenu(menu, record));
        const DropDownLayout layout = LayoutDropDown(record, detail::MenuTextWidthOf);
        const WindowRect placed = PlaceDropDown(layout.width, layout.height, TopItem(top), false, {0, 0, 400, 300});
        const WindowRect& r = layout.items.at(static_cast<std::size_t>(index));
        return {placed.left + r.left, placed.top + r.top, placed.left + r.right, placed.top + r.bottom};
    }

    void Click(WindowPoint at) {
        PushButtonEventForTesting(window, 0, true, at.x, at.y);
        PushButtonEventForTesting(window, 0, false, at.x, at.y);
    }
    void Key(std::uint8_t key, std::uint8_t modifiers = 0) {
        PushKeyEventForTesting(window, key, true, modifiers);
        PushKeyEventForTesting(window, key, false, modifiers);
    }
    void Alt() {
        PushKeyEventForTesting(window, VK_MENU, true, FALT);
        PushKeyEventForTesting(window, VK_MENU, false);
    }

    // Runs the function each time a 20 ms timer of the window fires (in the
    // menu loop too) until it returns false.
    void EveryTick(std::function<bool()> function) {
        ticks = std::move(function);
        SetTimer(window, 77, 20, [](HWND w, UINT, std::uintptr_t, std::uint32_t) {
            MenuBarTest* self = Current();
            if (self->ticks && !self->ticks()) {
                self->ticks = nullptr;
                KillTimer(w, 77);
            }
        });
    }
    static MenuBarTest*& CurrentSlot() {
        static MenuBarTest* current = nullptr;
        return current;
    }
    static MenuBarTest* Current() { return CurrentSlot(); }

    std::vector<WPARAM> Commands() const {
        std::vector<WPARAM> commands;
        for (const Received& r : ReceivedOf(WM_COMMAND)) commands.push_back(r.wParam);
        return commands;
    }

    HWND window = nullptr;
    HMENU bar = nullptr;
    HMENU game = nullptr;
    HMENU save = nullptr;
    HMENU slots = nullptr;
    HMENU help = nullptr;
    std::function<bool()> ticks;
};

TEST_F(MenuBarTest, InstallingABarTakesTheStripFromTheClientAreaAndTellsTheWindow) {
    WindowRect client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.bottom, 300);
    Install();
    EXPECT_EQ(GetMenu(window), bar);
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.bottom, 300 - kRowHeight);
    EXPECT_EQ(GetMenuStripHeight(window), kRowHeight);

    SetMenu(window, nullptr);
    Run();
    const std::vector<Received> sizes = ReceivedOf(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().lParam, MakeLParam(400, 300));
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_FALSE(SetMenu(window, game)) << "a drop-down is no bar";
    EXPECT_FALSE(SetMenu(nullptr, bar));
}

TEST_F(MenuBarTest, AWindowTooNarrowForTheStripWrapsItToASecondRow) {
    HWND narrow = MakeWindow(WS_VISIBLE | WS_CAPTION, TopItem(1).right + 5, 200);
    ASSERT_TRUE(SetMenu(narrow, bar));
    EXPECT_EQ(GetMenuStripHeight(narrow), 2 * kRowHeight);
    SetMenu(narrow, nullptr);
}

TEST_F(MenuBarTest, TheStripFollowsTheWindowsWidth) {
    Install();
    PushWindowEventForTesting(window, WindowEventForTesting::Resized, TopItem(1).right + 5, 300);
    Run();
    EXPECT_EQ(GetMenuStripHeight(window), 2 * kRowHeight);
    WindowRect client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.bottom, 300 - 2 * kRowHeight);
    PushWindowEventForTesting(window, WindowEventForTesting::Resized, 400, 300);
    Run();
    EXPECT_EQ(GetMenuStripHeight(window), kRowHeight);
}

TEST_F(MenuBarTest, TypingStillMakesCharactersWhileOnlyTheStripIsUp) {
    Install();
    PushKeyEventForTesting(window, 'A', true);
    PushTextEventForTesting(window, "a");
    PushKeyEventForTesting(window, 'A', false);
    Run();
    const std::vector<Received> characters = ReceivedOf(WM_CHAR);
    ASSERT_EQ(characters.size(), 1u);
    EXPECT_EQ(characters[0].wParam, static_cast<WPARAM>('a'));
}

TEST_F(MenuBarTest, AClickOnAMenuThenOnACommandRunsTheLoopAndPostsTheCommand) {
    Install();
    Click(Centre(TopItem(0)));
    Click(Centre(DropDownItem(0, game, 0)));
    Run();
    const std::vector<UINT> loop{WM_SYSCOMMAND, WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND};
    std::vector<UINT> seen;
    for (UINT message : ReceivedMessages())
        if (message == WM_SYSCOMMAND || message == WM_ENTERMENULOOP || message == WM_EXITMENULOOP ||
            message == WM_COMMAND)
            seen.push_back(message);
    EXPECT_EQ(seen, loop);
    EXPECT_EQ(ReceivedOf(WM_SYSCOMMAND).at(0).wParam, SC_MOUSEMENU | HTMENU);
    EXPECT_EQ(ReceivedOf(WM_ENTERMENULOOP).at(0).wParam, 0u);
    EXPECT_EQ(Commands(), std::vector<WPARAM>{kNew});
    EXPECT_EQ(ReceivedOf(WM_COMMAND).at(0).lParam, 0);
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONDOWN).empty()) << "the menus' clicks reach no window procedure";
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
}

TEST_F(MenuBarTest, ADisabledWindowsStripOpensNeitherByClickNorByKeys) {
    Install();
    EnableWindow(window, false);
    Click(Centre(TopItem(0)));
    for (std::uint8_t key : {VK_MENU, VK_F10}) {
        PushKeyEventForTesting(window, key, true);
        PushKeyEventForTesting(window, key, false);
    }
    PushKeyEventForTesting(window, 'G', true, FALT);
    PushKeyEventForTesting(window, 'G', false, FALT);
    Run();
    EXPECT_TRUE(ReceivedOf(WM_SYSCOMMAND).empty());
    EXPECT_TRUE(ReceivedOf(WM_ENTERMENULOOP).empty());
    EnableWindow(window, true);
}

TEST_F(MenuBarTest, LoneAltThenKeysChooseFromTheSecondMenu) {
    Install();
    Alt();
    Key(VK_RIGHT);
    Key(VK_DOWN);
    Key(VK_RETURN);
    Run();
    ASSERT_FALSE(ReceivedOf(WM_SYSCOMMAND).empty());
    EXPECT_EQ(ReceivedOf(WM_SYSCOMMAND).at(0).wParam, SC_KEYMENU);
    EXPECT_EQ(ReceivedOf(WM_SYSCOMMAND).at(0).lParam, 0);
    EXPECT_EQ(Commands(), std::vector<WPARAM>{kSave});
    EXPECT_TRUE(ReceivedOf(WM_KEYDOWN).empty()) << "keys in the loop make no window messages";
}

TEST_F(MenuBarTest, AnAltWithAKeyOrAClickBetweenIsNoLoneAlt) {
    Install();
    // Alt+X: X goes down between, even when nothing dispatches it before
    // the Alt's release (an accelerator takes it, say).
    PushKeyEventForTesting(window, VK_MENU, true, FALT);
    PushKeyEventForTesting(window, 'X', true, FALT);
    PushKeyEventForTesting(window, 'X', false, FALT);
    PushKeyEventForTesting(window, VK_MENU, false);
    PushKeyEventForTesting(window, VK_MENU, true, FALT);
    PushButtonEventForTesting(window, 0, true, 200, 200);
    PushButtonEventForTesting(window, 0, false, 200, 200);
    PushKeyEventForTesting(window, VK_MENU, false);
    Key(VK_ESCAPE);  // leaves a loop, were one entered
    Message message;
    while (PeekMessage(message, nullptr, true)) {
        if (message.message == WM_SYSKEYDOWN && message.wParam == 'X') continue;  // taken before dispatch
        TranslateMessage(message);
        DispatchMessage(message);
    }
    EXPECT_TRUE(ReceivedOf(WM_ENTERMENULOOP).empty());
    Alt();
    Key(VK_ESCAPE);
    Run();
    EXPECT_EQ(ReceivedOf(WM_ENTERMENULOOP).size(), 1u);
}

TEST_F(MenuBarTest, TheMenusOpenAndCloseAsTheKeysSay) {
    Install();
    CurrentSlot() = this;
    // Each tick looks at what is open, then presses the next key.
    struct Step {
        std::uint8_t key;
        std::uint8_t modifiers;
        std::vector<HMENU> open;  // before the key
    };
    const std::vector<Step> steps{
        {VK_ESCAPE, 0, {game}},  // Alt+G opened "ゲーム(&G)"; Esc: back to the strip
        {VK_DOWN, 0, {}},        // on the strip, nothing open
        {VK_UP, 0, {game}},      // opened again; Up wraps to the last item
        {VK_LEFT, 0, {game}},    // the last item is in the second column; Left: the previous menu
        {VK_ESCAPE, 0, {}},      // the disabled "ヘルプ(&H)" opens nothing; Esc on the strip leaves
    };
    std::size_t next = 0;
    std::vector<std::vector<HMENU>> seen;
    EveryTick([&]() {
        if (next >= steps.size()) return false;
        seen.push_back(OpenMenusForTesting(window));
        Key(steps[next].key, steps[next].modifiers);
        ++next;
        return true;
    });
    Key('G', FALT);
    Run();
    ASSERT_EQ(seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(seen[i], steps[i].open) << "step " << i;
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(detail::MenuLoopRuns(window));
    EXPECT_EQ(ReceivedOf(WM_EXITMENULOOP).size(), 1u);
}

TEST_F(MenuBarTest, AltOrF10InTheLoopLeavesItAndF10EntersItOnABareWindow) {
    Install();
    PushKeyEventForTesting(window, VK_F10, true);
    PushKeyEventForTesting(window, VK_F10, false);
    Key(VK_DOWN);
    Alt();
    Run();
    EXPECT_EQ(ReceivedOf(WM_ENTERMENULOOP).size(), 1u);
    EXPECT_EQ(ReceivedOf(WM_EXITMENULOOP).size(), 1u);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(detail::MenuLoopRuns(window));
}

TEST_F(MenuBarTest, DisabledItemsAreNeverChosenAndAClientPressEndsTheLoopUnseen) {
    Install();
    Click(Centre(TopItem(2)));                // the disabled menu: highlighted, no drop-down
    Click(Centre(TopItem(0)));                // opens "ゲーム(&G)"
    Click(Centre(DropDownItem(0, game, 1)));  // disabled: the loop goes on
    Click({390, 290});                        // the client area, outside every menu: the loop ends
    Run();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(ReceivedOf(WM_EXITMENULOOP).size(), 1u);
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONUP).empty());
}

TEST_F(MenuBarTest, WindowTimersKeepFiringAndEndMenuEndsTheLoop) {
    Install();
    CurrentSlot() = this;
    int ticksInLoop = 0;
    EveryTick([&]() {
        if (detail::MenuLoopRuns(window)) ++ticksInLoop;
        if (ticksInLoop == 5) EndMenu();
        return ticksInLoop < 5;
    });
    Click(Centre(TopItem(0)));
    Run();
    EXPECT_EQ(ticksInLoop, 5);
    EXPECT_EQ(ReceivedOf(WM_EXITMENULOOP).size(), 1u);
}

// A termination signal ends the loop with nothing chosen: the window hears
// the session's end, never a command.
TEST_F(MenuBarTest, ATerminationSignalEndsTheLoopWithNothingChosen) {
    Install();
    CurrentSlot() = this;
    int ticksInLoop = 0;
    EveryTick([&]() {
        if (detail::MenuLoopRuns(window)) ++ticksInLoop;
        if (ticksInLoop == 1) kill(getpid(), SIGTERM);
        if (ticksInLoop == 100) EndMenu();  // the loop outlived the signal
        return ticksInLoop < 100;
    });
    Click(Centre(TopItem(0)));
    Run();
    EXPECT_LT(ticksInLoop, 100);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(ReceivedOf(WM_EXITMENULOOP).size(), 1u);
    EXPECT_EQ(ReceivedOf(WM_ENDSESSION).size(), 1u);
    EXPECT_TRUE(ReceivedOf(WM_CLOSE).empty());
}

// One key event of a menu path: pushed as the keyboard sends it, Alt's
// modifier bit set while Alt is held.
struct PathKey {
    std::uint8_t key;
    bool down;
    std::uint8_t modifiers;
};

PathKey Down(std::uint8_t key, std::uint8_t modifiers = 0) { return {key, true, modifiers}; }
PathKey Up(std::uint8_t key, std::uint8_t modifiers = 0) { return {key, false, modifiers}; }

struct MenuPath {
    const char* name;
    // The first step's keys come before any message is taken; each later
    // step's at a tick of its own, in the loop while it runs.
    std::vector<std::vector<PathKey>> steps;
};

void PrintTo(const MenuPath& path, std::ostream* out) { *out << path.name; }

class MenuKeyStateTest : public MenuBarTest, public ::testing::WithParamInterface<MenuPath> {
protected:
    static constexpr UINT kToggleScreen = 0x9001;

    // Takes every message as the application does: the Alt+Return
    // accelerator first, then translation and dispatch.
    void RunWithAccelerator() {
        static const AcceleratorEntry accelerator[] = {{FVIRTKEY | FALT, VK_RETURN, kToggleScreen}};
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            if (TranslateAccelerator(window, accelerator, message)) continue;
            TranslateMessage(message);
            DispatchMessage(message);
        }
    }

    void Push(const std::vector<PathKey>& keys) {
        for (const PathKey& k : keys) PushKeyEventForTesting(window, k.key, k.down, k.modifiers);
    }

    // The path's steps, one a tick, each step's keys pushed whether the
    // loop runs or has ended; then everything they made is taken.
    void Play(const MenuPath& path) {
        CurrentSlot() = this;
        std::size_t next = 1;
        EveryTick([&]() {
            if (next >= path.steps.size()) return false;
            Push(path.steps[next++]);
            return true;
        });
        Push(path.steps.front());
        Event never(false);
        while (next < path.steps.size() || ticks) {
            RunWithAccelerator();
            MsgWaitForMultipleObjects(never, 20, QS_ALLEVENTS);
        }
        RunWithAccelerator();
    }

    std::size_t Toggles() const {
        std::size_t toggles = 0;
        for (const Received& r : ReceivedOf(WM_COMMAND)) toggles += (r.wParam & 0xFFFF) == kToggleScreen ? 1 : 0;
        return toggles;
    }
};

// Whatever the menus took of a key (its press, its release, both), once
// every key is let up both key states say so: Return then advances (a key
// message, no accelerator) and only Alt+Return switches the screen.
TEST_P(MenuKeyStateTest, BothKeyStatesAgreeAfterTheMenuAndReturnIsPlainReturn) {
    Install();
    Play(GetParam());
    EXPECT_FALSE(detail::MenuLoopRuns(window));
    EXPECT_EQ(ReceivedOf(WM_ENTERMENULOOP).size(), 1u) << "the path opens the menus once";
    constexpr std::uint8_t kLeftAlt = 0xA4;
    for (const std::uint8_t key : {VK_MENU, kLeftAlt, std::uint8_t{'G'}, VK_ESCAPE, VK_F10}) {
        EXPECT_EQ(GetKeyState(key) & 0x8000, 0) << "GetKeyState of key " << int(key);
        EXPECT_EQ(GetAsyncKeyState(key) & 0x8000, 0) << "GetAsyncKeyState of key " << int(key);
    }
    received.clear();
    Push({Down(VK_RETURN), Up(VK_RETURN)});
    RunWithAccelerator();
    EXPECT_EQ(Toggles(), 0u) << "Return alone switched the screen";
    EXPECT_EQ(ReceivedOf(WM_KEYDOWN).size(), 1u) << "Return alone made no key message";
    Push({Down(VK_MENU, FALT), Down(VK_RETURN, FALT), Up(VK_RETURN, FALT), Up(VK_MENU)});
    RunWithAccelerator();
    EXPECT_EQ(Toggles(), 1u) << "Alt+Return did not switch the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MenuKeyStateTest,
    ::testing::Values(
        // Alt+G as a player types it: the releases come once the menu is open.
        MenuPath{"AltGReleasedInTheLoopThenEscEsc",
                 {{Down(VK_MENU, FALT), Down('G', FALT)},
                  {Up('G', FALT), Up(VK_MENU)},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)}}},
        // Typed faster than a frame: every release is a message before the loop.
        MenuPath{"AltGReleasedBeforeTheLoopThenEscEsc",
                 {{Down(VK_MENU, FALT), Down('G', FALT), Up('G', FALT), Up(VK_MENU)},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)}}},
        // Alt held over the Esc presses, let up once the loop is over.
        MenuPath{"AltGHeldThroughEscEsc",
                 {{Down(VK_MENU, FALT), Down('G', FALT)},
                  {Up('G', FALT)},
                  {Down(VK_ESCAPE, FALT), Up(VK_ESCAPE, FALT)},
                  {Down(VK_ESCAPE, FALT), Up(VK_ESCAPE, FALT)},
                  {Up(VK_MENU)}}},
        // Alt's press ends the loop; its release comes after it.
        MenuPath{"AltGThenAltEndsTheLoop",
                 {{Down(VK_MENU, FALT), Down('G', FALT)},
                  {Up('G', FALT), Up(VK_MENU)},
                  {Down(VK_MENU, FALT)},
                  {Up(VK_MENU)}}},
        // Alt's press and release both in the loop (it ends at the release).
        MenuPath{"AltGThenAltPressedAndReleasedInTheLoop",
                 {{Down(VK_MENU, FALT), Down('G', FALT)},
                  {Up('G', FALT), Up(VK_MENU)},
                  {Down(VK_MENU, FALT), Up(VK_MENU)}}},
        // A lone Alt opens the strip; a mnemonic there opens the menu.
        MenuPath{"LoneAltThenMnemonicThenEscEsc",
                 {{Down(VK_MENU, FALT), Up(VK_MENU)},
                  {Down('G'), Up('G')},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)}}},
        // The mnemonic held while Alt is let up, and let up in the loop last.
        MenuPath{"AltGWithGLetUpLastInTheLoop",
                 {{Down(VK_MENU, FALT), Down('G', FALT)},
                  {Up(VK_MENU)},
                  {Up('G')},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)},
                  {Down(VK_ESCAPE), Up(VK_ESCAPE)}}},
        MenuPath{"F10ThenEsc", {{Down(VK_F10), Up(VK_F10)}, {Down(VK_ESCAPE), Up(VK_ESCAPE)}}}),
    [](const ::testing::TestParamInfo<MenuPath>& info) { return std::string(info.param.name); });

TEST_F(MenuBarTest, GetMenuItemRectAnswersOnlyForADropDownOnScreen) {
    Install();
    CurrentSlot() = this;
    WindowRect during;
    bool answered = false;
    EveryTick([&]() {
        answered = GetMenuItemRect(window, game, 0, &during);
        Key(VK_ESCAPE);
        Key(VK_ESCAPE);
        return false;
    });
    Key('G', FALT);
    Run();
    ASSERT_TRUE(answered);
    WindowPoint origin{0, 0};
    ClientToScreen(window, &origin);
    const WindowRect expected = DropDownItem(0, game, 0);
    EXPECT_EQ(during.left, origin.x + expected.left);
    EXPECT_EQ(during.top, origin.y - kRowHeight + expected.top);
    WindowRect after{1, 1, 2, 2};
    EXPECT_FALSE(GetMenuItemRect(window, game, 0, &after));
    EXPECT_EQ(after.right, 0);
}

}  // namespace
