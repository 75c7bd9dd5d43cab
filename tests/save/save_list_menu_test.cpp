// The save list filled from real save files: the new-save slot offered only
// on the save screen's normal tab below the limit, damaged saves left out of
// the normal tab and shown disabled in the quick tab, the "new" marks over
// all tabs, and a rating or name whose write fails leaving the file and the
// record as they were.
#include "save/save_list_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "kernel/counter.h"
#include "kernel/save_folders.h"
#include "save/save_list_item.h"
#include "save/save_load_image_path.h"
#include "scenario/save_image.h"
#include "scenario/scenario_player.h"
#include "tests/scenario/scenario_test_support.h"

namespace save_list_menu_test {

namespace fs = std::filesystem;
using save_test_files::Os;
using save_test_files::ReadAll;
using save_test_files::SavingPlayer;
using save_test_files::StartSavingPlayer;
using Bytes = std::vector<char>;

// Fills AvgSaveDataListMenu from save files that a player has really written, whole or cut short,
// and checks what its items show, allow and send. Filled sets the screen mode in the shared image
// path object and in the list before Setup fills it; mode 0 is the save screen, mode 1 the load
// screen. Items keep time, so the frame counter is registered before one exists and taken away
// after the player is released. Failed writes are simulated by faults set just around the calls
// that write.
class SaveListMenuFillTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        mng->RegisterInstance(IID_IKCounter, clock.Get());
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        CreateSaveFolders();
        normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
        quick = GetQuickSaveFolder(false) + "\\";
        automatic = GetAutoSaveFolder(false) + "\\";
        player = StartSavingPlayer(systemRoot.Get());
        ASSERT_TRUE(player);
        // The mode is shared and Filled changes it, so the value found here is put back in
        // TearDown.
        pictureMode = GetSaveLoadImagePath().GetMode();
    }
    void TearDown() override {
        GetSaveLoadImagePath().SetMode(pictureMode);
        KLibAtomicFileStream::SetFaultsForTesting({});
        SetScenarioPlayerForTests(nullptr);
        player.Reset();
        mng->RegisterInstance(IID_IKCounter, nullptr);
        ScenarioTest::TearDown();
    }

    std::string Save(const std::string& path) {
        EXPECT_EQ(player->SaveToFile(path.c_str(), nullptr), S_OK) << path;
        return path;
    }
    // Starts from a valid save and cuts it to the given length, so what remains is the true
    // beginning of a save. A length beyond the file's would pad it with zeros instead.
    std::string Damaged(const std::string& path, std::size_t length) {
        Save(path);
        Bytes bytes = ReadAll(path);
        bytes.resize(length);
        std::ofstream(Os(path), std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                        static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A negative limit removes the whole savedata node, so that the setting is absent rather than
    // a number.
    void SetLimit(std::int32_t limit) {
        if (limit < 0) {
            player->GetSystemRoot()->RemoveNode("savedata");
        } else {
            player->GetSystemRoot()->SetLong("savedata/maxsavefile", limit);
        }
    }
    ref_ptr<AvgSaveDataListMenu> Filled(std::int32_t listId, std::int32_t mode) {
        GetSaveLoadImagePath().SetMode(mode);
        auto list = ref_ptr<AvgSaveDataListMenu>::New(listId, mode, 0);
        list->Setup();
        return list;
    }
    static std::vector<std::string> Kinds(AvgSaveDataListMenu& list) {
        std::vector<std::string> kinds;
        for (std::int32_t i = 0; i < list.GetItemCount(); ++i) {
            // An empty position becomes (none), so a gap shows up in the comparison instead of
            // being dereferenced.
            AvgSaveDataItem2* item = list.GetSaveItem(i);
            kinds.push_back(item ? item->GetSaveKind() : "(none)");
        }
        return kinds;
    }

    std::string normal;
    std::string quick;
    std::string automatic;
    ref_ptr<SavingPlayer> player;
    ref_ptr<KLibCounter> clock = ref_ptr<KLibCounter>::New();
    // TearDown also runs when SetUp fails before it has read the mode, and then sets this value.
    std::int32_t pictureMode = 2;
};

TEST_F(SaveListMenuFillTest, TheNewSlotComesFirstOnlyOnTheSaveScreensNormalTabBelowTheLimit) {
    Save(normal + "save201701090805030.sav");
    Save(normal + "save201701090805031.sav");
    Damaged(normal + "save201701090805032.sav", 611);
    struct Case {
        std::int32_t mode;
        std::int32_t limit;  // -1: absent
        std::vector<std::string> kinds;
    };
    // Two whole saves are below a limit of 5, so the slot leads the list; with a limit of 2 they
    // already fill it. Without a limit setting, and on the load screen, no slot is offered.
    const Case cases[] = {
        {0, 5, {"new", "normal", "normal"}},
        {0, 2, {"normal", "normal"}},
        {0, -1, {"normal", "normal"}},
        {1, 5, {"normal", "normal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " limit " << c.limit);
        SetLimit(c.limit);
        const ref_ptr<AvgSaveDataListMenu> list = Filled(AvgSaveDataListMenu::kNormal, c.mode);
        EXPECT_EQ(Kinds(*list), c.kinds) << "the damaged save is not listed";
        for (std::int32_t i = 0; i < list->GetItemCount(); ++i) EXPECT_EQ(list->GetSaveItem(i)->GetIndex(), i);
    }
}

TEST_F(SaveListMenuFillTest, TheQuickTabShowsTenSlotsDisabledWhereBadOrMissingAndOnlyOnTheLoadScreen) {
    Save(quick + MakeQuickSaveFileName(0));
    // Counted from 0, slot 0 is good, slot 2 is empty, slot 3 is cut to 617 bytes and the other
    // seven have no file; the nine bad ones must look alike.
    Damaged(quick + MakeQuickSaveFileName(2), 0);
    Damaged(quick + MakeQuickSaveFileName(3), 612 + 5);
    Save(automatic + "autosave_menu_01.sav");
    SetLimit(1000);
    const ref_ptr<AvgSaveDataListMenu> slots = Filled(AvgSaveDataListMenu::kQuick, 1);
    ASSERT_EQ(slots->GetItemCount(), 10);
    for (std::int32_t i = 0; i < 10; ++i) {
        AvgSaveDataItem2* item = slots->GetSaveItem(i);
        ASSERT_NE(item, nullptr);
        const bool good = i == 0;
        EXPECT_EQ(item->GetSaveKind(), good ? "normal" : "disable") << i;
        EXPECT_EQ(item->IsEnable(), good) << i;
        EXPECT_EQ(item->CanExec(), good) << i;
        EXPECT_FALSE(!good && (item->CanRename() || item->CanDelete())) << i;
        EXPECT_EQ(item->GetSavePath().empty(), !good) << "a disabled item has no path to send";
    }
    // One automatic save gives one item, with no placeholders as in the quick tab. On the save
    // screen both tabs stay empty, even with a limit of 1000 that leaves room for new saves.
    EXPECT_EQ(Filled(AvgSaveDataListMenu::kAuto, 1)->GetItemCount(), 1);
    EXPECT_EQ(Filled(AvgSaveDataListMenu::kQuick, 0)->GetItemCount(), 0);
    EXPECT_EQ(Filled(AvgSaveDataListMenu::kAuto, 0)->GetItemCount(), 0);
}

TEST_F(SaveListMenuFillTest, TheNewestSavesOfAllTabsCarryTheirRank) {
    // The saves are written moments apart, so their ages are set through the last write time,
    // which the ranking goes by.
    const auto aged = [](const std::string& path, std::chrono::hours age) {
        fs::last_write_time(Os(path), fs::file_time_type::clock::now() - age);
        return path;
    };
    const std::string hourOld = aged(Save(normal + "save201701090805030.sav"), std::chrono::hours(1));
    const std::string quickOne = aged(Save(quick + MakeQuickSaveFileName(0)), std::chrono::hours(2));
    const std::string threeDays = aged(Save(normal + "save201701090805031.sav"), std::chrono::hours(72));
    const std::string fourDays = aged(Save(normal + "save201701090805032.sav"), std::chrono::hours(96));
    SetLimit(1000);
    const ref_ptr<AvgSaveDataListMenu> list = Filled(AvgSaveDataListMenu::kNormal, 0);
    list->UpdateNewMarks();
    std::map<std::string, std::int32_t> newness;
    for (std::int32_t i = 0; i < list->GetItemCount(); ++i) {
        AvgSaveDataItem2* item = list->GetSaveItem(i);
        // The slot also returns a path, a freshly made one, so it gets a fixed key that the
        // expected map can name.
        newness[item->GetSaveKind() == "new" ? "slot" : item->GetSavePath()] = item->GetNewness();
    }
    // The quick save is second newest: no normal item gets 2; the save three
    // days old is third and still marked, the walk then stops.
    const std::map<std::string, std::int32_t> expected = {
        {"slot", 0}, {hourOld, 1}, {threeDays, 3}, {fourDays, 0}};
    EXPECT_EQ(newness, expected);
    (void)quickOne;
}

TEST_F(SaveListMenuFillTest, ARatingOrNameThatCannotBeWrittenLeavesTheFileAndTheRecordAsTheyWere) {
    const std::string path = Save(normal + "save201701090805030.sav");
    AVGSaveFileInfo(path).SetGameName("前の名前");
    AVGSaveFileInfo(path).SetStar(2);
    const Bytes before = ReadAll(path);
    const KLibAtomicFileStream::Faults faults[] = {
        {100, false, false, false}, {-1, true, false, false}, {-1, false, false, true}};
    for (const KLibAtomicFileStream::Faults& fault : faults) {
        // Loaded before the fault is set, so that only the writing fails. A new record for each
        // fault keeps values left in memory by one case out of the next.
        AVGSaveFileInfo save(path);
        ASSERT_TRUE(save.IsValid());
        KLibAtomicFileStream::SetFaultsForTesting(fault);
        EXPECT_FALSE(save.SetStar(5));
        EXPECT_FALSE(save.SetGameName("新しい名前"));
        KLibAtomicFileStream::SetFaultsForTesting({});
        // Asked of the same object whose setters failed: a value changed in memory despite the
        // failed write would show here as 5.
        EXPECT_EQ(save.GetStar(), 2) << "the record says what the file holds";
        EXPECT_EQ(save.GetGameName(), "前の名前");
        EXPECT_EQ(ReadAll(path), before);
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Os(normal)))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"save201701090805030.sav"}) << "no temporary left";
}

