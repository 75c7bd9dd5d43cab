// The save/load screen's own commands on the real player's files, with the
// question answered by the test's keyboard: a save over an existing save
// that fails says so and leaves the old file as it was, the delete question
// opens on "no", and the list's keys and wheel move through the saves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "kernel/startup_tables.h"
#include "save/save_data_folder.h"
#include "save/save_list_item.h"
#include "save/save_list_menu.h"
#include "save/save_load_image_path.h"
#include "save/save_screens.h"
#include "scenario/save_file_info.h"
#include "tests/save/quick_slot_fixture.h"

namespace save_screen_commands_test {

namespace fs = std::filesystem;
using namespace quick_slot_fixture;
using Bytes = std::vector<char>;
using save_test_files::Os;
using save_test_files::ReadAll;

class SaveScreenCommandsTest : public QuickSlotFixture {
protected:
    void SetUp() override {
        QuickSlotFixture::SetUp();
        normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
        pictureMode = GetSaveLoadImagePath().GetMode();
        // The question's buttons, which take the focus.
        ref_ptr<IKBg> buttons = MakeStateStrip(90, 20, {{"off"}, {"on"}, {"off focus", "add"}});
        AddLayer(*buttons, "%parts", 0, KLibRect{0, 0, 30, 20}, "ok");
        AddLayer(*buttons, "%parts", 1, KLibRect{30, 0, 60, 20}, "yes");
        AddLayer(*buttons, "%parts", 2, KLibRect{60, 0, 90, 20}, "no");
        pictures->pictures["pic/parts/common/cmn_buttons.png"] = buttons;
    }
    void TearDown() override {
        KLibAtomicFileStream::SetFaultsForTesting({});
        std::error_code ignored;
        fs::permissions(Os(normal), fs::perms::owner_all, fs::perm_options::add, ignored);
        GetSaveLoadImagePath().SetMode(pictureMode);
        QuickSlotFixture::TearDown();
    }
    std::string Save(const std::string& path, const std::string& name = "") {
        EXPECT_EQ(player->SaveToFile(path.c_str(), nullptr), S_OK) << path;
        if (!name.empty()) {
            AVGSaveFileInfo info(path);
            EXPECT_TRUE(info.SetGameName(name));
        }
        return path;
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Os(normal)))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string normal;
    std::int32_t pictureMode = 2;
};

// Saving over an existing save where the write cannot complete (a short
// write, the sync or the commit failing, a folder that takes no file): the
// failure's notice, the old file byte for byte, nothing else left in the
// folder. The same save on a sound disk replaces the file with its notice.
TEST_F(SaveScreenCommandsTest, AFailedSaveOverAnExistingSaveKeepsTheOldFile) {
    player->GetConfigNode()->SetLong("control/bypass_conf_save", 1);
    const std::string path = Save(normal + "save201701090805030.sav", "camp");
    const Bytes old = ReadAll(path);
    struct Case {
        const char* what;
        KLibAtomicFileStream::Faults faults;
        bool readOnlyFolder;
        bool saved;
    };
    KLibAtomicFileStream::Faults shortWrite;
    shortWrite.writeLimit = 700;
    KLibAtomicFileStream::Faults sync;
    sync.failSync = true;
    KLibAtomicFileStream::Faults rename;
    rename.failRename = true;
    std::vector<Case> cases = {
        {"a short write", shortWrite, false, false},
        {"the sync", sync, false, false},
        {"the commit", rename, false, false},
    };
    // Permissions bind no superuser.
    if (geteuid() != 0) cases.push_back({"a read-only folder", {}, true, false});
    cases.push_back({"a sound disk", {}, false, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnlyFolder) fs::permissions(Os(normal), fs::perms::owner_write, fs::perm_options::remove);
        KLibAtomicFileStream::SetFaultsForTesting(c.faults);
        const std::size_t noticesBefore = Notices().size();
        EXPECT_EQ(save::SaveToListItem(path), c.saved);
        KLibAtomicFileStream::SetFaultsForTesting({});
        fs::permissions(Os(normal), fs::perms::owner_all, fs::perm_options::add);
        AppFrame();
        EXPECT_EQ(Files(), std::vector<std::string>{"save201701090805030.sav"});
        EXPECT_EQ(ReadAll(path) == old, !c.saved);
        ASSERT_EQ(Notices().size(), noticesBefore + 1);
        EXPECT_EQ(Notices().back(), c.saved ? "セーブしました。" : "セーブに失敗しました。");
    }
}

