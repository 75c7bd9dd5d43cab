// Building the project: the project tree from the tables, the scripts it
// lists, the global data and the local variables, through Init on a real
// folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "kernel/if_singleton.h"
#include "tests/data/temp_folder.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

// The real project loading; only the save system's slots are replaced, as
// their issue has not landed.
class ProjectPlayer : public KLibScenario {
public:
    // Clear saves the global data through a virtual call. Made from the base destructor, that call
    // would no longer reach the replacement below, so it has to happen here.
    ~ProjectPlayer() override { Clear(); }

    // Succeeds only if a test has provided a saved tree, which the player then uses directly and
    // not as a copy.
    HRESULT LoadGlobalData() override {
        ++loadGlobalDataCalls;
        if (!savedGlobal) return E_FAIL;
        m_globalData = savedGlobal;
        return S_OK;
    }
    HRESULT SaveGlobalData() override { return S_OK; }

    // Lists the names in the order of the container, so tests can check both which scripts were
    // loaded and their order.
    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        for (const auto& [index, file] : m_files) names.push_back(file->name);
        return names;
    }

    using KLibScenario::m_files;
    using KLibScenario::m_labels;
    using KLibScenario::m_stack;

    int loadGlobalDataCalls = 0;
    ref_ptr<IKCDBNode> savedGlobal;
};

class ProjectTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        std::filesystem::create_directory(folder.Path() / "scenario");
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        ASSERT_NE(streams, nullptr);
        const std::string target = (folder.Path() / "scenario").string() + "/";
        systemRoot->SetString("folder/scenario", target);
        // 0 makes Init try to load the saved global data; a test that wants fresh data sets it to
        // 1.
        systemRoot->SetLong("global_savedata/init", 0);
        systemRoot->SetString("app/name", "sample");
    }

    void Write(const std::string& name, const std::vector<std::string>& rows) {
        // Binary mode keeps the bytes as given, and truncating lets a test write the same table
        // twice.
        std::ofstream out(folder.File("scenario/" + name), std::ios::binary | std::ios::trunc);
        out << CsvRows(rows);
    }
    void WriteProject(const std::vector<std::string>& rows) {
        std::vector<std::string> all = {"%filename%,%macro%"};
        all.insert(all.end(), rows.begin(), rows.end());
        Write("_project.csv", all);
    }
    void WriteScript(const std::string& name, const std::string& label, const std::string& extension = ".csv") {
        // The second row's text is the full file name, so a cell read later tells which file it
        // came from. For "a" and "la" the rows are "1,@la," and "2,,a.csv".
        Write(name + extension, {"%line%,%seq%,%text%", "1,@" + label + ",", "2,," + name + extension});
    }

    TempFolder folder;
    ref_ptr<ProjectPlayer> player = ref_ptr<ProjectPlayer>::New();
};

// "b" is listed but has no file. It is skipped without a message box, and "c" after it is still
// loaded.
TEST_F(ProjectTest, InitLoadsTablesAndScriptsSkippingMissingOnes) {
    WriteProject({"a,", "b,", "c,"});
    WriteScript("a", "la");
    WriteScript("c", "lc");
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK);
    EXPECT_EQ(player->FileNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(player->m_labels.count("la"), 1u);
    EXPECT_EQ(player->m_labels.count("lc"), 1u);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ProjectTest, TextFormOfAScriptWins) {
    WriteProject({"a,"});
    WriteScript("a", "from_text");
    WriteScript("a", "from_binary", ".bcs");
    // Replaces the list written above; now "a" exists in both forms and "b" only as .bcs.
    WriteProject({"a,", "b,"});
    WriteScript("b", "only_binary", ".bcs");
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK);
    EXPECT_EQ(player->m_labels.count("from_text"), 1u);
    // The two forms of "a" carry different labels, so a missing "from_binary" proves that the
    // second form was not loaded as well.
    EXPECT_EQ(player->m_labels.count("from_binary"), 0u);
    EXPECT_EQ(player->m_labels.count("only_binary"), 1u);
}

TEST_F(ProjectTest, BrokenScriptStopsTheLoadAndKeepsEarlierOnes) {
    WriteProject({"a,", "bad,", "c,"});
    WriteScript("a", "la");
    // A script without the control columns is an error, unlike one that does not exist.
    Write("bad.csv", {"%text%", "no control columns"});
    WriteScript("c", "lc");
    // Init is told to leave the scripts alone, so the result of opening them can be checked by
    // itself.
    ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
    EXPECT_EQ(player->OpenScenarioFiles(false), E_FAIL);
    // "a" stays loaded, while the sound "c" is never reached because the load ends at the broken
    // script.
    EXPECT_EQ(player->FileNames(), std::vector<std::string>{"a"});
}

