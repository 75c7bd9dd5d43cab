// The real executable on an X server of its own (Xvfb, 1280 x 1024, a white
// root): through the software renderer and through the window surface. The
// screenshot shows the game frame in the client area under the menu bar,
// 1920 x 1080 shrunk to 85 % of the screen (exactly 16:9, no bands), and
// white around it; on
// the window's close (as a window manager sends it) the drawn quit question
// centred over the client, answered with Return through XTest. The close
// comes once the opening has given way to the title at rest; the box is told from the title by the box's own colours
// where they were not before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/ui/ui_theme.h"
#include "tests/engine/game_process.h"
#include "tests/engine/x_server.h"
#include "tests/fixtures/temp_home.h"
#include "tools/sample_assets/sample_title_pictures.h"

namespace display_xvfb_test {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// 1920 x 1080 shrunk to 85 % of the screen's width.
constexpr int kClientWidth = 1088;
constexpr int kClientHeight = 612;
// The window's menu bar sits above the client.
constexpr int kStripHeight = 20;
constexpr std::uint32_t kRoot = 0xFFFFFF;

struct Screen {
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kScreenWidth + x]; }
    // A point of the client area.
    std::uint32_t ClientAt(int x, int y) const { return At(x, kStripHeight + y); }
    bool IsComplete() const { return pixels.size() == static_cast<std::size_t>(kScreenWidth) * kScreenHeight; }
};

Screen Shoot(XClient& client) { return {client.Screenshot()}; }

// The client's corners and centre show the game frame (anything but the
// root's white: the empty frame is black, the sample's pictures hold no pure
// white); the screen beyond it the root.
bool ShowsTheGameFrame(const Screen& screen, bool withCentre) {
    if (!screen.IsComplete()) return false;
    const int inside[][2] = {{1, 1}, {kClientWidth - 2, 1}, {1, kClientHeight - 2}, {kClientWidth - 2, kClientHeight - 2}};
    for (const auto& point : inside)
        if (screen.ClientAt(point[0], point[1]) == kRoot) return false;
    if (withCentre && screen.ClientAt(kClientWidth / 2, kClientHeight / 2) == kRoot) return false;
    const int outside[][2] = {{kClientWidth + 1, 10}, {10, kStripHeight + kClientHeight + 1}, {kScreenWidth - 2, kScreenHeight - 2}};
    for (const auto& point : outside)
        if (screen.At(point[0], point[1]) != kRoot) return false;
    return true;
}

// The title's background shows at its two marker areas (near their colours:
// the picture is a JPEG and the shrunk frame blends neighbouring points). The
// opening before it ends on a white frame, and its logo would be taken for
// parts of the box.
bool ShowsTheTitle(const Screen& screen) {
    if (!screen.IsComplete()) return false;
    const auto& title = sample_assets::kTitleBackground;
    for (int area : {1, 2}) {
        const auto& a = title.areas[area];
        const int x = (a.left + a.right) / 2 * kClientWidth / 1920;
        const int y = (a.top + a.bottom) / 2 * kClientHeight / 1080;
        const std::uint32_t pixel = screen.ClientAt(x, y);
        for (int shift : {0, 8, 16}) {
            const int difference = static_cast<int>((pixel >> shift) & 0xFFu) - static_cast<int>((a.colour >> shift) & 0xFFu);
            if (difference > 12 || difference < -12) return false;
        }
    }
    return true;
}

// The colours the drawn box is made of.
bool IsBoxColour(std::uint32_t pixel) {
    namespace theme = platform::ui_theme;
    for (std::uint32_t colour : {theme::kBoxColour, theme::kBarColour, theme::kBorderColour, theme::kButtonColour,
                                 theme::kButtonFrameColour, theme::kTextColour})
        if (pixel == (colour & 0xFFFFFFu)) return true;
    return false;
}

