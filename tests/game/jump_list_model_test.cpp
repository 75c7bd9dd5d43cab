// The jump list's model against a recording list service: the flags of
// AddItem, what is not added, removal, the commit order; then the tasks and
// the recent saves the game builds from the save folders of a temporary
// user folder (a fake player decides which files are valid saves and
// names them).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/log_file.h"
#include "kernel/save_folders.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/jump_list.h"
#include "platform/files/file_facts.h"
#include "platform/system/local_time.h"
#include "platform/text/cp932.h"
#include "scenario/scenario_player.h"
#include "tests/fixtures/temp_home.h"
#include "tests/kernel/app_test_support.h"
#include "tests/ui/fake_sc_player.h"

namespace jump_list_model_test {

using namespace app_test;
using Record = platform::RecordingJumpList::Record;

// Narrow literals are CP932 already (the execution character set).
std::u16string W(const char* cp932) { return platform::Cp932ToUtf16Exact(cp932, 255).value_or(u"<bad>"); }
std::string A(const char* cp932) { return cp932; }

// Paths built by the game's folder functions may hold backslashes, while std::ofstream in these
// tests needs forward slashes. Only the copy handed to the stream is changed; the path in its
// first spelling stays the one used for lookups and arguments.
std::string OsPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// 2017/03/04 05:06:07 local time, as a universal file time.
std::uint64_t SaveMoment() {
    std::uint64_t fileTime = 0;
    // The third field is the day of the week (6, a Saturday) and the day of the month, 4, follows
    // it. The calendar time is local, so the titles show 05:06 in whatever time zone the test
    // runs.
    EXPECT_TRUE(platform::FileTimeOfLocalCalendar({2017, 3, 6, 4, 5, 6, 7, 0}, fileTime));
    return fileTime;
}

// Puts a real AvgJumpList, owned by the application, on top of a recording backend, with save
// folders in a temporary home and a fake player. The hooks set here capture the fixture, so
// TearDown has to clear them before the members go.
class JumpListModelTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Start();
        // Set before the list is made and prepared, so that its commits land in the record the
        // test holds.
        platform::SetJumpListBackendForTesting(
            [this] { return std::make_unique<platform::RecordingJumpList>(record); });
        home.SetUserFolders();
        folders.SetNames("maker", "product");
        folders.SetBaseKind(folders.GetDefaultKind(), nullptr);
        SetCurrentSpecialFolderSource([this] { return &folders; });
        // The folders must have their names and base, and the source must point at them, before
        // this creates them.
        CreateSaveFolders();
        // A save is valid when its file holds something.
        player->isValidSave = [](const char* path) {
            const platform::FileFacts facts = platform::GetFileFacts(path);
            return facts.exists && facts.size > 0;
        };
        SetScenarioPlayerForTests(player.Get());
        auto list = std::make_unique<AvgJumpList>(u"Pellamsoft.K19.Demo.Web");
        list->Prepare();
        // The application takes the list over. List() reaches it through the application, so it
        // works only from here until TearDown resets app.
        app->SetJumpList(std::move(list));
    }
    void TearDown() override {
        SetScenarioPlayerForTests(nullptr);
        SetCurrentSpecialFolderSource(nullptr);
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

    // A file in a save folder written at the moment plus `later` (100 ns
    // units); empty for an invalid save. Its name when one is given.
    std::string SaveFile(const std::string& folder, const std::string& name, std::uint64_t later,
                         const std::string& gameName = "", bool valid = true) {
        std::string path = folder;
        AppendPathSeparator(path);
        path += name;
        // The stream is a temporary and closes at the end of this statement. The times are set
        // afterwards, because writing would replace them. An invalid save is an empty file, which
        // the player's isValidSave rejects by its size.
        std::ofstream(OsPath(path), std::ios::binary) << (valid ? "save" : "");
        EXPECT_TRUE(platform::SetFileTimes(path, SaveMoment() + later, SaveMoment() + later));
        if (!gameName.empty()) {
            // Keyed by the path as the folder functions spell it, not by OsPath's form, because
            // the player is asked about the save by that spelling.
            player->saveInfos[path] = ref_ptr<KLibCDBNode>::New();
            player->saveInfos[path]->SetString("game/name", gameName.c_str());
        }
        return path;
    }

    TempHome home;
    KLibSpecialFolder folders;
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    // Shared between the test and each backend the hook makes, so the test can read commits and
    // set failures from outside.
    std::shared_ptr<Record> record = std::make_shared<Record>();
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
    // The title decides what counts as the same item. In "replace" both items titled t go and the
    // new one is appended after u, leaving 3, 4. In "keep" the t already there stops the add.
    const std::vector<Case> cases = {
        {"appended twice", {{"t", "1", 1}, {"t", "2", 1}}, {"1", "2"}},
        {"keep", {{"t", "1", 1}, {"t", "2", kJumpListKeep}}, {"1"}},
        {"replace", {{"t", "1", 1}, {"t", "2", 1}, {"u", "3", 1}, {"t", "4", kJumpListReplace}}, {"3", "4"}},
        {"keep wins over replace", {{"t", "1", 1}, {"t", "2", kJumpListKeep | kJumpListReplace}}, {"1"}},
        {"front", {{"t", "1", 1}, {"u", "2", kJumpListFront}}, {"2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one category, so what the case before left must go first.
        List().RemoveCategory("c");
        for (const Step& step : c.steps) List().AddItem("c", step.title, step.arguments, -1, step.flags);
        EXPECT_EQ(Arguments("c"), c.expected);
    }
    // With these flags the item goes to the end, takes its icon from the system's icon library and
    // keeps the index it was given.
    List().AddItem("c", "s", "x", 127, 0x14);
    const AvgJumpList::Item stock = List().GetItems(u"c").back();
    EXPECT_EQ(stock.iconFile, "shell32.dll");
    EXPECT_EQ(stock.iconIndex, 127);
}

// A title of 255 characters is the longest that converts. In the two other refused adds a CP932
// lead byte has no valid second byte: the string ends after it, or a blank follows.
TEST_F(JumpListModelTest, TitlesAndCategoriesThatDoNotConvertAreNotAdded) {
    List().AddItem("c", std::string(255, 'a').c_str(), "255", -1, 1);
    List().AddItem("c", std::string(256, 'a').c_str(), "256", -1, 1);
    List().AddItem("c\x81", "t", "bad category", -1, 1);
    List().AddItem("c", "t\x81\x20", "bad title", -1, 1);
    EXPECT_EQ(Arguments("c"), std::vector<std::string>{"255"});
    // The refused category must not take a place in the order either, or a later commit would
    // carry an empty group for it.
    EXPECT_EQ(List().GetCategoryOrder(), std::vector<std::u16string>{u"c"});
}

TEST_F(JumpListModelTest, RemovalByArgumentsTitleAndCategory) {
    List().AddItem("a", "1", "x", -1, 1);
    List().AddItem("b", "2", "x", -1, 1);
    List().AddItem("b", "3", "y", -1, 1);
    // One call takes out one item. The results match the place of the category it leaves: a is 0,
    // and b is still 1 although a is empty by then.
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
    // By now a was removed and b lost its items one by one, yet both keep the places they got when
    // first added, and z, added after the removal, comes last.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"タスク", u"later", u"z"}));
    EXPECT_TRUE(record->commits[0][0].links.empty());
    // The task category is told from the others by its name and is committed as the user's tasks,
    // wherever it stands in the order.
    EXPECT_TRUE(record->commits[0][2].userTasks);
    EXPECT_FALSE(record->commits[0][3].userTasks);
}

TEST_F(JumpListModelTest, TitlesTheServiceReportsRemovedAreLeftOutOfTheCommit) {
    // The service's report names titles, not arguments, and has to be in place before the commit
    // that asks for it.
    record->removedToReport = {u"gone"};
    List().AddItem("c", "gone", "1", -1, 1);
    List().AddItem("c", "kept", "2", -1, 1);
    ASSERT_EQ(List().Commit(), S_OK);
    ASSERT_EQ(record->commits.back()[0].links.size(), 1u);
    EXPECT_EQ(record->commits.back()[0].links[0].arguments, "2");
}

// A list the service could not store fails the commit that learns of it (or
// FinishCommits), and the log tells of it, once per failure.
TEST_F(JumpListModelTest, AListThatCouldNotBeStoredFailsTheCommitAndIsLogged) {
    folders.SetLogFolder(home.Root() + "/logs/");
    // Closed so that a log already open does not go on taking the lines in its former place.
    SystemLog().Close();
    const auto logLines = [this] {
        std::ifstream log(home.Root() + "/logs/system.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    };
    // The log ends its lines with CR LF. The test reads it in binary and getline drops only the
    // LF, so the CR stays.
    const std::string failure = std::string("×ジャンプリストを保存できませんでした") + "\r";
    List().AddItem("c", "kept", "2", -1, 1);
    EXPECT_EQ(List().Commit(), S_OK);
    EXPECT_EQ(List().FinishCommits(), S_OK);
    EXPECT_TRUE(logLines().empty());
    record->failCommits = true;
    EXPECT_EQ(List().Commit(), E_FAIL);
    EXPECT_EQ(logLines(), std::vector<std::string>{failure});
    EXPECT_EQ(List().Commit(), E_FAIL);
    EXPECT_EQ(logLines(), (std::vector<std::string>{failure, failure}));
    SystemLog().Close();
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

    // Cleared so that the order checked next comes from one fresh build, with the resume task in
    // second place.
    List().RemoveCategory(A("タスク").c_str());
    const std::string abort = SaveFile(GetAutoSaveFolder(false), "abort201703040506070.sav", 0);
    player->autoSaves["abort"] = {ScAutoSaveEntry{}};
    std::snprintf(player->autoSaves["abort"][0].path, sizeof player->autoSaves["abort"][0].path, "%s", abort.c_str());
    UpdateJumpListTasks();
    EXPECT_EQ(Arguments("タスク"), (std::vector<std::string>{"start_newgame", "load_abortdata", "open_savefolder",
                                                              "open_picturefolder"}));
    // The time is the abort file's own. The hour is padded with a blank here, hence two blanks
    // before 5:06, while the recent saves write 05:06.
    EXPECT_EQ(Titles("タスク")[1], W("中断したゲームを再開する(2017/03/04  5:06)"));
    EXPECT_EQ(List().GetItems(W("タスク"))[1].iconIndex, -1);
    // Rebuilt again: still one resume task.
    UpdateJumpListTasks();
    EXPECT_EQ(Arguments("タスク").size(), 4u);

    // The abort save is listed, but its file is no save: no resume task.
    std::ofstream(OsPath(abort), std::ios::trunc);
    List().RemoveCategory(A("タスク").c_str());
    UpdateJumpListTasks();
    EXPECT_EQ(Arguments("タスク").size(), 3u);
}

TEST_F(JumpListModelTest, TheRecentSavesAreTheNewestOfEveryKindNewestFirst) {
    // Times in 100 ns steps after the moment, so every date shows 03/04 05:06.
    std::vector<std::string> normal;
    // Save i is written at step 1000 + i, so the saves run from 1000 to 1149 and a higher index is
    // newer.
    for (int i = 0; i < 150; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "save201703040%05d0.sav", i);
        normal.push_back(SaveFile(GetSaveFolder(kNormalSaveListId, false), name, 1000 + i, "章"));
    }
    const std::string quick = GetQuickSaveFolder(false);
    const std::string quick4 = SaveFile(quick, "qsave04.sav", 1200);
    const std::string quick10 = SaveFile(quick, "qsave10.sav", 10);
    SaveFile(quick, "qsave06.sav", 2000, "", false);
    // Of one time: the abort save sorts first in its folder, so it is listed
    // first.
    const std::string automatic = SaveFile(GetAutoSaveFolder(false), "auto201703040506070.sav", 1120);
    const std::string abort = SaveFile(GetAutoSaveFolder(false), "abort201703040506070.sav", 1120);
    UpdateJumpListRecentSaves();
    const std::vector<std::string> args = Arguments("最近のセーブ");
    // 100 of the 150 normal saves, two quick saves and two automatic ones. The empty qsave06 is
    // the newest file of all but no valid save, so it is missing.
    ASSERT_EQ(args.size(), 104u);
    // Step 1200 is newer than the last normal save at 1149. The slot number fills two places, so
    // slot 4 is written "q 4" and slot 10 "q10".
    EXPECT_EQ(args[0], "load:q 4" + quick4);
    EXPECT_EQ(args[1], "load:n00" + normal[149]);
    // Equal times: both kept, the later-listed one first.
    const auto at = [&args](const std::string& a) { return std::find(args.begin(), args.end(), a) - args.begin(); };
    EXPECT_LT(at("load:a00" + automatic), at("load:a00" + abort));
    // The search gives the list's size when nothing is found. Steps 1050 to 1149 are the newest
    // 100, so save 49 at step 1049 is the first left out.
    EXPECT_EQ(at("load:n00" + normal[49]), static_cast<std::ptrdiff_t>(args.size()));  // older than the 100 newest
    // At step 10 this quick save is older than every normal save that was dropped, so the limit of
    // 100 does not push it out.
    EXPECT_EQ(args.back(), "load:q10" + quick10);
    const std::vector<std::u16string> titles = Titles("最近のセーブ");
    // A quick save is titled by its slot, a named save by its name in brackets. A save with
    // neither keeps just the blank before its date.
    EXPECT_EQ(titles[0], W("04: 03/04 05:06"));
    EXPECT_EQ(titles[1], W("「章」 03/04 05:06"));
    EXPECT_EQ(titles[at("load:a00" + automatic)], W(" 03/04 05:06"));
    EXPECT_EQ(List().GetItems(W("最近のセーブ"))[0].iconIndex, 3);
    EXPECT_EQ(List().GetItems(W("最近のセーブ"))[1].iconIndex, 2);
    EXPECT_EQ(List().GetItems(W("最近のセーブ"))[at("load:a00" + automatic)].iconIndex, 4);
    // Rebuilt: replaced, not added to.
    UpdateJumpListRecentSaves();
    EXPECT_EQ(Arguments("最近のセーブ").size(), 104u);
}

}  // namespace jump_list_model_test
