// The engine list and an attached slider in the real application, headless:
// the engine's own window, keyboard, mouse and display; items with pictures
// made here; the pointer and keys injected as the platform's events select,
// confirm and reorder, and the presenter's pixels show each item's state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/input.h"
#include "kernel/app.h"
#include "kernel/root_job.h"
#include "platform/present/presenter.h"
#include "platform/window/window_testing.h"
#include "tests/engine/scripted_app.h"
#include "tests/image/picture_test_support.h"
#include "tests/kernel/app_test_support.h"
#include "ui/basic_list.h"

namespace {

using namespace app_test;

constexpr KLibSize kCell{100, 50};
constexpr std::int32_t kLeft = 20;
constexpr std::int32_t kTop = 20;

class OwnerList final : public KLibBasicList {
public:
    OwnerList() : KLibBasicList(&kCell, 3) {}
    void OnConfirm(std::int32_t id) override { log += "confirm " + std::to_string(id) + " "; }
    void OnItemMoved(std::int32_t id) override { log += "moved " + std::to_string(id) + " "; }
    std::string log;
};

class EngineListAppTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        platform::ResetPointerForTesting();
    }
    void TearDown() override {
        platform::ResetPointerForTesting();
        AppFixture::TearDown();
    }

    // Input pumped in one frame is read in the next, and what it changes is
    // drawn and presented a frame or two later: each step runs a few.
    void Frames(ScriptedApp& app, int count) {
        for (int i = 0; i < count; ++i) {
            world.tick += 50;
            app.DoFrame();
        }
    }

    // The green of the presenter's pixel at the centre of a display index's
    // cell (the pictures are pure green, drawn with the state's opacity).
    static std::uint32_t GreenOfCell(void* window, std::int32_t index) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(window);
        if (!presenter) return 0;
        const std::int32_t x = kLeft + (index % 3) * kCell.width + kCell.width / 2;
        const std::int32_t y = kTop + (index / 3) * kCell.height + kCell.height / 2;
        const std::uint32_t pixel =
            presenter->Composed()[static_cast<std::size_t>(y) * static_cast<std::size_t>(presenter->Width()) +
                                  static_cast<std::size_t>(x)];
        return (pixel >> 8) & 0xFF;
    }

    static platform::WindowPoint CellCentre(std::int32_t index) {
        return {kLeft + (index % 3) * kCell.width + kCell.width / 2,
                kTop + (index / 3) * kCell.height + kCell.height / 2};
    }
};

TEST_F(EngineListAppTest, PointerAndKeysSelectConfirmAndReorderOnScreen) {
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse, Fake::Display});
    ref_ptr<ScriptedApp> app = NewScriptedApp("List", "EngineListAppClass");

    std::string log;
    std::vector<std::uint32_t> greens;
    std::vector<std::int32_t> order;
    std::int32_t selectedAfterKey = -1;
    std::int32_t sliderMaximum = -1;
    app->main = [&](ScriptedApp& self) {
        void* window = self.Window();
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        ASSERT_TRUE(root.IsValid());
        ref_ptr<OwnerList> list = ref_ptr<OwnerList>::New();
        list->SetSize(300, 100);
        list->SetPositionXYZ(kLeft, kTop, 0);
        list->SetReorderEnable(true);
        for (std::uint32_t id = 0; id < 9; ++id) {
            ref_ptr<IKBg> picture = PictureOf(kCell.width, kCell.height, false, 0xFF00FF00u);
            list->AddItem(id, picture.Get());
        }
        auto slider = ref_ptr<KLibBasicSlider>::New(nullptr, nullptr, false);
        slider->SetSize(20, 100);
        slider->SetPositionXYZ(kLeft + 310, kTop, 0);
        list->AddSlider(slider.Get(), true);
        root->AddChild(list.Get(), 0);
        root->AddChild(slider.Get(), 0);
        Frames(self, 4);

        // The pointer comes onto the list (which takes the focus), then
        // rests on item 4: selected in the focused list.
        platform::PushPointerMoveForTesting(window, CellCentre(3).x, CellCentre(3).y);
        Frames(self, 5);
        const platform::WindowPoint four = CellCentre(4);
        platform::PushPointerMoveForTesting(window, four.x, four.y);
        Frames(self, 5);
        greens.push_back(GreenOfCell(window, 4));
        greens.push_back(GreenOfCell(window, 0));
        // A click confirms it.
        platform::PushButtonEventForTesting(window, 0, true, four.x, four.y);
        Frames(self, 4);
        platform::PushButtonEventForTesting(window, 0, false, four.x, four.y);
        Frames(self, 5);
        greens.push_back(GreenOfCell(window, 4));
        list->SetConfirm(-1);
        // The right arrow moves the selection to item 5.
        platform::PushKeyEventForTesting(window, platform::VK_RIGHT, true);
        Frames(self, 4);
        platform::PushKeyEventForTesting(window, platform::VK_RIGHT, false);
        Frames(self, 4);
        list->GetSelect(&selectedAfterKey);
        // Item 0 dragged onto item 2's cell.
        const platform::WindowPoint zero = CellCentre(0);
        platform::PushPointerMoveForTesting(window, zero.x, zero.y);
        Frames(self, 4);
        platform::PushButtonEventForTesting(window, 0, true, zero.x, zero.y);
        Frames(self, 4);
        platform::PushPointerMoveForTesting(window, CellCentre(2).x - 20, zero.y);
        Frames(self, 4);
        platform::PushPointerMoveForTesting(window, CellCentre(2).x, zero.y);
        Frames(self, 4);
        platform::PushButtonEventForTesting(window, 0, false, CellCentre(2).x, zero.y);
        Frames(self, 5);
        for (std::int32_t i = 0; i < list->GetCount(); ++i) order.push_back(list->GetIdAt(i));
        slider->GetRangeY(nullptr, &sliderMaximum, nullptr);
        log = list->log;
        list->Detach();
        slider->Detach();
    };
    ASSERT_EQ(app->Run(), S_OK);
    ASSERT_EQ(greens.size(), 3u);
    EXPECT_NEAR(greens[0], 240, 3);  // "focus|select"
    EXPECT_NEAR(greens[1], 140, 3);  // unmarked
    EXPECT_NEAR(greens[2], 255, 3);  // "focus|confirm"
    EXPECT_EQ(selectedAfterKey, 5);
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 0, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(log, "confirm 4 moved 0 ");
    EXPECT_EQ(sliderMaximum, 50);  // content 150 high in a view of 100
}

}  // namespace