// A rename or a rating that the file cannot take (a full disk) tells the
// player, and the record keeps what the file holds, which the list shows.
TEST_F(SaveScreenCommandsTest, ANameOrRatingThatCannotBeWrittenSaysSo) {
    const std::string path = Save(normal + "save201701090805030.sav", "camp");
    ASSERT_TRUE(AVGSaveFileInfo(path).SetStar(2));
    struct Case {
        const char* what;
        std::function<bool(AVGSaveFileInfo&)> change;
        const char* notice;
    };
    const Case cases[] = {
        {"a rename", [](AVGSaveFileInfo& save) { return RenameSave(save, "dusk"); },
         "セーブデータの名前を変更できませんでした。"},
        {"a rating", [](AVGSaveFileInfo& save) { return RateSave(save, 5); }, "お気に入りを変更できませんでした。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVGSaveFileInfo save(path);
        const std::string name = save.GetGameName();
        const std::int32_t stars = save.GetStar();
        const std::size_t noticesBefore = Notices().size();
        KLibAtomicFileStream::SetFaultsForTesting({100, false, false, false});
        EXPECT_FALSE(c.change(save));
        KLibAtomicFileStream::SetFaultsForTesting({});
        ASSERT_EQ(Notices().size(), noticesBefore + 1);
        EXPECT_EQ(Notices().back(), c.notice);
        EXPECT_EQ(save.GetGameName(), name);
        EXPECT_EQ(save.GetStar(), stars);
        EXPECT_TRUE(c.change(save)) << "a sound disk takes it";
        EXPECT_EQ(Notices().size(), noticesBefore + 1);
    }
}

// A save over a rated save whose star rewrite fails (the disk full just after
// the save) keeps the new save, without the mark, and logs the failure.
TEST_F(SaveScreenCommandsTest, AFailedStarRewriteKeepsTheNewSaveAndIsLogged) {
    const std::string logs = folders.GetFilePath("logs\\");
    folders.SetLogFolder(logs);
    SystemLog().Close();
    const std::string path = Save(normal + "save201701090805030.sav", "camp");
    ASSERT_TRUE(AVGSaveFileInfo(path).SetStar(3));
    const Bytes old = ReadAll(path);
    // The save's own frames come after its write: the disk fills then.
    beforeFrame = [](std::int32_t) { KLibAtomicFileStream::SetFaultsForTesting({0, false, false, false}); };
    AvgSaveDataFolder folder(nullptr, player.Get());
    EXPECT_TRUE(folder.SaveToFile(path));
    beforeFrame = nullptr;
    KLibAtomicFileStream::SetFaultsForTesting({});
    AVGSaveFileInfo saved(path);
    EXPECT_TRUE(saved.IsValid());
    EXPECT_NE(ReadAll(path), old) << "the new save is in place";
    EXPECT_EQ(saved.GetStar(), 0);
    SystemLog().Close();
    std::ifstream in(Os(logs) + "system.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log, "SaveStarRewriteError(" + path + ")\r\n");
    folders.SetLogFolder("");
}

// The delete question names the save and opens with the focus on "no", so
// that a hasty confirmation keeps the save; "no" keeps the file, "yes"
// deletes it.
TEST_F(SaveScreenCommandsTest, TheDeleteQuestionOpensOnNoAndOnlyYesDeletes) {
    const std::string path = Save(normal + "save201701090805030.sav", "camp");
    GetSaveLoadImagePath().SetMode(1);
    auto list = ref_ptr<AvgSaveDataListMenu>::New(AvgSaveDataListMenu::kNormal, 1, 0);
    list->Setup();
    ASSERT_EQ(list->GetItemCount(), 1);
    AvgSaveDataItem2* item = list->GetSaveItem(0);
    ASSERT_NE(item, nullptr);
    struct Case {
        std::uint32_t answer;
        bool deleted;
    };
    for (const Case& c : {Case{AvgCommonYesNo::kActionNo, false}, Case{AvgCommonYesNo::kActionYes, true}}) {
        SCOPED_TRACE(c.deleted);
        std::string question;
        std::int32_t focus = -2;
        std::int32_t framesAsked = 0;
        beforeFrame = [&](std::int32_t) {
            AvgCommonYesNo* asking = Question();
            if (!asking) return;
            question = asking->GetText();
            // Past its opening fade the question takes its answer.
            if (++framesAsked < 40) return;
            if (focus == -2) focus = asking->GetFocusAnswer();
            keyboard->actions[c.answer] = kActionHeld;
        };
        EXPECT_EQ(item->Delete(), c.deleted);
        AppFrame();
        EXPECT_EQ(question, "セーブデータ「camp」を\n削除してよろしいでしょうか。");
        EXPECT_EQ(focus, 0) << "the focus on no";
        EXPECT_EQ(fs::exists(Os(path)), !c.deleted);
    }
}

// A mouse whose wheel turns by the test's amount in every frame.
class WheelMouse final : public NullMouse {
public:
    std::int32_t GetWheel() override { return wheel; }
    std::int32_t wheel = 0;
};

// The list of 25 saves under the root job, its items 300 x 40 in a scroll
// area 400 high: Page Down and Page Up move the cursor ten items (clamped),
// Home and End move it on release only, the wheel scrolls by steps of a
// tenth of the area without moving the cursor, and Delete released sends
// "delete" for the selected save.
TEST_F(SaveScreenCommandsTest, TheListsKeysAndWheelMoveThroughTheSaves) {
    constexpr std::uint32_t kPageUp = 0x10000015;
    constexpr std::uint32_t kPageDown = 0x10000016;
    constexpr std::uint32_t kHome = 0x24;
    constexpr std::uint32_t kEnd = 0x23;
    constexpr std::uint32_t kDelete = 0x2E;
    constexpr std::uint32_t kTapped = kActionPressed | kActionTriggered | kActionHeld;
    ref_ptr<IKBg> layout = MakeStrip(640, 480, 1);
    AddLayer(*layout, "%scrollarea", 0, KLibRect{20, 40, 420, 440});
    AddLayer(*layout, "%list", 0, KLibRect{20, 40, 420, 440});
    AddLayer(*layout, "%margin", 0, KLibRect{0, 0, 0, 0});
    pictures->pictures["parts/load/screen.png"] = layout;
    pictures->pictures["parts/load/btn_data.png"] =
        MakeStateStrip(300, 40, {{"off"}, {"on"}, {"off focus", "add"}, {"off disable"}});
    for (int i = 0; i < 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "save2017010908%02d%02d0.sav", i / 60, i % 60);
        Save(normal + name);
    }
    const auto wheelMouse = ref_ptr<WheelMouse>::New();
    mng->RegisterInstance(IID_IKMouse, wheelMouse.Get());
    GetSaveLoadImagePath().SetMode(1);
    auto list = ref_ptr<AvgSaveDataListMenu>::New(AvgSaveDataListMenu::kNormal, 1, 0);
    rootJob->AddChild(list.Get(), 100);
    list->Setup();
    ASSERT_EQ(list->GetItemCount(), 25);
    // Frames until every item is realized (the list kit's workers take
    // their time on a busy machine) and laid out.
    const auto allRealized = [&] {
        for (std::int32_t i = 0; i < 25; ++i)
            if (!list->GetSaveItem(i)->IsRealized()) return false;
        return true;
    };
    for (int frame = 0; frame < 10000 && !allRealized(); ++frame) {
        AppFrame();
        usleep(1000);
    }
    ASSERT_TRUE(allRealized());
    for (int frame = 0; frame < 200 && list->GetScrollPosition() != list->GetScrollTarget(); ++frame) AppFrame();
    // One frame with the actions (and the wheel), then frames until the
    // list stands still.
    const auto frameWith = [&](std::map<std::uint32_t, std::uint32_t> actions, std::int32_t wheel) {
        beforeFrame = [&, actions](std::int32_t) { keyboard->actions = actions; };
        wheelMouse->wheel = wheel;
        AppFrame();
        beforeFrame = nullptr;
        wheelMouse->wheel = 0;
        for (int frame = 0; frame < 200 && list->GetScrollPosition() != list->GetScrollTarget(); ++frame) AppFrame();
    };
    // The scroll target's change, where it is the point: a cursor move
    // scrolls as the cursor's item needs, which is the list kit's matter.
    constexpr std::int32_t kAny = INT32_MIN;
    struct Case {
        const char* what;
        std::map<std::uint32_t, std::uint32_t> actions;
        std::int32_t wheel;
        std::int32_t selected;
        std::int32_t scrolled;
    };
    const Case cases[] = {
        {"Page Down from no selection", {{kPageDown, kTapped}}, 0, 10, kAny},
        {"Page Down", {{kPageDown, kTapped}}, 0, 20, kAny},
        {"Page Down at the end: clamped", {{kPageDown, kTapped}}, 0, 24, kAny},
        {"Page Up", {{kPageUp, kTapped}}, 0, 14, kAny},
        {"Home pressed", {{kHome, kTapped}}, 0, 14, 0},
        {"Home released", {{kHome, kActionReleased}}, 0, 0, kAny},
        {"End pressed", {{kEnd, kTapped}}, 0, 0, 0},
        {"End released", {{kEnd, kActionReleased}}, 0, 24, kAny},
        {"Home released again", {{kHome, kActionReleased}}, 0, 0, kAny},
        {"the wheel two notches down: two steps of a tenth of 400", {}, -240, 0, 80},
        {"the wheel one notch up", {}, 120, 0, -40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t before = list->GetScrollTarget();
        frameWith(c.actions, c.wheel);
        EXPECT_EQ(list->GetSelectedIndex(), c.selected);
        if (c.scrolled != kAny) {
            EXPECT_EQ(list->GetScrollTarget() - before, c.scrolled);
        }
    }
    EXPECT_EQ(list->PeekEventName(), "") << "no command sent by moving";
    frameWith({{kDelete, kActionReleased}}, 0);
    EXPECT_EQ(list->PeekEventName(), "delete");
    AvgUICallbackStatus record;
    ASSERT_TRUE(list->PopEvent(record));
    EXPECT_EQ(record.index, 0);
    list->Detach();
    mng->RegisterInstance(IID_IKMouse, mouse.Get());
}

}  // namespace save_screen_commands_test
