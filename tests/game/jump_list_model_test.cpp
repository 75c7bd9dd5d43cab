// The jump list's model against a recording list service: the flags of
// AddItem, what is not added, removal, the commit order; then the tasks and
// the recent saves the game builds from the save enumerations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app_class.h"
#include "game/game_shell_services.h"
#include "game/jump_list.h"
#include "kernel/interface_mng.h"
#include "platform/cp932.h"
#include "platform/jump_list.h"
#include "tests/kernel/app_test_support.h"

namespace jump_list_model_test {

using namespace app_test;
using Record = platform::RecordingJumpList::Record;

// Narrow literals are CP932 already (the execution character set).
std::u16string W(const char* cp932) { return platform::Cp932ToUtf16Exact(cp932, 255).value_or(u"<bad>"); }
std::string A(const char* cp932) { return cp932; }

class SaveShell final : public KLibCounted<IKGameShellServices> {
public:
    bool OpenSaveLoadScreen(std::string&, std::int32_t) override { return false; }
    std::string ChooseInitialSaveFolder() override { return {}; }
    void ForEachNormalSave(const AvgSaveFileVisitor& visit) override {
        for (const AvgSaveFileFacts& save : normal) visit(save);
    }
    void ForEachQuickSave(const AvgSaveFileVisitor& visit) override {
        for (const AvgSaveFileFacts& save : quick) visit(save);
    }
    void ForEachAutoSave(const char* kind, const AvgSaveFileVisitor& visit) override {
        const std::string wanted = kind ? kind : "";
        for (const auto& [saveKind, save] : automatic)
            if (wanted.empty() || wanted == saveKind) visit(save);
    }
    AvgSaveFileFacts GetSaveFileFacts(const char*) override { return {}; }
    void RunMemoryScreen() override {}
    void ShowConfigDialog(const char*) override {}

    std::vector<AvgSaveFileFacts> normal;
    std::vector<AvgSaveFileFacts> quick = std::vector<AvgSaveFileFacts>(10);
    std::vector<std::pair<std::string, AvgSaveFileFacts>> automatic;
};

AvgSaveFileFacts Save(const std::string& path, std::uint64_t time, const std::string& name = "",
                      AvgSaveDate date = {2017, 3, 4, 5, 6, 7}) {
    AvgSaveFileFacts save;
    save.valid = true;
    save.path = path;
    save.fileTime = time;
    save.gameName = name;
    save.date = date;
    return save;
}

class JumpListModelTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Start();
        platform::SetJumpListBackendForTesting(
            [this] { return std::make_unique<platform::RecordingJumpList>(record); });
        GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, shell.Get());
        auto list = std::make_unique<AvgJumpList>(u"Pellamsoft.K19.Demo.Web");
        list->Prepare();
        app->SetJumpList(std::move(list));
    }
    void TearDown() override {
        GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, nullptr);
        platform::SetJumpListBackendForTesting(nullptr);
        app.Reset();
        AppFixture::TearDown();
    }
    AvgJumpList& List() { return *app->GetJumpList(); }
    std::vector<std::u16string> Titles(const char* category) {
        std::vector<std::u16string> titles;
        for (const AvgJumpList::Item& item : List().GetItems(W(category))) titles.push_back(item.title);
        return titles;
    }
    std::vector<std::string> Arguments(const char* category) {
        std::vector<std::string> arguments;
        for (const AvgJumpList::Item& item : List().GetItems(W(category))) arguments.push_back(item.arguments);
        return arguments;
    }

    std::shared_ptr<Record> record = std::make_shared<Record>();
    ref_ptr<SaveShell> shell = ref_ptr<SaveShell>::New();
    ref_ptr<AppClass> app = ref_ptr<AppClass>::New();
};