TEST_F(SaveListMenuFillTest, SlotsAndDisabledItemsSendOnlyWhatTheyMay) {
    std::vector<AvgUICallbackStatus> sent;
    // Keeps a copy of what an item sends. The callback refers to the local vector, which is
    // declared first and so outlives the slot below.
    const AvgUICallback record = [&sent](const AvgUICallbackStatus& r) { sent.push_back(r); };
    GetSaveLoadImagePath().SetMode(0);

    // The new-save slot makes its file name once and keeps it.
    const auto slot = ref_ptr<AvgSaveDataItem2>::New(4, record);
    // The data index 4 and the list index 2 differ, so the checks below can tell which one is sent
    // where.
    slot->SetIndex(2);
    const std::string path = slot->GetSavePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(slot->GetSavePath(), path);
    EXPECT_EQ(slot->GetTitle(), "新規ファイルへセーブ");
    EXPECT_FALSE(slot->CanRename());
    EXPECT_FALSE(slot->CanDelete());
    EXPECT_TRUE(slot->CanExec());
    // The first call sends select, the second exec; only exec adds the kind, here new, after the
    // path.
    slot->OnPressStart(true);
    slot->OnPressStart(false);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "select");
    EXPECT_EQ(sent[0].values, std::vector<std::int32_t>{4}) << "the data index";
    EXPECT_EQ(sent[0].strings, std::vector<std::string>{path});
    EXPECT_EQ(sent[1].name, "exec");
    EXPECT_EQ(sent[1].strings, (std::vector<std::string>{path, "new"}));
    EXPECT_EQ(sent[1].index, 2) << "the list index";
    EXPECT_FALSE(slot->Delete()) << "a slot is never deleted";

    // Written, the slot becomes a save of that path.
    Save(path);
    // Called once the file exists; from then on the same item is an ordinary save that can be
    // renamed, under the path it had as a slot.
    slot->RealizeNow();
    EXPECT_EQ(slot->GetSaveKind(), "normal");
    EXPECT_EQ(slot->GetSavePath(), path);
    EXPECT_TRUE(slot->CanRename());

    // A damaged file: disabled, no path, nothing sent, nothing allowed.
    sent.clear();
    const auto damaged = ref_ptr<AvgSaveDataItem2>::New(0, Damaged(normal + "save201701090805039.sav", 300), true);
    EXPECT_FALSE(damaged->IsEnable());
    damaged->OnPressStart(true);
    damaged->OnPressStart(false);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(damaged->CanRename() || damaged->CanDelete() || damaged->CanExec());
    // The calls themselves refuse as well, so the rule does not depend on a caller asking
    // CanRename or CanDelete first.
    EXPECT_FALSE(damaged->Rename());
    EXPECT_FALSE(damaged->Delete());
    EXPECT_EQ(damaged->GetTitle(), "");
    EXPECT_EQ(damaged->GetDateText(true), "");
}

TEST_F(SaveListMenuFillTest, TheProtagonistsNameComesFromTheSaveWhenItEnablesOne) {
    const std::string path = Save(normal + "save201701090805030.sav");
    const auto item = ref_ptr<AvgSaveDataItem2>::New(0, path, AvgUICallback{}, false);
    EXPECT_EQ(item->GetPlayerName("both"), "山田太郎") << "the built-in names while the save enables none";
    // The tree belongs to the item's loaded file info. Changing it is enough: GetPlayerName gives
    // the new names on the next call, so the test does not have to rewrite the save.
    IKCDBNode* tree = item->GetFileInfo().GetSaveInfoTree();
    ASSERT_NE(tree, nullptr);
    tree->SetLong("game/namemod/enable", 1);
    tree->SetString("game/namemod/current/last", "鈴木");
    tree->SetString("game/namemod/current/first", "一郎");
    EXPECT_EQ(item->GetPlayerName("first"), "一郎");
    EXPECT_EQ(item->GetPlayerName("last"), "鈴木");
    // Both is the last name followed by the first, with nothing between.
    EXPECT_EQ(item->GetPlayerName("both"), "鈴木一郎");
}

}  // namespace save_list_menu_test
