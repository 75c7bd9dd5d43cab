#include "platform/desktop/spawn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/temp_home.h"

namespace {

class SpawnTest : public ::testing::Test {
protected:
    ~SpawnTest() override { platform::SetStartProgramHookForTesting(nullptr); }
};

TEST_F(SpawnTest, RunProgramGivesTheExitStatus) {
    EXPECT_EQ(platform::RunProgram({"true"}), 0);
    EXPECT_EQ(platform::RunProgram({"false"}), 1);
    EXPECT_EQ(platform::RunProgram({"engine-test-no-such-program"}), -1);
    EXPECT_EQ(platform::RunProgram({}), -1);
    EXPECT_EQ(platform::RunProgram({""}), -1);
}

// Shell syntax in an argument stays text: the file gets exactly that name and
// nothing else happens.
TEST_F(SpawnTest, ArgumentsAreNeverReadByAShell) {
    TempHome temp;
    const std::string name = "a b;touch pwned|$(touch pwned2)`x`";
    ASSERT_EQ(platform::RunProgram({"touch", temp.Root() + "/" + name}), 0);
    EXPECT_TRUE(std::filesystem::exists(temp.Root() + "/" + name));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Root()), {}), 2);  // home and the file
}

// A started program that ends is reaped in the background: its process entry
// goes away instead of staying a zombie.
TEST_F(SpawnTest, StartedProgramIsReaped) {
    const int pid = platform::StartProgram({"true"});
    ASSERT_GT(pid, 0);
    const std::string entry = "/proc/" + std::to_string(pid);
    for (int wait = 0; wait < 4000 && std::filesystem::exists(entry); ++wait) usleep(5000);  // 20 s at most
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(platform::StartProgram({"engine-test-no-such-program"}), -1);
}

TEST_F(SpawnTest, HookRecordsInsteadOfStarting) {
    std::vector<std::vector<std::string>> calls;
    bool answer = true;
    platform::SetStartProgramHookForTesting([&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return answer;
    });
    EXPECT_EQ(platform::StartProgram({"xdg-open", "/x"}), 0);
    answer = false;
    EXPECT_EQ(platform::StartProgram({"xdg-open", "/y"}), -1);
    const std::vector<std::vector<std::string>> expected = {{"xdg-open", "/x"}, {"xdg-open", "/y"}};
    EXPECT_EQ(calls, expected);
}

}  // namespace