TEST_F(JumpListModelTest, TheFlagsDecideWhatAnAddDoes) {
    struct Step {
        const char* title;
        const char* arguments;
        std::uint32_t flags;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;  // arguments in category order
    };
    const std::vector<Case> cases = {
        {"appended twice", {{"t", "1", 1}, {"t", "2", 1}}, {"1", "2"}},
        {"keep", {{"t", "1", 1}, {"t", "2", kJumpListKeep}}, {"1"}},
        {"replace", {{"t", "1", 1}, {"t", "2", 1}, {"u", "3", 1}, {"t", "4", kJumpListReplace}}, {"3", "4"}},
        {"keep wins over replace", {{"t", "1", 1}, {"t", "2", kJumpListKeep | kJumpListReplace}}, {"1"}},
        {"front", {{"t", "1", 1}, {"u", "2", kJumpListFront}}, {"2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().RemoveCategory("c");
        for (const Step& step : c.steps) List().AddItem("c", step.title, step.arguments, -1, step.flags);
        EXPECT_EQ(Arguments("c"), c.expected);
    }
    List().AddItem("c", "s", "x", 127, 0x14);
    const AvgJumpList::Item stock = List().GetItems(u"c").back();
    EXPECT_EQ(stock.iconFile, "shell32.dll");
    EXPECT_EQ(stock.iconIndex, 127);
}

TEST_F(JumpListModelTest, TitlesAndCategoriesThatDoNotConvertAreNotAdded) {
    List().AddItem("c", std::string(255, 'a').c_str(), "255", -1, 1);
    List().AddItem("c", std::string(256, 'a').c_str(), "256", -1, 1);
    List().AddItem("c\x81", "t", "bad category", -1, 1);
    List().AddItem("c", "t\x81\x20", "bad title", -1, 1);
    EXPECT_EQ(Arguments("c"), std::vector<std::string>{"255"});
    EXPECT_EQ(List().GetCategoryOrder(), std::vector<std::u16string>{u"c"});
}

TEST_F(JumpListModelTest, RemovalByArgumentsTitleAndCategory) {
    List().AddItem("a", "1", "x", -1, 1);
    List().AddItem("b", "2", "x", -1, 1);
    List().AddItem("b", "3", "y", -1, 1);
    EXPECT_EQ(List().RemoveItem("x"), 0);
    EXPECT_EQ(List().RemoveItem("x"), 1);
    EXPECT_EQ(Arguments("b"), std::vector<std::string>{"y"});
    List().RemoveItemByTitle(u"b", u"3");
    EXPECT_FALSE(List().HasItem("b", "3"));

    // A removed category keeps its place in the commit order.
    List().AddItem(A("タスク").c_str(), "task", "t", -1, 1);
    List().AddItem("later", "l", "l", -1, 1);
    List().RemoveCategory("a");
    List().AddItem("z", "z", "z", -1, 1);
    ASSERT_EQ(List().Commit(), S_OK);
    ASSERT_EQ(record->commits.size(), 1u);
    std::vector<std::u16string> names;
    for (const platform::JumpListGroup& group : record->commits[0]) names.push_back(group.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"タスク", u"later", u"z"}));
    EXPECT_TRUE(record->commits[0][0].links.empty());
    EXPECT_TRUE(record->commits[0][2].userTasks);
    EXPECT_FALSE(record->commits[0][3].userTasks);
}

TEST_F(JumpListModelTest, TitlesTheServiceReportsRemovedAreLeftOutOfTheCommit) {
    record->removedToReport = {u"gone"};
    List().AddItem("c", "gone", "1", -1, 1);
    List().AddItem("c", "kept", "2", -1, 1);
    ASSERT_EQ(List().Commit(), S_OK);
    ASSERT_EQ(record->commits.back()[0].links.size(), 1u);
    EXPECT_EQ(record->commits.back()[0].links[0].arguments, "2");
    record->failCommits = true;
    EXPECT_EQ(List().Commit(), E_FAIL);
}

