// KLibMouse on a real window under SDL's dummy driver: pointer events are
// injected and pumped into its hook, the frame records come from Update.
#include "device/window/mouse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "platform/present/gdi_object.h"
#include "platform/window/window_geometry.h"
#include "tests/device/window_services_fixture.h"

namespace {

using namespace window_services_test;

class MouseTest : public WindowServicesTest {
protected:
    void SetUp() override {
        WindowServicesTest::SetUp();
        MakeWindow(640, 480);
        mouse = ref_ptr<KLibMouse>::New(window.Get());
    }
    void TearDown() override {
        mouse.Reset();
        platform::SetDisplaysForTesting({});
        WindowServicesTest::TearDown();
    }

    void Update() {
        Pump();
        mouse->Update(true);
    }

    ref_ptr<KLibMouse> mouse;
};

// One step of a script: an event (or a message) before an update, or an
// update whose records are kept.
struct Step {
    enum class Kind { Down, DoubleDown, Up, Move, CaptureLost, Disabled, Update };
    Kind kind;
    int button = 0;
    bool touch = false;
};

Step Down(int button = 0, bool touch = false) { return {Step::Kind::Down, button, touch}; }
Step DoubleDown() { return {Step::Kind::DoubleDown}; }
Step Up(int button = 0, bool touch = false) { return {Step::Kind::Up, button, touch}; }
Step Move(bool touch) { return {Step::Kind::Move, 0, touch}; }
Step CaptureLost() { return {Step::Kind::CaptureLost}; }
// A dialog disables the window for a moment (what was pushed is taken first).
Step Disabled() { return {Step::Kind::Disabled}; }
Step Tick() { return {Step::Kind::Update}; }

struct RecordCase {
    const char* name;
    bool touchSupport;
    std::vector<Step> steps;
    std::vector<std::uint32_t> left;   // button 0 at each update
    std::vector<std::uint32_t> right;  // button 1 at each update (empty: not checked)
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class MouseRecordTest : public MouseTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(MouseRecordTest, GivesEachUpdateItsButtonRecords) {
    mouse->SetTouchSupport(GetParam().touchSupport);
    std::vector<std::uint32_t> left;
    std::vector<std::uint32_t> right;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::Kind::Down:
            platform::PushButtonEventForTesting(Handle(), step.button, true, 50, 60, 1, step.touch);
            break;
        case Step::Kind::DoubleDown: platform::PushButtonEventForTesting(Handle(), 0, true, 50, 60, 2); break;
        case Step::Kind::Up:
            platform::PushButtonEventForTesting(Handle(), step.button, false, 50, 60, 1, step.touch);
            break;
        case Step::Kind::Move: platform::PushPointerMoveForTesting(Handle(), 55, 65, step.touch); break;
        case Step::Kind::CaptureLost:
            Pump();
            platform::SendMessage(Handle(), platform::WM_CAPTURECHANGED, 0, 0);
            break;
        case Step::Kind::Disabled:
            Pump();
            platform::EnableWindow(Handle(), false);
            platform::EnableWindow(Handle(), true);
            break;
        case Step::Kind::Update:
            Update();
            left.push_back(mouse->GetButton(0));
            right.push_back(mouse->GetButton(1));
            break;
        }
    }
    EXPECT_EQ(left, GetParam().left);
    if (!GetParam().right.empty()) {
        EXPECT_EQ(right, GetParam().right);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, MouseRecordTest,
    ::testing::Values(
        RecordCase{"PressHoldRelease",
                   false,
                   {Down(), Tick(), Tick(), Up(), Tick(), Tick()},
                   {0x10000009, 0x10000008, 0x10000002, 0x10000000},
                   {}},
        // A press and its release between two frames (a touchpad's tap): one
        // frame sees the press, the next the release, as for a slower click.
        RecordCase{"AClickWithinOneFrame",
                   false,
                   {Down(), Up(), Tick(), Tick(), Tick()},
                   {0x10000009, 0x10000002, 0x10000000},
                   {}},
        // The window's class has double clicks: the second press is one, and
        // it clears the device kind.
        RecordCase{"ADoubleClick",
                   false,
                   {Down(), Tick(), Up(), Tick(), DoubleDown(), Tick(), Up(), Tick()},
                   {0x10000009, 0x10000002, 0x0C, 0x02},
                   {}},
        RecordCase{"ADoubleClickOfTaps",
                   false,
                   {Down(), Up(), Tick(), DoubleDown(), Up(), Tick(), Tick(), Tick()},
                   {0x10000009, 0x10000002, 0x0C, 0x02},
                   {}},
        // Two clicks while a frame is held (a slow frame, a load): each press
        // and release has a frame of its own, in order; none is lost.
        RecordCase{"TwoClicksWithinOneFrame",
                   false,
                   {Down(), Up(), Down(), Up(), Tick(), Tick(), Tick(), Tick(), Tick()},
                   {0x10000009, 0x10000002, 0x10000009, 0x10000002, 0x10000000},
                   {}},
        RecordCase{"ADoubleClickWithinOneFrame",
                   false,
                   {Down(), Up(), DoubleDown(), Up(), Tick(), Tick(), Tick(), Tick(), Tick()},
                   {0x10000009, 0x10000002, 0x0C, 0x02, 0},
                   {}},
        RecordCase{"TheSecondClickWithinOneFrame",
                   false,
                   {Down(), Tick(), Up(), Down(), Up(), Tick(), Tick(), Tick(), Tick()},
                   {0x10000009, 0x10000002, 0x10000009, 0x10000002, 0x10000000},
                   {}},
        // A held button let go and pressed again between two frames: one
        // frame sees the release, the next the new press, which stays held.
        RecordCase{"LetGoAndPressedAgainWithinOneFrame",
                   false,
                   {Down(), Tick(), Up(), Down(), Tick(), Tick(), Tick(), Up(), Tick()},
                   {0x10000009, 0x10000002, 0x10000009, 0x10000008, 0x10000002},
                   {}},
        // The first click opens a dialog, which disables the window: the
        // second, still waiting, goes, and does not act once the dialog is
        // over; a press a frame saw is cancelled.
        RecordCase{"TheWindowDisabledDropsWhatWaits",
                   false,
                   {Down(), Up(), Down(), Up(), Tick(), Tick(), Disabled(), Tick(), Tick()},
                   {0x10000009, 0x10000002, 0x10000000, 0x10000000},
                   {}},
        RecordCase{"TheWindowDisabledCancelsAPressSeen",
                   false,
                   {Down(), Tick(), Up(), Disabled(), Tick(), Down(), Tick()},
                   {0x10000009, 0x10, 0x10000009},
                   {}},
        // A cancel comes after the press it cancels.
        RecordCase{"APressCancelledWithinOneFrame",
                   false,
                   {Down(), CaptureLost(), Tick(), Tick(), Tick()},
                   {0x10000009, 0x10, 0},
                   {}},
        RecordCase{"APressWhoseReleaseWasLost", false, {Down(), Tick(), Down(), Tick()}, {0x10000009, 0x10}, {}},
        RecordCase{"TheCaptureLost", false, {Down(), Tick(), CaptureLost(), Tick()}, {0x10000009, 0x10}, {}},
        // Releasing one button gives up the capture, which cancels the other.
        RecordCase{"ReleasingOneCancelsTheOther",
                   false,
                   {Down(0), Down(1), Tick(), Up(0), Tick()},
                   {0x10000009, 0x10000002},
                   {0x10000009, 0x10}},
        RecordCase{"AFingerThatMovesIsCancelledNotReleased",
                   true,
                   {Down(0, true), Tick(), Move(true), Tick(), Up(0, true), Tick()},
                   {0, 0x20000009, 0x10},
                   {}},
        RecordCase{"TouchSupportOffTakesFingersAsTheMouse",
                   false,
                   {Down(0, true), Up(0, true), Tick(), Tick()},
                   {0x10000009, 0x10000002},
                   {}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// A tap: the press when the finger lifts, the release at the first update
// after the 100 ms timer posted it; the timer's own message never reaches
// the hooks.
TEST_F(MouseTest, AFingerTapPressesOnLiftAndReleasesAfterTheTimer) {
    int timersSeen = 0;
    ref_ptr<IKWindowHook> watcher = MakeHook([&timersSeen](UINT message, KLibWindowCallbackInfo&) -> std::intptr_t {
        if (message == platform::WM_TIMER) ++timersSeen;
        return 0;
    });
    window->AddHook(watcher.Get());
    mouse->SetTouchSupport(true);
    platform::PushButtonEventForTesting(Handle(), 0, true, 50, 60, 1, true);
    platform::PushButtonEventForTesting(Handle(), 0, false, 50, 60, 1, true);
    std::vector<std::uint32_t> records;
    const std::uint32_t start = platform::TickMilliseconds();
    while (platform::TickMilliseconds() - start < 5000) {
        Update();
        records.push_back(mouse->GetButton(0));
        if (records.back() & 0x02) break;
        platform::Sleep(20);
    }
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front(), 0x20000009u);
    for (std::size_t i = 1; i + 1 < records.size(); ++i) EXPECT_EQ(records[i], 0x20000008u) << i;
    EXPECT_EQ(records.back(), 0x20000002u);
    EXPECT_EQ(timersSeen, 0);
}

// The wheel: this frame's movement only, 0 when nothing arrived.
TEST_F(MouseTest, TheWheelGivesEachFrameItsOwnMovement) {
    std::vector<std::int32_t> wheel;
    for (int notches : {1, 1, 0, -2}) {
        if (notches) platform::PushWheelEventForTesting(Handle(), notches, 10, 10);
        Update();
        wheel.push_back(mouse->GetWheel());
    }
    EXPECT_EQ(wheel, (std::vector<std::int32_t>{120, 120, 0, -240}));
}

TEST_F(MouseTest, SuppressionAndButtonNumbersOutOfRangeReadNothing) {
    platform::PushButtonEventForTesting(Handle(), 2, true, 50, 60);
    Update();
    EXPECT_EQ(mouse->GetButton(2), 0x10000009u);
    EXPECT_EQ(mouse->GetButton(3), 0u);
    EXPECT_EQ(mouse->GetButton(-1), 0u);
    mouse->Suppress();
    EXPECT_EQ(mouse->GetButton(2), 0u);
    Update();
    EXPECT_EQ(mouse->GetButton(2), 0x10000008u);
}

class MousePositionTest : public MouseTest {
protected:
    void SetUp() override {
        WindowServicesTest::SetUp();
        platform::SetDisplaysForTesting({{0, 0, 4000, 3000}});
        platform::SetCursorWarpForTesting(true);
        MakeWindow(1280, 1024);
        mouse = ref_ptr<KLibMouse>::New(window.Get());
        // The display shows 1920 x 1080 letterboxed in the 1280 x 1024 client.
        const KLibRect view{0, 152, 1280, 872};
        const KLibRect logical{0, 0, 1920, 1080};
        mouse->SetRects(&view, &logical);
        Update();
    }

    KLibPoint Pointer() {
        platform::WindowPoint point;
        platform::GetCursorPos(&point);
        platform::ScreenToClient(Handle(), &point);
        return {point.x, point.y};
    }
};

// SetPos and GetPos map through the same rectangles: what SetPos puts
// GetPos reads back, bands or not.
TEST_F(MousePositionTest, SetPosLandsWhereGetPosReadsTheSamePoint) {
    for (KLibPoint logical : {KLibPoint{960, 540}, KLibPoint{0, 0}, KLibPoint{480, 270}, KLibPoint{1440, 810}}) {
        mouse->SetPos(logical.x, logical.y, false);
        Update();
        const KLibPoint* read = mouse->GetPos();
        EXPECT_EQ(read->x, logical.x);
        EXPECT_EQ(read->y, logical.y);
    }
    mouse->SetPos(960, 540, false);
    EXPECT_EQ(Pointer().x, 640);
    EXPECT_EQ(Pointer().y, 512) << "below the band of 152 rows";
}

TEST_F(MousePositionTest, SetPosIsIgnoredWhileTheUserMovesOrOutsideTheClientArea) {
    mouse->SetPos(960, 540, false);
    Update();
    platform::PushPointerMoveForTesting(Handle(), 100, 300);
    Update();
    ASSERT_TRUE(mouse->HasMoved());
    mouse->SetPos(0, 0, false);
    EXPECT_EQ(Pointer().x, 100) << "the user's move wins";
    Update();
    mouse->SetPos(2000, 540, false);  // right of the client area
    EXPECT_EQ(Pointer().x, 100);
    ref_ptr<KLibMouse> unbound = ref_ptr<KLibMouse>::New();
    unbound->SetPos(10, 10, false);
    EXPECT_EQ(Pointer().x, 100);
    EXPECT_EQ(unbound->GetPos()->x, 0);
    EXPECT_EQ(unbound->GetPos()->y, 0);
}

// The glide: a quadratic ease-out over 200 ms (k = 0.75 at 100 ms); a move
// of the user's stops it.
TEST_F(MousePositionTest, TheGlideEasesOutOverTwoHundredMilliseconds) {
    mouse->ClearRects();
    mouse->SetPos(100, 100, false);
    Update();
    clock->now = 1000;
    mouse->SetPos(500, 300, true);
    EXPECT_EQ(Pointer().x, 100) << "a glide starts at the next update";
    clock->now = 1100;
    Update();
    EXPECT_EQ(Pointer().x, 400);  // 0.25 x 100 + 0.75 x 500
    EXPECT_EQ(Pointer().y, 250);  // 0.25 x 100 + 0.75 x 300
    clock->now = 1200;
    Update();
    EXPECT_EQ(Pointer().x, 500);
    EXPECT_EQ(Pointer().y, 300);
    clock->now = 1300;
    Update();
    EXPECT_EQ(mouse->GetPos()->x, 500);

    clock->now = 2000;
    mouse->SetPos(100, 100, true);
    clock->now = 2050;
    Update();
    const KLibPoint midway = Pointer();
    platform::PushPointerMoveForTesting(Handle(), 700, 700);
    clock->now = 2100;
    Update();
    clock->now = 2300;
    Update();
    EXPECT_EQ(Pointer().x, 700) << "the user moved: no more glide";
    EXPECT_NE(midway.x, 100);
}

// Where the pointer cannot be moved, the glide sees no movement it made and
// stops, as for a move of the user's.
TEST_F(MousePositionTest, WithoutWarpingTheGlideStops) {
    mouse->ClearRects();
    platform::SetCursorWarpForTesting(false);
    platform::SetPointerPositionForTesting(10, 10);
    Update();
    mouse->SetPos(500, 300, true);
    clock->now = 50;
    Update();
    clock->now = 100;
    Update();
    clock->now = 300;
    Update();
    EXPECT_EQ(Pointer().x, 10);
}

// The idle schedule with 5000 ms: shown to 5000, blinking 5000-5599 (shown
// 0-149, hidden 150-299, ...), hidden from 5600; the display count changes
// only when the state does.
TEST_F(MouseTest, TheCursorBlinksAfterTheIdleTimeThenHides) {
    KLibMouse::MouseMng* job = mouse->CursorJob();
    clock->now = 0;
    mouse->SetCursorAutoHide(1);
    mouse->SetCursorAutoHide(5000);
    const std::vector<std::pair<std::uint32_t, bool>> schedule{
        {0, true},     {5000, true},  {5149, true},  {5150, false}, {5299, false}, {5300, true},
        {5449, true},  {5450, false}, {5599, false}, {5600, false}, {9000, false}};
    int changes = 0;
    bool shown = true;
    for (const auto& [time, expected] : schedule) {
        clock->now = time;
        job->Exec();
        EXPECT_EQ(job->IsCursorShown(), expected) << time;
        if (job->IsCursorShown() != shown) ++changes;
        shown = job->IsCursorShown();
    }
    EXPECT_EQ(changes, 3);
    const int count = platform::ShowCursor(true) - 1;
    platform::ShowCursor(false);
    EXPECT_EQ(count, -1) << "stepped to hidden once, not once per frame";

    platform::PushPointerMoveForTesting(Handle(), 5, 5);
    Update();
    job->Exec();
    EXPECT_TRUE(job->IsCursorShown());
    mouse->SetCursorAutoHide(0);
    clock->now = 100000;
    Update();
    job->Exec();
    EXPECT_TRUE(job->IsCursorShown()) << "idle time 0 always shows the cursor";
}

// A hook must not outlive its service: rebinding or destroying the service
// takes its hook out of the window.
TEST_F(MouseTest, TheHookLeavesTheWindowWithItsService) {
    ref_ptr<KLibWindow> other = ref_ptr<KLibWindow>::New();
    other->Create("other", 0x12CB0000, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    mouse->SetWindow(other.Get());
    platform::PushButtonEventForTesting(Handle(), 0, true, 10, 10);
    Update();
    EXPECT_EQ(mouse->GetButton(0), 0u) << "the first window's messages no longer reach it";
    mouse.Reset();
    platform::PushButtonEventForTesting(other->GetHandle(), 0, true, 10, 10);
    Pump();
    other->Destroy();
}

TEST_F(MouseTest, TheOwnedObjectIsFreedWhenReplacedAndAtTheEnd) {
    int freed = 0;
    platform::HGDIOBJ first = platform::CreateGdiObject([&freed] { freed += 1; });
    platform::HGDIOBJ second = platform::CreateGdiObject([&freed] { freed += 10; });
    EXPECT_TRUE(mouse->SetGdiObject(first));
    EXPECT_TRUE(mouse->SetGdiObject(second));
    EXPECT_EQ(freed, 1);
    mouse.Reset();
    EXPECT_EQ(freed, 11);
}

}  // namespace
