// A process that saves in a loop is killed with SIGKILL at random moments,
// some hundreds of times; after every kill each file is either the one
// before or the new one, complete and loadable, never damaged or lost.
//
// The child is this test program itself, started with a filter that runs only
// SaveCrashFixture.ChildLoop and the environment that makes that test do the work.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "data/file_stream.h"
#include "data/seal_stream.h"
#include "kernel/save_folders.h"
#include "tests/data/temp_folder.h"
#include "tests/fixtures/crash_child.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

using crash_child::ReadLine;
using crash_child::Report;

constexpr std::int32_t kRoundSpan = 1000000;

const std::vector<std::string> kScript = {kRowHeader, Row("1", "@start"), Row("2", "", "a page")};

class CrashPlayer : public KLibScenario {
public:
    ~CrashPlayer() override { Clear(); }
};

class SaveCrashFixture : public ScenarioTest {
protected:
    // The child's player keeps the global data in the folder; the checking
    // players keep none, so letting them go writes nothing.
    ref_ptr<CrashPlayer> NewPlayer(const std::string& globalFolder) {
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        systemRoot->SetString("global_savedata/filename", globalFolder.empty() ? "" : globalFolder + "/gsave.dat");
        systemRoot->SetLong("global_savedata/init", 1);
        ref_ptr<CrashPlayer> player = ref_ptr<CrashPlayer>::New();
        EXPECT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        EXPECT_EQ(Append(*player, kScript, "main"), S_OK);
        return player;
    }
};

// The child: SaveToFile, ReplaceFileSafely, SaveGlobalData and an automatic
// save (at most three kept) in a loop, each step reported once it has
// returned. The save root is the crash folder.
TEST_F(SaveCrashFixture, ChildLoop) {
    const char* folder = std::getenv("SAVE_CRASH_FOLDER");
    if (!folder) GTEST_SKIP() << "runs only as the crash test's child";
    std::int32_t generation = std::atoi(std::getenv("SAVE_CRASH_START"));
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, (std::string(folder) + "/").c_str()));
    CreateSaveFolders();
    systemRoot->SetLong("savedata/history/autosave", 3);
    ref_ptr<CrashPlayer> player = NewPlayer(folder);
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    for (int i = 0; i < 40; ++i) player->GetLocalNode()->SetString("long/" + std::to_string(i), std::string(500, 'x'));
    const std::string path = std::string(folder) + "/save.sav";
    Report('B', 0);
    for (;;) {
        ++generation;
        player->GetLocalNode()->SetLong("gen", generation);
        player->GetGlobalNode()->SetLong("gen", generation);
        player->UpdateSnapshot("");
        if (SUCCEEDED(player->SaveToFile(path.c_str(), nullptr))) Report('S', generation);
        auto info = ref_ptr<KLibCDBNode>::New();
        info->SetString("game/name", std::to_string(generation));
        if (SUCCEEDED(player->ReplaceFileSafely(path.c_str(), info.Get()))) Report('R', generation);
        if (SUCCEEDED(player->SaveGlobalData())) Report('G', generation);
        if (SUCCEEDED(player->WriteAutoSave("autosave"))) Report('A', generation);
    }
}

class SaveCrashTest : public SaveCrashFixture {
protected:
    // Starts the child; its report pipe's read end.
    pid_t StartChild(const std::string& folder, std::int32_t start, int* readEnd) {
        return crash_child::Start("SaveCrashFixture.ChildLoop",
                                  {"SAVE_CRASH_FOLDER=" + folder, "SAVE_CRASH_START=" + std::to_string(start)},
                                  readEnd);
    }
    // Every automatic save loads; after a reported write (its pruning done)
    // at most one more was committed, so four at most; the newest holds at
    // least the last reported generation, and once one was reported there is
    // always one.
    void CheckAutoSaves(const std::string& folder, const std::map<char, std::int32_t>& reported, int round) {
        std::vector<std::string> names;
        std::error_code missing;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, missing))
            if (entry.path().extension() == ".sav") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        if (reported.count('A')) {
            autoSaveReported = true;
            EXPECT_LE(names.size(), 4u) << round;
        }
        if (autoSaveReported) {
            EXPECT_FALSE(names.empty()) << "the automatic saves were lost in round " << round;
        }
        std::int32_t newest = 0;
        for (const std::string& name : names) {
            ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New((folder + "/" + name).c_str(), "rb");
            ref_ptr<CrashPlayer> loaded = NewPlayer("");
            ASSERT_EQ(loaded->LoadFromStream(file.Get()), S_OK) << round << " " << name;
            newest = loaded->GetLocalNode()->GetLong("gen");
        }
        if (reported.count('A')) {
            EXPECT_GE(newest, reported.at('A')) << round;
        }
    }
    bool autoSaveReported = false;
};

