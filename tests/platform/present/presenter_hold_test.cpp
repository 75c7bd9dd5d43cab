// A menu strip shown and the window sized to fit it, as one step: with the
// presenter's recomposes held, nothing is put on the screen in between, and
// the release shows the union of what was asked for once, at the final size.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/menus/menu_bar.h"
#include "platform/present/presenter.h"
#include "platform/window/window_geometry.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using namespace window_test;

class CountingPresenter final : public Presenter {
public:
    using Presenter::Presenter;
    struct Shown {
        WindowRect area;
        std::int32_t width;
        std::int32_t height;
    };
    std::vector<Shown> shown;

protected:
    void Output(const WindowRect& area, const std::uint32_t*) override { shown.push_back({area, Width(), Height()}); }
};

class PresenterHoldTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        window = MakeWindow(WS_VISIBLE | WS_CAPTION, 320, 200);
        presenter = std::make_shared<CountingPresenter>(window);
        ASSERT_TRUE(InstallPresenter(window, presenter));
        bar = CreateMenu();
        MENUITEMINFOA info;
        info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_ID;
        info.fType = MFT_STRING;
        info.wID = 1;
        info.dwTypeData = const_cast<char*>("Game");
        ASSERT_TRUE(InsertMenuItemA(bar, 0, true, &info));
    }
    void TearDown() override {
        SetMenu(window, nullptr);
        DestroyMenu(bar);
        SetUiTextFaceForTesting(nullptr);
        WindowTest::TearDown();
    }

    HWND window = nullptr;
    std::shared_ptr<CountingPresenter> presenter;
    HMENU bar = nullptr;
};

TEST_F(PresenterHoldTest, AStripShownAndTheWindowGrownUnderOneHoldAreShownOnceAtTheFinalSize) {
    {
        const RecomposesHeld outer(window);
        {
            const RecomposesHeld inner(window);
            ASSERT_TRUE(SetMenu(window, bar));
            ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 400, 260, SWP_NOMOVE | SWP_NOZORDER));
        }
        EXPECT_TRUE(presenter->shown.empty()) << "shown while still held by the outer scope";
    }
    ASSERT_EQ(presenter->shown.size(), 1u);
    const auto& shown = presenter->shown.front();
    WindowRect client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(shown.width, client.right);
    EXPECT_EQ(shown.area.left, 0);
    EXPECT_EQ(shown.area.top, 0);
    EXPECT_EQ(shown.area.right, shown.width) << "the strip across the grown width";
    EXPECT_GT(shown.area.bottom, 0);
    // The window system's size event, pumped later, finds the strip fitted.
    Message message;
    while (PeekMessage(message, nullptr, true)) {
        TranslateMessage(message);
        DispatchMessage(message);
    }
    EXPECT_EQ(presenter->shown.size(), 1u);

    // Released with nothing noted: nothing shown; unheld: shown at once.
    presenter->shown.clear();
    { const RecomposesHeld quiet(window); }
    EXPECT_TRUE(presenter->shown.empty());
    const WindowRect part{0, 0, 10, 10};
    presenter->Recompose(&part);
    EXPECT_EQ(presenter->shown.size(), 1u);
}

}  // namespace