TEST_F(ProjectTest, MacroReloadKeepsARunningFrameReadable) {
    // Only "macro" has its macro column filled, which is what the reload with true selects.
    WriteProject({"main,", "macro,t"});
    WriteScript("main", "start");
    WriteScript("macro", "m");
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK);
    ASSERT_EQ(player->FileNames(), (std::vector<std::string>{"main", "macro"}));
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    ASSERT_FALSE(player->m_stack.empty());
    // A copy of the running frame, which holds its script by itself and so does not depend on the
    // player's file list.
    const ScExecPtr frame = player->m_stack.back();

    EXPECT_EQ(player->OpenScenarioFiles(true), S_OK);
    EXPECT_EQ(player->FileNames(), std::vector<std::string>{"macro"});
    // The labels of "main" leave together with its entry in the list.
    EXPECT_EQ(player->m_labels.count("start"), 0u);
    ASSERT_TRUE(frame.file.IsValid());
    // The script is no longer listed but can still be read through the frame; otherwise a reload
    // during play would pull the text from under it.
    EXPECT_EQ(frame.file->CellText(klib_scenario::kColumnText, 2), "main.csv");
}

TEST_F(ProjectTest, GlobalAndLocalVariables) {
    Write("_variable.csv", {"%name%,%type%,%default%", "gv,g,5", "newg,g,8", "lv,l,5"});
    ref_ptr<IKCDBNode> saved = klib_scenario::NewSettingsNode();
    // Differs from the default of 5, to show that a saved value wins.
    saved->SetLong("flags/gv", 2);
    player->savedGlobal = saved;
    ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
    EXPECT_EQ(player->loadGlobalDataCalls, 1);

    IKCDBNode* global = player->GetGlobalNode();
    EXPECT_EQ(global, saved.Get());
    EXPECT_EQ(global->GetLong("flags/gv"), 2);
    // Missing from the saved data, so the declared default is filled in.
    EXPECT_EQ(global->GetLong("flags/newg"), 8);
    // The initial set is a separate tree with the same content, so each check runs on both.
    for (IKCDBNode* local : {player->GetLocalNode(), player->GetInitialLocalNode()}) {
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->GetLong("flags/lv"), 5);
        for (const char* name : {"flags/%cmp_flag%", "flags/%jump%", "flags/%sysmode%"}) {
            // GetLong also gives 0 for a flag that is missing, so its existence is checked first.
            ASSERT_NE(local->GetData(name), nullptr) << name;
            EXPECT_EQ(local->GetLong(name), 0);
        }
    }
}

TEST_F(ProjectTest, FreshGlobalDataCarriesAppAndDefaults) {
    Write("_variable.csv", {"%name%,%type%,%default%", "gv,g,5"});
    // Asks for fresh global data, so the load must not even be tried.
    systemRoot->SetLong("global_savedata/init", 1);
    ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
    EXPECT_EQ(player->loadGlobalDataCalls, 0);
    IKCDBNode* global = player->GetGlobalNode();
    EXPECT_EQ(global->GetLong("flags/gv"), 5);
    ASSERT_NE(global->GetData("flags/%memory%"), nullptr);
    EXPECT_STREQ(global->GetString("app/name"), "sample");
    // Comes from the default configuration, as this test sets no sound value.
    EXPECT_EQ(global->GetLong("config/v2.0/sound/bgm"), -4);
}

TEST_F(ProjectTest, TextDeclarationsDefineNothing) {
    ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
    // Put in after Init, so the two calls below are what meets these string values; they must
    // define no flag from them.
    player->GetScenarioNode()->SetString("variable/global/text", "x");
    player->GetScenarioNode()->SetString("variable/local/text", "x");
    player->InitGlobalVariables();
    player->InitLocalVariables();
    EXPECT_EQ(player->GetGlobalNode()->GetData("flags/text"), nullptr);
    EXPECT_EQ(player->GetLocalNode()->GetData("flags/text"), nullptr);
}

TEST_F(ProjectTest, TableErrorEndsInit) {
    // The table lacks columns it needs. That ends Init with a message, whereas a table that is
    // absent is skipped.
    Write("_cg.csv", {"%no%", "1"});
    EXPECT_EQ(player->Init(systemRoot.Get(), true), E_FAIL);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"列定義が異常です（cg table)"});
    EXPECT_FALSE(player->IsInitialized());
}

TEST_F(ProjectTest, EachLoadReplacesTheNodes) {
    ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
    ref_ptr<IKCDBNode> project;
    // Keeps the old node alive, so the new one cannot get the same address and make the comparison
    // below meaningless.
    project.ResetCom(player->GetScenarioNode());
    ref_ptr<IKCDBNode> local;
    local.ResetCom(player->GetLocalNode());
    player->InitProject();
    player->InitLocalVariables();
    EXPECT_NE(player->GetScenarioNode(), project.Get());
    EXPECT_NE(player->GetLocalNode(), local.Get());
}

}  // namespace
