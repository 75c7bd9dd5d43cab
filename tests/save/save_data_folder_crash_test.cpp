// Saving over a starred save from the save screen, killed with SIGKILL at
// random moments: after every kill the save is the one before or the new one,
// whole and loadable, never damaged or lost; a save whose SaveToFile returned
// carries the replaced save's stars; no temporary is ever listed.
//
// The child is this test program itself, started with a filter that runs only
// SaveDataFolderCrashFixture.ChildLoop and the environment that makes it work.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/file_stream.h"
#include "kernel/save_folders.h"
#include "save/save_data_folder.h"
#include "scenario/scenario_player.h"
#include "tests/data/temp_folder.h"
#include "tests/fixtures/crash_child.h"
#include "tests/scenario/scenario_test_support.h"

namespace save_data_folder_crash_test {

using save_test_files::SavingPlayer;

constexpr std::int32_t kRoundSpan = 1000000;
constexpr std::int32_t kStars = 3;
constexpr char kSaveName[] = "save201701090805030.sav";

const std::vector<std::string> kScript = {kRowHeader, Row("1", "@start"), Row("2", "", "a page")};

class SaveDataFolderCrashFixture : public ScenarioTest {
protected:
    void TearDown() override {
        SetScenarioPlayerForTests(nullptr);
        ScenarioTest::TearDown();
    }
    // The save root is the given folder; the save's path under it.
    std::string UseRoot(const std::string& root) {
        EXPECT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, (root + "/").c_str()));
        CreateSaveFolders();
        return GetSaveFolder(kNormalSaveListId, false) + "\\" + kSaveName;
    }
    ref_ptr<SavingPlayer> NewPlayer() {
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        ref_ptr<SavingPlayer> player = ref_ptr<SavingPlayer>::New();
        EXPECT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        EXPECT_EQ(Append(*player, kScript, "main"), S_OK);
        return player;
    }
};

// The child: the save screen's save over the same file in a loop, each
// generation reported once SaveToFile has returned.
TEST_F(SaveDataFolderCrashFixture, ChildLoop) {
    const char* root = std::getenv("SAVE_FOLDER_CRASH_ROOT");
    if (!root) GTEST_SKIP() << "runs only as the crash test's child";
    std::int32_t generation = std::atoi(std::getenv("SAVE_FOLDER_CRASH_START"));
    const std::string path = UseRoot(root);
    ref_ptr<SavingPlayer> player = NewPlayer();
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    for (int i = 0; i < 40; ++i) player->GetLocalNode()->SetString("long/" + std::to_string(i), std::string(500, 'x'));
    SetScenarioPlayerForTests(player.Get());
    AvgSaveDataFolder folder(nullptr, player.Get());
    crash_child::Report('B', 0);
    for (;;) {
        ++generation;
        player->GetLocalNode()->SetLong("gen", generation);
        player->UpdateSnapshot("");
        if (folder.SaveToFile(path)) crash_child::Report('F', generation);
    }
}

class SaveDataFolderCrashTest : public SaveDataFolderCrashFixture {
protected:
    // The generation the save holds; -1 (with a failure) when it does not load.
    std::int32_t LoadedGeneration(const std::string& path) {
        ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New(save_test_files::Os(path).c_str(), "rb");
        ref_ptr<SavingPlayer> loaded = NewPlayer();
        if (loaded->LoadFromStream(file.Get()) != S_OK) {
            ADD_FAILURE() << path << " does not load";
            return -1;
        }
        return loaded->GetLocalNode()->GetLong("gen");
    }
    // The save list shows exactly the one save; what else lies in the folder
    // is a temporary of a killed writer, which the next start removes.
    void CheckListing(const std::string& path, int round) {
        std::vector<std::string> listed;
        AVGNormalSaveFileEnum files;
        files.ForEach([&listed](AVGSaveFileInfo& save) { listed.push_back(save.GetPath()); });
        EXPECT_EQ(listed, std::vector<std::string>{path}) << round;
        const std::filesystem::path folder = std::filesystem::path(save_test_files::Os(path)).parent_path();
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == kSaveName || name.ends_with(".tmp$")) << round << " " << name;
        }
    }
};

TEST_F(SaveDataFolderCrashTest, EveryKillLeavesTheStarredSaveOrTheNewOneWhole) {
    TempFolder root;
    const std::string path = UseRoot(root.Path().string());
    ref_ptr<SavingPlayer> checker = NewPlayer();
    ASSERT_EQ(checker->StartNewGame("start"), S_OK);
    checker->GetLocalNode()->SetLong("gen", 0);
    checker->UpdateSnapshot("");
    ASSERT_EQ(checker->SaveToFile(path.c_str(), nullptr), S_OK);
    SetScenarioPlayerForTests(checker.Get());
    AVGSaveFileInfo(path).SetStar(kStars);
    ASSERT_EQ(AVGSaveFileInfo(path).GetStar(), kStars);

    std::set<std::int32_t> allowed = {0};
    std::mt19937 random(20261215);
    int reportedRounds = 0;
    // Each round starts a process of its own, which dominates the test's time;
    // the kill comes within the first few saves of the loop.
    for (int round = 0; round < 50; ++round) {
        const std::int32_t start = (round + 1) * kRoundSpan;
        int readEnd = -1;
        const pid_t child = crash_child::Start("SaveDataFolderCrashFixture.ChildLoop",
                                               {"SAVE_FOLDER_CRASH_ROOT=" + root.Path().string(),
                                                "SAVE_FOLDER_CRASH_START=" + std::to_string(start)},
                                               &readEnd);
        ASSERT_GT(child, 0);
        std::string line;
        ASSERT_TRUE(crash_child::ReadLine(readEnd, &line)) << "the child did not start";
        usleep(static_cast<useconds_t>(random() % 150000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::int32_t reported = -1;
        while (crash_child::ReadLine(readEnd, &line)) reported = std::atoi(line.c_str() + 2);
        close(readEnd);

        // The last reported generation or the one after it, whose commit may
        // have come before the kill took its report; with no report, what
        // the save held or this round's first generation.
        if (reported >= 0) {
            ++reportedRounds;
            allowed = {reported, reported + 1};
        } else {
            allowed.insert(start + 1);
        }
        ASSERT_TRUE(std::filesystem::exists(save_test_files::Os(path))) << "the save was lost in round " << round;
        const std::int32_t generation = LoadedGeneration(path);
        ASSERT_TRUE(allowed.count(generation)) << round << " " << generation;
        allowed = {generation};

        AVGSaveFileInfo save(path);
        ASSERT_TRUE(save.IsValid()) << round;
        const std::int32_t stars = save.GetStar();
        if (generation == reported) {
            EXPECT_EQ(stars, kStars) << "a finished save lost its stars in round " << round;
        } else if (stars != kStars) {
            // Killed between the save's commit and the star rewrite: the new
            // save is whole, its stars not yet written. Marked again, so the
            // next round replaces a starred save.
            EXPECT_EQ(stars, 0) << round;
            save.SetStar(kStars);
        }
        CheckListing(path, round);
        if (HasFatalFailure()) return;
    }
    // The kills did land inside the loop of saves.
    EXPECT_GT(reportedRounds, 0);
}

}  // namespace save_data_folder_crash_test
