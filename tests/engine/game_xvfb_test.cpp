// The real executable plays the sample game on an X server of its own
// (Xvfb, 1280 x 1024): the game frame fills the window's client at the top
// left, 1920 x 1080 shrunk to 1088 x 612. One run clicks every 200 ms where
// one of the choice window's items will stand (above the message window,
// away from its buttons): on a page the click advances it, at the choice it
// takes that item. Another presses Return alone every 200 ms. The story's
// first page (the school background) shows within 20 s. The park's branch shows the event picture, the school's the
// school background with "hana" in her own clothes; either way the game ends
// by itself with status 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/engine/game_process.h"
#include "tests/engine/x_server.h"
#include "tests/fixtures/temp_home.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_stand.h"
#include "tools/sample_assets/sample_ui_layout.h"

namespace {

using namespace sample_assets;

constexpr int kXWidth = 1280;
constexpr int kXHeight = 1024;
constexpr std::int32_t kFrameWidth = 1920;
constexpr std::int32_t kFrameHeight = 1080;
constexpr int kClientWidth = 1088;
constexpr int kClientHeight = 612;
constexpr int kFirstPageLimitMs = 20000;
// The whole run: some forty pages of flags, staging commands, transitions and
// the wave come before the story, and a loaded two-core machine under the
// sanitizers takes its time over every transition.
constexpr int kRunLimitMs = 180000;
constexpr int kInputEveryMs = 200;
// Held long enough for a frame of the game to see the button or key down.
constexpr unsigned long kPressHoldMs = 100;

struct ScreenPoint {
    int x;
    int y;
};

// Where a point of the game frame lands on the screen.
ScreenPoint OnScreen(std::int32_t x, std::int32_t y) {
    return {static_cast<int>(x * kClientWidth / kFrameWidth), static_cast<int>(y * kClientHeight / kFrameHeight)};
}

// A point of the game frame and the colour expected there.
struct Marker {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t colour;
};

// The centre of a background's marker area (an area of its list).
Marker MarkerOf(const SampleBackground& picture, int area, float scale = 1.0f) {
    const PictureArea& a = picture.areas[area];
    return {static_cast<std::int32_t>((a.left + a.right) / 2 * scale),
            static_cast<std::int32_t>((a.top + a.bottom) / 2 * scale), a.colour & 0xFFFFFFu};
}

bool Shows(XClient& x, const std::vector<Marker>& markers) {
    for (const Marker& marker : markers) {
        const ScreenPoint at = OnScreen(marker.x, marker.y);
        if (x.PixelAt(at.x, at.y) != marker.colour) return false;
    }
    return true;
}

// Some point of the row between the frame's x range shows the colour.
bool RowShows(XClient& x, std::int32_t y, std::int32_t left, std::int32_t right, std::uint32_t colour) {
    for (std::int32_t fx = left; fx < right; fx += 8) {
        const ScreenPoint at = OnScreen(fx, y);
        if (x.PixelAt(at.x, at.y) == (colour & 0xFFFFFFu)) return true;
    }
    return false;
}

// The choice window's items: 720 x 80 in the screen's middle column, the
// two of the sample 128 apart and centred in the screen's height (the
// message window leaves room for that pitch).
constexpr std::int32_t kChoicePitch = 128;
std::int32_t ChoiceItemMiddleY(int index) {
    return (kFrameHeight - 2 * kChoicePitch) / 2 + kChoicePitch * index + kChoiceCellHeight / 2;
}

struct Branch {
    const char* name;
    int item;
    // What the branch's last pages show (frame points).
    std::vector<Marker> markers;
    // A colour of the stand somewhere in a row of the frame, or 0 for none.
    std::uint32_t standColour;
};

void PrintTo(const Branch& branch, std::ostream* out) { *out << branch.name; }

// The event picture is 1280 x 720, fitted to the screen at 1.5.
const std::vector<Branch> kBranches = {
    {"park", 0, {MarkerOf(kEvSakura01, 2, 1.5f), MarkerOf(kEvSakura01, 3, 1.5f)}, 0},
    {"school", 1, {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)}, kHanaBodyShifuku.colour},
};

// Plays the game to its end, giving `input` every 200 ms from the start:
// the story's first page (the school) must show within 20 s, then the
// branch's last pages, and the game must end by itself with status 0.
void PlayToTheEnd(const Branch& branch, const std::function<void(XClient&)>& input) {
    static_assert(kFrameWidth == kBackgroundWidth && kFrameHeight == kBackgroundHeight);
    XvfbServer server(kXWidth, kXHeight);
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started (is the xvfb package installed?)";
    XClient x(server.Display());
    ASSERT_TRUE(x.IsOpen());

    TempHome home;
    GameProcess game(home);
    ASSERT_TRUE(game.Start({}, {"DISPLAY=" + server.Display(), "SDL_RENDER_DRIVER=software"}));

    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    int storyAtMs = -1;
    bool seen = false;
    for (int waited = 0; waited < kRunLimitMs && !game.HasEnded(); waited += kInputEveryMs) {
        if (storyAtMs < 0 && waited >= kFirstPageLimitMs) break;
        input(x);
        game.WaitFor(
            [&] {
                if (storyAtMs < 0 && Shows(x, school)) storyAtMs = waited;
                if (storyAtMs >= 0 && !seen && Shows(x, branch.markers) &&
                    (branch.standColour == 0 ||
                     RowShows(x, 600, kHanaBodyRect.left - 400, kHanaBodyRect.right + 400, branch.standColour)))
                    seen = true;
                return false;
            },
            kInputEveryMs);
    }
    ASSERT_GE(storyAtMs, 0) << "the story's first page did not show within 20 s\n" << game.Errors();
    EXPECT_TRUE(seen) << game.Errors();
    EXPECT_EQ(game.Finish(1), 0) << game.Errors();
}

class GameXvfbTest : public ::testing::TestWithParam<Branch> {};

// Clicks where the branch's choice will stand: on a page the click advances
// it, at the choice it takes that item.
TEST_P(GameXvfbTest, PlaysTheStoryThroughTheChoiceToItsEnd) {
    const Branch& branch = GetParam();
    // The clicks land where no message-window button lies: above the window.
    const std::int32_t clickY = ChoiceItemMiddleY(branch.item);
    ASSERT_LT(clickY, kTextWindowRect.top);
    const ScreenPoint click = OnScreen(kFrameWidth / 2, clickY);
    PlayToTheEnd(branch, [click](XClient& x) { x.ClickLeft(click.x, click.y, kPressHoldMs); });
}

// Return alone plays the whole game: it advances every page, and at the
// choice it takes the first item, which holds the keyboard focus once the
// choice window has opened. The pointer only rests once in the sky, away
// from every sprite: without a window manager the keys go to the window
// under the pointer.
TEST(GameXvfbKeyboardTest, ReturnAlonePlaysTheStoryToItsEnd) {
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    bool pointerPlaced = false;
    PlayToTheEnd(kBranches[0], [&](XClient& x) {
        if (!pointerPlaced) x.MovePointer(sky.x, sky.y);
        pointerPlaced = true;
        x.PressReturn(kPressHoldMs);
    });
}

INSTANTIATE_TEST_SUITE_P(Xvfb, GameXvfbTest, ::testing::ValuesIn(kBranches),
                         [](const ::testing::TestParamInfo<Branch>& info) { return std::string(info.param.name); });

}  // namespace
