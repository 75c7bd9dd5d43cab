// The real executable with its display under SDL's dummy video driver: once
// through the software renderer (the renderer presenter), once with "-no3d"
// (the window surface). It opens its window on the 1024 x 768 dummy screen,
// runs frames, and ends on SIGTERM (a logout's) without the quit question,
// status 0, writing the screen settings back: the client shrunk to 85 % of
// the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/engine/game_process.h"
#include "tests/fixtures/temp_home.h"

namespace display_e2e_test {

namespace fs = std::filesystem;

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The value of a key of a section in an INI text; empty when absent.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
    bool inSection = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return {};
}

struct Row {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> variables;
    bool renderer;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

class DisplayProgramTest : public ::testing::TestWithParam<Row> {};

TEST_P(DisplayProgramTest, OpensItsWindowRunsFramesAndEndsOnSigtermWithoutAQuestion) {
    const Row& row = GetParam();
    TempHome home;
    GameProcess game(home);
    std::vector<std::string> variables = {"SDL_VIDEODRIVER=dummy"};
    variables.insert(variables.end(), row.variables.begin(), row.variables.end());
    ASSERT_TRUE(game.Start(row.arguments, variables));
    const fs::path settings = game.UserFolder() / "config.cfg";
    ASSERT_TRUE(game.WaitFor([&] { return fs::exists(settings); }, 30000)) << game.Errors();
    ASSERT_TRUE(game.WaitFor([&] { return game.CatchesSignal(SIGTERM); }, 30000)) << game.Errors();
    usleep(1000000);
    ASSERT_FALSE(game.HasEnded()) << game.Errors();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Finish(), 0) << game.Errors();

    const std::string errors = game.Errors();
    EXPECT_EQ(errors.find(Utf8(u8"終了してもよろしいですか？")), std::string::npos) << errors;
    const std::string written = GameProcess::ReadText(settings);
    EXPECT_EQ(IniValue(written, "setting", "screen"), "window") << written;
    EXPECT_EQ(IniValue(written, "setting", "size"), "870,489") << written;

    const std::string log = GameProcess::ReadText(game.UserFolder() / "device.log");
    if (row.renderer) {
        EXPECT_NE(log.find("・Direct3D9の初期化...完了"), std::string::npos) << log;
        EXPECT_NE(log.find("・Windowモードへ変更完了"), std::string::npos) << log;
        EXPECT_EQ(log.find("失敗"), std::string::npos) << log;
    } else {
        EXPECT_EQ(log.find("Direct3D9"), std::string::npos) << log;
        EXPECT_EQ(log.find("Window"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DummyDriver, DisplayProgramTest,
    ::testing::Values(Row{"renderer", {}, {"SDL_RENDER_DRIVER=software"}, true}, Row{"surface", {"-no3d"}, {}, false}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

}  // namespace display_e2e_test
