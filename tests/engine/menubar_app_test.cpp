// The menu loop under the application's own window hook: F10 is the
// application's (swallowed, no menu), while a lone Alt enters the menu of
// the window's bar.
#include <gtest/gtest.h>

#include <functional>

#include "device/window.h"
#include "kernel/app.h"
#include "platform/window/cursor.h"
#include "platform/menus/menu.h"
#include "platform/menus/menu_bar.h"
#include "platform/window/window_testing.h"
#include "tests/engine/scripted_app.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

using MenuApp = ScriptedApp;

// Counts the window's menu loops.
class LoopCounter final : public KLibCounted<IKWindowHook> {
public:
    // Counts the message that marks the start of a loop, so a loop counts once however it ends. It
    // returns 0 for every message and leaves the callback info untouched.
    std::intptr_t Invoke(void*, UINT message, std::uintptr_t, std::intptr_t, KLibWindowCallbackInfo&) override {
        if (message == platform::WM_ENTERMENULOOP) ++loops;
        return 0;
    }
    int loops = 0;
};

class MenubarAppTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        platform::ResetPointerForTesting();
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::ResetPointerForTesting();
    }

    void Frames(MenuApp& app, int count) {
        for (int i = 0; i < count; ++i) {
            // The tick moves before the frame runs, so each frame sees 50 ms more than the last.
            world.tick += 50;
            app.DoFrame();
        }
    }
    // A key down and up, then Esc to leave a menu loop the key may have begun.
    void KeyThenEscape(void* window, std::uint8_t key, std::uint8_t modifiers) {
        // All four events are queued before any frame runs, so the Esc is already waiting if
        // dispatching the key starts a menu loop. The modifiers go with the press only.
        platform::PushKeyEventForTesting(window, key, true, modifiers);
        platform::PushKeyEventForTesting(window, key, false);
        platform::PushKeyEventForTesting(window, platform::VK_ESCAPE, true);
        platform::PushKeyEventForTesting(window, platform::VK_ESCAPE, false);
    }
};

TEST_F(MenubarAppTest, F10IsSwallowedByTheApplicationWhileALoneAltEntersTheMenu) {
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse});
    AppDescription description;
    description.title = "Menu";
    description.className = "MenuAppClass";
    ref_ptr<MenuApp> app = ref_ptr<MenuApp>::New();
    app->SetAppInfo(&description, nullptr);
    ref_ptr<LoopCounter> counter = ref_ptr<LoopCounter>::New();
    // Starts at -1 so that the check for 0 fails if the main function never gets as far as the F10
    // step.
    int afterF10 = -1;
    app->main = [&](MenuApp& self) {
        ref_ptr<IKWindow> window = Published<IKWindow>(IID_IKWindow);
        window->AddHook(counter.Get());
        platform::HMENU bar = platform::CreateMenu();
        platform::HMENU game = platform::CreatePopupMenu();
        platform::MENUITEMINFOA item;
        item.fMask = platform::MIIM_STRING | platform::MIIM_ID;
        item.wID = 1;
        item.dwTypeData = "New(&N)";
        platform::InsertMenuItemA(game, 0, true, &item);
        // The item is reused and the mask decides which fields count: the ID left over from the
        // first insertion is ignored here, and the submenu is taken instead.
        item.fMask = platform::MIIM_STRING | platform::MIIM_SUBMENU;
        item.hSubMenu = game;
        item.dwTypeData = "Game(&G)";
        platform::InsertMenuItemA(bar, 0, true, &item);
        platform::SetMenu(self.Window(), bar);
        Frames(self, 6);
        KeyThenEscape(self.Window(), platform::VK_F10, 0);
        Frames(self, 3);
        // Recorded before Alt is sent, so that the two keys' loops can be told apart.
        afterF10 = counter->loops;
        KeyThenEscape(self.Window(), platform::VK_MENU, platform::FALT);
        Frames(self, 3);
        // The bar is detached before it is destroyed. Destroying it takes its popup along, so the
        // popup needs no call of its own.
        platform::SetMenu(self.Window(), nullptr);
        platform::DestroyMenu(bar);
        window->RemoveHook(counter.Get());
    };
    ASSERT_EQ(app->Run(), S_OK);
    EXPECT_EQ(afterF10, 0);
    // With none counted after F10, this single loop belongs to Alt.
    EXPECT_EQ(counter->loops, 1);
}

}  // namespace
