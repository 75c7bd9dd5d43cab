// The jump list follows the save files: after a save from the save screen, a
// deletion or an automatic save its recent saves are rebuilt from the save
// folders and committed; a refused or failed save leaves it alone. A game
// left while it runs puts the resume task in first, once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/save_folders.h"
#include "platform/text/cp932.h"
#include "platform/desktop/jump_list.h"
#include "platform/system/local_time.h"
#include "save/avg_scenario.h"
#include "save/save_data_folder.h"
#include "scenario/scenario_player.h"
#include "tests/scenario/scenario_test_support.h"

namespace save_jump_list_test {

// Puts a recorder in the place of the desktop's jump list and checks what saves, deletions,
// automatic saves and leaving the game commit to it. Commits pile up in a record shared with the
// fixture; a test notes their number, acts, compares the number again and then reads the links of
// the latest one. Files and settings carry over from one case to the next, so the order of the
// cases matters.
platform::LocalDateTime Now() { return {2017, 1, 1, 9, 8, 5, 3, 0}; }

// Text that cannot be converted becomes <bad>, so a comparison fails visibly instead of the test
// crashing.
std::u16string W(const char* cp932) { return platform::Cp932ToUtf16Exact(cp932, 255).value_or(u"<bad>"); }

class SaveJumpListTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::SetLocalTimeSourceForTesting(&Now);
        // Installed before the list is prepared, so that the list reaches the recorder and not the
        // real desktop. The recorders share one record, which the fixture can still read when a
        // recorder is gone.
        platform::SetJumpListBackendForTesting(
            [this] { return std::make_unique<platform::RecordingJumpList>(record); });
        auto list = std::make_unique<AvgJumpList>(u"Pellamsoft.K19.Demo.Web");
        list->Prepare();
        app->SetJumpList(std::move(list));
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        systemRoot->SetLong("savedata/history/autosave", 10);
        CreateSaveFolders();
        normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
        player = ref_ptr<AvgScenario>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
        // The game needs a uid of its own: the automatic save test later copies it to mark the
        // game as just loaded.
        player->NewSaveUid();
        player->UpdateSnapshot("autosave");
        SetScenarioPlayerForTests(player.Get());
    }
    void TearDown() override {
        KLibAtomicFileStream::SetFaultsForTesting({});
        SetScenarioPlayerForTests(nullptr);
        // The application goes first because it holds the jump list; the hook, whose factory
        // captures this fixture, is removed after it and before the fixture ends.
        app.Reset();
        platform::SetJumpListBackendForTesting(nullptr);
        platform::SetLocalTimeSourceForTesting(nullptr);
        player.Reset();
        ScenarioTest::TearDown();
    }

    // The links of a group of the last commit; empty without a commit.
    std::vector<platform::JumpListLink> Committed(const char* group) const {
        // Guards back(), which is undefined on an empty vector. A missing group also gives an
        // empty list, so the tests check the number of commits first.
        if (record->commits.empty()) return {};
        for (const platform::JumpListGroup& committed : record->commits.back())
            if (committed.name == W(group)) return committed.links;
        return {};
    }
    std::vector<std::string> CommittedRecentSaves() const {
        std::vector<std::string> arguments;
        for (const platform::JumpListLink& link : Committed("最近のセーブ")) arguments.push_back(link.arguments);
        return arguments;
    }

    std::shared_ptr<platform::RecordingJumpList::Record> record =
        std::make_shared<platform::RecordingJumpList::Record>();
    ref_ptr<AppClass> app = ref_ptr<AppClass>::New();
    ref_ptr<AvgScenario> player;
    std::string normal;
};