TEST_F(JumpListModelTest, TheTasksNameTheResumeOnlyWhileAnAbortSaveExists) {
    UpdateJumpListTasks();
    EXPECT_EQ(Arguments("タスク"),
              (std::vector<std::string>{"start_newgame", "open_savefolder", "open_picturefolder"}));
    ASSERT_EQ(record->commits.size(), 1u);
    EXPECT_EQ(record->commits[0][0].links[0].iconIndex, 0);
    EXPECT_TRUE(record->commits[0][0].links[1].stockIcon);
    EXPECT_EQ(record->commits[0][0].links[1].iconIndex, 266);
    EXPECT_EQ(record->commits[0][0].links[2].iconIndex, 127);

    List().RemoveCategory(A("タスク").c_str());
    shell->automatic = {{"abort", Save("/s/AUTOSAVE/abort.sav", 5, "", {2017, 3, 4, 5, 6, 0})}};
    UpdateJumpListTasks();
    EXPECT_EQ(Arguments("タスク"), (std::vector<std::string>{"start_newgame", "load_abortdata", "open_savefolder",
                                                              "open_picturefolder"}));
    EXPECT_EQ(Titles("タスク")[1], W("中断したゲームを再開する(2017/03/04  5:06)"));
    EXPECT_EQ(List().GetItems(W("タスク"))[1].iconIndex, -1);
    // Rebuilt again: still one resume task.
    UpdateJumpListTasks();
    EXPECT_EQ(Arguments("タスク").size(), 4u);
}

TEST_F(JumpListModelTest, TheRecentSavesAreTheNewestOfEveryKindNewestFirst) {
    for (int i = 0; i < 150; ++i) shell->normal.push_back(Save("/n/" + std::to_string(i), 1000 + i, "章"));
    shell->quick[3] = Save("/q/qsave04.sav", 1200, "", {2017, 1, 2, 3, 4, 5});
    shell->quick[9] = Save("/q/qsave10.sav", 10);
    shell->quick[5] = Save("/q/qsave06.sav", 2000);
    shell->quick[5].valid = false;
    shell->automatic = {{"autosave", Save("/a/auto1.sav", 1120)}, {"abort", Save("/a/abort.sav", 1120)}};
    UpdateJumpListRecentSaves();
    const std::vector<std::string> args = Arguments("最近のセーブ");
    ASSERT_EQ(args.size(), 104u);
    EXPECT_EQ(args[0], "load:q 4/q/qsave04.sav");
    EXPECT_EQ(args[1], "load:n00/n/149");
    // Equal times: both kept, the later-listed one first.
    const auto at = [&args](const std::string& a) { return std::find(args.begin(), args.end(), a) - args.begin(); };
    EXPECT_LT(at("load:a00/a/abort.sav"), at("load:a00/a/auto1.sav"));
    EXPECT_EQ(at("load:n00/n/49"), static_cast<std::ptrdiff_t>(args.size()));  // older than the 100 newest
    EXPECT_EQ(args.back(), "load:q10/q/qsave10.sav");
    const std::vector<std::u16string> titles = Titles("最近のセーブ");
    EXPECT_EQ(titles[0], W("04: 01/02 03:04"));
    EXPECT_EQ(titles[1], W("「章」 03/04 05:06"));
    EXPECT_EQ(titles[at("load:a00/a/auto1.sav")], W(" 03/04 05:06"));
    EXPECT_EQ(List().GetItems(W("最近のセーブ"))[0].iconIndex, 3);
    EXPECT_EQ(List().GetItems(W("最近のセーブ"))[1].iconIndex, 2);
    EXPECT_EQ(List().GetItems(W("最近のセーブ"))[at("load:a00/a/auto1.sav")].iconIndex, 4);
    // Rebuilt: replaced, not added to.
    UpdateJumpListRecentSaves();
    EXPECT_EQ(Arguments("最近のセーブ").size(), 104u);
}

}  // namespace jump_list_model_test