// The box's colours inside the client are where they were a moment ago: the
// game's page is no longer revealing its text (its eyes may still blink).
bool BoxColoursAreSteady(const Screen& before, const Screen& after) {
    if (!before.IsComplete() || !after.IsComplete()) return false;
    for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x) {
            const std::uint32_t a = before.ClientAt(x, y);
            const std::uint32_t b = after.ClientAt(x, y);
            if (a != b && (IsBoxColour(a) || IsBoxColour(b))) return false;
        }
    return true;
}

struct Box {
    int left = kClientWidth;
    int top = kClientHeight;
    int right = 0;
    int bottom = 0;
    int buttonPixels = 0;
    int bodyPixels = 0;
};

// What the box drew over the game frame inside the client (its caption, body,
// frame and buttons): the pixels of the box's colours that the frame before
// the signal did not have there, with its body's and its buttons' pixels
// counted.
Box FindBox(const Screen& screen, const Screen& game) {
    Box box;
    const std::uint32_t body = platform::ui_theme::kBoxColour & 0xFFFFFFu;
    const std::uint32_t button = platform::ui_theme::kButtonColour & 0xFFFFFFu;
    for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x) {
            const std::uint32_t pixel = screen.ClientAt(x, y);
            if (pixel == game.ClientAt(x, y) || !IsBoxColour(pixel)) continue;
            if (pixel == button) ++box.buttonPixels;
            if (pixel == body) ++box.bodyPixels;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
}

struct Row {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> variables;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

class XvfbDisplayTest : public ::testing::TestWithParam<Row> {};

TEST_P(XvfbDisplayTest, TheFrameFillsTheShrunkClientAndTheQuitQuestionIsAnsweredByKey) {
    const Row& row = GetParam();
    XvfbServer server(kScreenWidth, kScreenHeight);
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started (is the xvfb package installed?)";
    XClient x(server.Display());
    ASSERT_TRUE(x.IsOpen());
    ASSERT_EQ(x.Width(), kScreenWidth);

    TempHome home;
    GameProcess game(home);
    std::vector<std::string> variables = {"DISPLAY=" + server.Display()};
    variables.insert(variables.end(), row.variables.begin(), row.variables.end());
    ASSERT_TRUE(game.Start(row.arguments, variables));
    const fs::path settings = game.UserFolder() / "config.cfg";
    ASSERT_TRUE(game.WaitFor([&] { return fs::exists(settings); }, 30000)) << game.Errors();
    ASSERT_TRUE(game.WaitFor([&] { return game.CatchesSignal(SIGTERM); }, 30000)) << game.Errors();
    usleep(1000000);
    Screen screen;
    EXPECT_TRUE(game.WaitFor(
        [&] {
            screen = Shoot(x);
            return ShowsTheGameFrame(screen, true) && ShowsTheTitle(screen);
        },
        60000))
        << game.Errors();
    // The frame the box will be drawn over, once the page has settled.
    Screen before = Shoot(x);
    game.WaitFor(
        [&] {
            usleep(300000);
            const Screen after = Shoot(x);
            const bool steady = BoxColoursAreSteady(before, after);
            before = after;
            return steady;
        },
        10000);

    ASSERT_GE(x.CloseWindows(), 1);
    Box box;
    EXPECT_TRUE(game.WaitFor(
        [&] {
            screen = Shoot(x);
            box = FindBox(screen, before);
            return box.right > box.left && box.bodyPixels > 0 && box.buttonPixels > 0 &&
                   ShowsTheGameFrame(screen, false);
        },
        20000))
        << game.Errors();
    EXPECT_NEAR((box.left + box.right) / 2, kClientWidth / 2, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2, kClientHeight / 2, 2);

    x.MovePointer(kClientWidth / 2, 40);
    usleep(200000);
    x.PressReturn();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
    const std::string written = GameProcess::ReadText(settings);
    EXPECT_NE(written.find("size=1088,612"), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(Xvfb, XvfbDisplayTest,
                         ::testing::Values(Row{"renderer", {}, {"SDL_RENDER_DRIVER=software"}},
                                           Row{"surface", {"-no3d"}, {}}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

}  // namespace display_xvfb_test