TEST_F(SaveCrashTest, EveryKillLeavesTheOldOrTheNewFileWhole) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string path = dir + "/save.sav";
    ref_ptr<CrashPlayer> reader = NewPlayer("");
    // The generations each step's file may hold, and whether it ever existed.
    std::map<char, std::set<std::int32_t>> possible;
    std::map<char, bool> existed;
    std::mt19937 random(20261215);
    // Each round starts a process of its own, which dominates the test's time.
    const int rounds = 80;
    std::int32_t reportedSaves = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::int32_t start = (round + 1) * kRoundSpan;
        int readEnd = -1;
        const pid_t child = StartChild(dir, start, &readEnd);
        ASSERT_GT(child, 0);
        std::string line;
        ASSERT_TRUE(ReadLine(readEnd, &line)) << "the child did not start";
        usleep(static_cast<useconds_t>(random() % 60000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::map<char, std::int32_t> reported;
        while (ReadLine(readEnd, &line)) reported[line[0]] = std::atoi(line.c_str() + 2);
        close(readEnd);
        if (reported.count('S')) ++reportedSaves;

        // A step's file holds its last reported generation or the one after,
        // whose commit may have happened before the kill took its report;
        // with no report in this round, what it held before or this round's
        // first generation.
        for (char step : {'S', 'R', 'G'}) {
            std::set<std::int32_t>& allowed = possible[step];
            if (reported.count(step))
                allowed = {reported[step], reported[step] + 1};
            else
                allowed.insert(start + 1);
        }
        if (std::filesystem::exists(path)) {
            existed['S'] = true;
            ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New(path.c_str(), "rb");
            ref_ptr<CrashPlayer> loaded = NewPlayer("");
            ASSERT_EQ(loaded->LoadFromStream(file.Get()), S_OK) << round;
            const std::int32_t generation = loaded->GetLocalNode()->GetLong("gen");
            EXPECT_TRUE(possible['S'].count(generation)) << round << " " << generation;
            possible['S'] = {generation};
            std::uint8_t header[kScSaveHeaderSize];
            IKCDBNode* info = nullptr;
            ASSERT_EQ(reader->ReadSaveInfoFile(path.c_str(), header, nullptr, &info), S_OK);
            const std::string name = info ? info->GetString("game/name") : "";
            if (info) info->Release();
            // A new save carries an empty information block until renamed.
            if (!name.empty()) {
                EXPECT_TRUE(possible['R'].count(std::atoi(name.c_str()))) << round << " " << name;
                possible['R'] = {std::atoi(name.c_str())};
            }
        } else {
            EXPECT_FALSE(existed['S']) << "the save was lost in round " << round;
        }
        if (std::filesystem::exists(dir + "/gsave.dat")) {
            existed['G'] = true;
            auto sealed = ref_ptr<KLibSealStream>::New();
            auto global = ref_ptr<KLibCDBNode>::New();
            ASSERT_TRUE(sealed->Load((dir + "/gsave.dat").c_str(), true)) << round;
            ASSERT_NE(global->Load(sealed.Get()), 0u) << round;
            EXPECT_STREQ(global->GetString("app/name"), "brightkettle");
            const std::int32_t generation = global->GetLong("gen");
            EXPECT_TRUE(possible['G'].count(generation)) << round << " " << generation;
            possible['G'] = {generation};
        } else {
            EXPECT_FALSE(existed['G']) << "the global data was lost in round " << round;
        }
        CheckAutoSaves(dir + "/AUTOSAVE", reported, round);
        // Temporary files are never taken for saves, and the next write
        // replaces them.
        if (HasFatalFailure()) return;
    }
    // The kills did land inside the loop of writes.
    EXPECT_GT(reportedSaves, 0);
}

}  // namespace