TEST_F(SaveJumpListTest, TheSaveScreensChangesAreCommittedAndFailuresAreNot) {
    const std::string first = normal + "save201701090805030.sav";
    const std::string second = normal + "save201701090805031.sav";
    AvgSaveDataFolder folder(app.Get(), player.Get());
    struct Case {
        const char* what;
        std::function<bool()> act;
        bool result;
        std::vector<std::string> recent;  // after a commit; none: no commit
        bool committed;
    };
    // The cases share the save folder and run in order. The saves give first alone, then second
    // before first; deleting second leaves first, and moving first into the trash commits an empty
    // list. An argument is load:n00 followed by the full path.
    const std::vector<Case> cases = {
        {"a save", [&] { return folder.SaveToFile(first); }, true, {"load:n00" + first}, true},
        {"a save with the disk full",
         [&] {
             KLibAtomicFileStream::SetFaultsForTesting({700, false, false, false});
             const bool saved = folder.SaveToFile(second);
             KLibAtomicFileStream::SetFaultsForTesting({});
             return saved;
         },
         false, {}, false},
        {"a save without a path", [&] { return folder.SaveToFile(""); }, false, {}, false},
        {"a second save", [&] { return folder.SaveToFile(second); }, true, {"load:n00" + second, "load:n00" + first},
         true},
        {"a deletion for good", [&] { return folder.DeleteFile(second, false); }, true, {"load:n00" + first}, true},
        {"a deletion of a missing file", [&] { return folder.DeleteFile(second, false); }, false, {}, false},
        {"a deletion into the trash", [&] { return folder.DeleteFile(first, true); }, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t commits = record->commits.size();
        EXPECT_EQ(c.act(), c.result);
        // Fatal, because the list read next would otherwise come from an older commit.
        ASSERT_EQ(record->commits.size(), commits + (c.committed ? 1 : 0));
        if (c.committed) {
            EXPECT_EQ(CommittedRecentSaves(), c.recent);
        }
    }

    // Without the application, nothing is committed.
    AvgSaveDataFolder withoutApplication(nullptr, player.Get());
    const std::size_t commits = record->commits.size();
    EXPECT_TRUE(withoutApplication.SaveToFile(first));
    EXPECT_EQ(record->commits.size(), commits);
}

TEST_F(SaveJumpListTest, OnlyAWrittenAutomaticSaveIsCommitted) {
    struct Case {
        const char* what;
        std::function<void()> before;
        HRESULT result;
        std::size_t recentSaves;
    };
    // The cases change the same game in turn: the second switches automatic saves off with 0, the
    // third switches them on again, so that only the matching uid can be the reason for its
    // refusal.
    const std::vector<Case> cases = {
        {"a game that moved on", [] {}, S_OK, 1},
        {"no save allowed", [this] { systemRoot->SetLong("savedata/history/autosave", 0); }, E_FAIL, 0},
        {"right after a load",
         [this] {
             systemRoot->SetLong("savedata/history/autosave", 10);
             player->GetLocalNode()->SetString("autosave/lastload_saveuid",
                                               player->GetLocalNode()->GetString("game/save/uid"));
         },
         E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const std::size_t commits = record->commits.size();
        EXPECT_EQ(player->AutoSavePoint(), c.result);
        ASSERT_EQ(record->commits.size(), commits + (c.result == S_OK ? 1 : 0));
        if (c.result != S_OK) continue;
        const std::vector<std::string> recent = CommittedRecentSaves();
        // Fatal because the next line reads the first element. There only the beginning is
        // compared: load:a00 and the automatic save folder, without the file name.
        ASSERT_EQ(recent.size(), c.recentSaves);
        EXPECT_EQ(recent[0].rfind("load:a00" + GetAutoSaveFolder(false), 0), 0u) << recent[0];
    }
}

TEST_F(SaveJumpListTest, LeavingAGamePutsOneResumeTaskInFirst) {
    // An older resume task with the same argument but a 2016 date. Adding it commits nothing, so
    // the one commit counted below comes from SaveAbort, and the one task with the new date shows
    // that the old one was replaced.
    app->GetJumpList()->AddItem(kJumpListTasks, "中断したゲームを再開する(2016/1/1 0:0)", AvgScenario::kResumeArgument, -1,
                                1);
    // Outside a run no abort save is written; the task goes in all the same.
    ASSERT_EQ(player->SaveAbort(), S_OK);
    ASSERT_EQ(record->commits.size(), 1u);
    const std::vector<platform::JumpListLink> tasks = Committed("タスク");
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].arguments, "load_abortdata");
    // The time comes from Now: 9 January 2017, 8:05, printed without leading zeros.
    EXPECT_EQ(tasks[0].title, W("中断したゲームを再開する(2017/1/9 8:5)"));
}

}  // namespace save_jump_list_test
