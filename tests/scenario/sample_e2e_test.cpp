// The sample game as the build leaves it: "data.kac" beside the executable,
// loaded by a plain player the way the game's start-up sets it up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

class SampleTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The start-up names the archive relative to the program's folder,
        // its working folder; the test names the same file absolutely so that
        // it leaves the process's working folder alone.
        const std::string archive = platform::ExecutableFolder() + "/data.kac";
        for (const char* folder : {"folder/scenario", "folder/pic"})
            systemRoot->GetOrCreateStringArray(folder)->Set(archive.c_str(), 0);
        systemRoot->SetString("app/name", "sample");
        systemRoot->SetLong("global_savedata/init", 1);
    }

    std::vector<std::string> Texts(const char* path) {
        std::vector<std::string> texts;
        IKCDBDataStringArray* array = player->GetScenarioNode()->GetOrCreateStringArray(path);
        for (std::int32_t i = 0; i < array->GetCount(); ++i) texts.push_back(array->Get(i));
        return texts;
    }

    ref_ptr<KLibScenario> player = ref_ptr<KLibScenario>::New();
};

TEST_F(SampleTest, LoadsTablesAndScriptsFromTheArchive) {
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(BoxTexts().empty());
    IKCDBNode* project = player->GetScenarioNode();

    EXPECT_STREQ(project->GetString("cg/1/filename"), "ev_sakura01");
    EXPECT_STREQ(project->GetString("bg/2/filename"), "bg_park");
    EXPECT_STREQ(project->GetString("stand/hana/stx"), "hana.stx");
    EXPECT_STREQ(project->GetString("stand/hana/default_cloth"), "制服");
    EXPECT_EQ(project->GetLong("stand/hana/face_map/私服/2"), 5);
    EXPECT_EQ(project->GetData("stand/hana/face_map/私服/3"), nullptr);
    EXPECT_EQ(project->GetLong("music/1/looppos"), 44100);
    EXPECT_STREQ(project->GetString("event/1/label"), "start");
    EXPECT_STREQ(project->GetString("define/hero"), "太郎");
    EXPECT_STREQ(project->GetString("chapter/start/title"), "はじまり");
    EXPECT_EQ(Texts("project/files"), (std::vector<std::string>{"main", "macro"}));
    EXPECT_EQ(Texts("project/macrofiles"), std::vector<std::string>{"macro"});

    // Both scripts were read, with their labels.
    ASSERT_NE(player->GetLocalNode(), nullptr);
    EXPECT_EQ(player->GetLocalNode()->GetLong("flags/affection"), 0);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("flags/cleared"), 0);
    EXPECT_EQ(player->StartNewGame("start"), S_OK);
    EXPECT_FALSE(player->IsCallStackEmpty());
    EXPECT_EQ(player->Go("greet"), S_OK);
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
