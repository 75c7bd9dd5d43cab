// The save/load screen's own commands on the real player's files, with the
// question answered by the test's keyboard: a save over an existing save
// that fails says so and leaves the old file as it was, and the delete
// question opens on "no".
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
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

}  // namespace save_screen_commands_test
