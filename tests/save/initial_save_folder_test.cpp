// The first-run choice of the save folder: the checks of a folder the player
// names (in temporary folders, with the message boxes answered as each case
// says), the two dialogs driven through the platform's dialogs, and the way
// out when no default folder exists.
#include "save/initial_save_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/app_description.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/folder_picker.h"
#include "platform/window/window_messages.h"
#include "tests/data/temp_folder.h"
#include "tests/fixtures/answering_message_boxes.h"
#include "tests/fixtures/temp_home.h"
#include "tests/save/name_dialog_fixture.h"

namespace initial_save_folder_test {

using platform::MessageBoxResult;

// Tests the choice of a save folder at three levels: the path checks alone, each dialog driven by
// simulated input, and ChooseInitialSaveFolder as a whole. Message boxes go to a backend that
// gives one fixed answer and records every call, so a case can compare exactly what the player was
// told. DoModal blocks, so the input comes from app->onFrame while it runs; the outcome is read
// afterwards from KLibDialog::SharedResult and the startup table's chosenSaveFolder. Both are
// shared state that a later case could read by mistake.
const char kFullPath[] = "フォルダーはフルパスで指定してください。";
// The tests append the path to this question and the reason to the refusal below. Whole texts are
// compared, so the line break and the space after it count.
const char kQuestionStart[] = "指定されたフォルダーは存在しません。作成しますか？\n ";
const char kRefusedStart[] = "指定されたフォルダーは保存先として使用できません：\n";

// Counts direct entries only, so making "new/deeper" adds one, "new".
std::size_t EntriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

class InitialSaveFolderTest : public NameDialogFixture {
protected:
    // Starts a fresh record as well as setting the answer, so `calls` then holds only the boxes of
    // the case at hand.
    void Answer(MessageBoxResult answer) {
        calls.clear();
        platform::SetMessageBoxBackend(std::make_unique<AnsweringMessageBoxes>(answer, &calls, &owners));
    }
    void TearDown() override {
        // The backend writes into this fixture's `calls` and `owners`, so it must be gone before
        // they are destroyed.
        platform::SetMessageBoxBackend(nullptr);
        // The startup table outlives the fixture; a path left here would be seen by the next test.
        GetStartupTables().chosenSaveFolder.clear();
        NameDialogFixture::TearDown();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const platform::MessageBoxCall& call : calls) texts.push_back(call.text);
        return texts;
    }

    std::vector<platform::MessageBoxCall> calls;
    std::vector<void*> owners;
    TempFolder temp;
};

TEST_F(InitialSaveFolderTest, ChecksRefuseWhatCannotHoldTheSaves) {
    TempFolder::WriteAll(temp.File("file"), {1});
    struct Case {
        std::string path;
        MessageBoxResult answer;
        bool accepted;
        std::vector<std::string> texts;
    };
    // Used by two rows whose order matters: No must come first, because Yes makes the folder and
    // the question would not be asked again.
    const std::string missing = temp.File("new/deeper");
    // A tilde is not expanded: "~/x" is refused as not being a full path, just like "saves" or an
    // empty entry.
    const std::vector<Case> cases{
        {"saves", MessageBoxResult::Ok, false, {kFullPath}},
        {"~/x", MessageBoxResult::Ok, false, {kFullPath}},
        {"./x", MessageBoxResult::Ok, false, {kFullPath}},
        {"", MessageBoxResult::Ok, false, {kFullPath}},
        {"/", MessageBoxResult::Ok, false, {std::string(kRefusedStart) + "指定されたフォルダーはシステムフォルダーです。"}},
        {"/usr", MessageBoxResult::Ok, false, {std::string(kRefusedStart) + "指定されたフォルダーはシステムフォルダーです。"}},
        {temp.File("file"), MessageBoxResult::Ok, false,
         {std::string(kRefusedStart) + "フォルダーではないファイルパスが指定されています。"}},
        {missing, MessageBoxResult::No, false, {kQuestionStart + missing}},
        {missing, MessageBoxResult::Yes, true, {kQuestionStart + missing}},
        {temp.Path().string(), MessageBoxResult::Ok, true, {}},
    };
    for (const Case& c : cases) {
        Answer(c.answer);
        // Counted anew for each row because the folder grows: it holds only "file" at first, then
        // "file" and "new" once the Yes row has run, and the last row expects those two unchanged.
        const std::size_t before = EntriesIn(temp.Path());
        EXPECT_EQ(CheckChosenSaveFolder(window, c.path), c.accepted) << c.path;
        EXPECT_EQ(Texts(), c.texts) << c.path;
        // Nothing left behind but a folder the player agreed to make.
        const bool made = c.answer == MessageBoxResult::Yes;
        EXPECT_EQ(EntriesIn(temp.Path()), before + (made ? 1 : 0)) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    // The counts above look only at the top folder, so the new folder is checked here for anything
    // left by the test of whether it can be used.
    EXPECT_EQ(EntriesIn(missing), 0u);
}

TEST_F(InitialSaveFolderTest, TheBrowserOffersOnlyUsableFolders) {
    TempFolder::WriteAll(temp.File("file"), {1});
    struct Case {
        std::string path;
        bool selectable;
    };
    // A missing folder is simply not selectable here, whereas CheckChosenSaveFolder offers to make
    // it.
    for (const Case& c : std::vector<Case>{{temp.Path().string(), true},
                                           {temp.File("file"), false},
                                           {temp.File("missing"), false},
                                           {"/usr/share", false},
                                           {"/", false},
                                           {"relative", false}})
        EXPECT_EQ(IsSelectableSaveFolder(c.path), c.selectable) << c.path;
}

TEST_F(InitialSaveFolderTest, TheFolderDialogAnswersByItsRadioButtons) {
    // A user with a home: the default folder is offered.
    TempHome home;
    AppDescription description;
    app->SetAppInfo(&description, nullptr);
    const KLibSpecialFolder* folders = app->GetSpecialFolder();
    ASSERT_TRUE(HasDefaultUserFolder(folders));
    EXPECT_NE(DefaultSaveFolderText(folders).find("/manufacture/product"), std::string::npos)
        << DefaultSaveFolderText(folders);
    struct Case {
        const char* name;
        bool own;
        int closeBy;
        std::int32_t result;
        bool chosen;
    };
    // Result 1 is the default folder, 2 the player's own and 0 a cancel. Only result 2 stores a
    // path: the Esc row fills in the same field as the row before it, yet must leave the table
    // empty.
    for (const Case& c : std::vector<Case>{{"default", false, platform::IDOK, 1, false},
                                           {"own folder", true, platform::IDOK, 2, true},
                                           {"Esc", true, platform::IDCANCEL, 0, false}}) {
        Answer(MessageBoxResult::Ok);
        // Without this, the path stored by the "own folder" row would still be there for the Esc
        // row.
        GetStartupTables().chosenSaveFolder.clear();
        Dlg_Customize dialog(window, app->GetSpecialFolder());
        bool browseEnabled = false;
        std::string shownPath;
        app->onFrame = [&](int frame) {
            // Frames can pass while no dialog is open, and there is nothing to press then.
            if (!Dialog()) return;
            // Read before the radio button is pressed, so every row sees the text the dialog
            // opened with, the default folder.
            if (frame == 2) shownPath = Field(Dlg_Customize::kPathField);
            if (frame == 2 && c.own) {
                Press(Dlg_Customize::kOwnRadio);
                browseEnabled = platform::IsWindowEnabled(platform::GetDlgItem(Dialog(), Dlg_Customize::kBrowseButton));
                Put(Dlg_Customize::kPathField, temp.Path().string());
            }
            // Closing waits for the frame after the one that makes the choice, so the radio button
            // and path are in place.
            if (frame == 3) Press(c.closeBy);
        };
        // The frame numbers in the hook count from here, so each row's dialog gets its own frames
        // 2 and 3.
        app->frames = 0;
        dialog.DoModal();
        EXPECT_EQ(KLibDialog::SharedResult, c.result) << c.name;
        EXPECT_EQ(browseEnabled, c.own) << c.name;
        EXPECT_EQ(shownPath, DefaultSaveFolderText(folders)) << c.name;
        EXPECT_EQ(GetStartupTables().chosenSaveFolder, c.chosen ? temp.Path().string() : "") << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
    }
}

// "フォルダーを参照..." opens the platform's picker owned by the dialog: it
// offers OK only on folders that can hold the saves, and the picked folder
// lands in the path field, which OK then takes.
TEST_F(InitialSaveFolderTest, TheBrowseButtonPicksAUsableFolderIntoThePathField) {
    TempHome home;
    AppDescription description;
    app->SetAppInfo(&description, nullptr);
    std::filesystem::create_directory(temp.File("usable"));
    Answer(MessageBoxResult::Ok);
    Dlg_Customize dialog(window, app->GetSpecialFolder());
    std::string startedAt;
    // Both flags start as the opposite of what is expected, so a picker that never reaches the
    // step reading them fails the test.
    bool okOnSystemFolder = true;
    bool okOnUsable = false;
    // The picker's step function runs again and again while the picker is open; this says which
    // part of the script is next. A step whose condition is not met yet returns without advancing
    // and is tried again on the next call.
    int step = 0;
    auto keys = [&](std::uint8_t key, int times) {
        for (int i = 0; i < times; ++i) {
            // Keys are queued as events of the main window, not sent to a control. The control
            // with the focus gets them, which is why the script sets the focus before typing.
            platform::PushKeyEventForTesting(window, key, true);
            platform::PushKeyEventForTesting(window, key, false);
        }
    };
    auto edit = [](void* picker) {
        char text[512] = {};
        platform::GetWindowTextA(platform::GetDlgItem(picker, platform::kFolderPickerEdit), text, sizeof text);
        return std::string(text);
    };
    auto list = [](void* picker) { return platform::GetDlgItem(picker, platform::kFolderPickerList); };
    // Finds a row by its exact text, because the position of "usr" or "usable" depends on what
    // else the folder holds. Gives -1 when there is no such row.
    auto rowIndex = [&](void* picker, const std::string& name) {
        const auto count = platform::SendMessageA(list(picker), platform::LB_GETCOUNT, 0, 0);
        for (platform::LRESULT i = 0; i < count; ++i) {
            char row[512] = {};
            platform::SendMessageA(list(picker), platform::LB_GETTEXT, static_cast<platform::WPARAM>(i),
                                   reinterpret_cast<platform::LPARAM>(row));
            if (name == row) return static_cast<int>(i);
        }
        return -1;
    };
    auto ok = [](void* picker) { return platform::IsWindowEnabled(platform::GetDlgItem(picker, platform::IDOK)); };
    platform::SetFolderPickerStepForTesting([&](void* picker) {
        // Taken at the start of each call, so it shows the effect of keys queued by earlier calls,
        // not of those queued in this one.
        const auto selection = platform::SendMessageA(list(picker), platform::LB_GETCURSEL, 0, 0);
        switch (step) {
        case 0:  // the root's "usr", a system folder
            // Must be read before the edit field is overwritten below, or the folder the picker
            // opened in would be lost.
            startedAt = edit(picker);
            platform::SetFocus(platform::GetDlgItem(picker, platform::kFolderPickerEdit));
            platform::SetWindowTextA(platform::GetDlgItem(picker, platform::kFolderPickerEdit), "/");
            keys(platform::VK_RETURN, 1);
            ++step;
            break;
        case 1:
            if (edit(picker) != "/") return;
            platform::SetFocus(list(picker));
            // Nothing is selected at first, so the first Down lands on row 0 and row n takes n + 1
            // presses: row 4 needs five.
            keys(platform::VK_DOWN, rowIndex(picker, "usr") + 1);
            ++step;
            break;
        case 2:
            // Waits until the queued Down keys have moved the selection all the way; the state of
            // OK read sooner would belong to a row passed on the way.
            if (selection != rowIndex(picker, "usr")) return;
            okOnSystemFolder = ok(picker);
            platform::SetFocus(platform::GetDlgItem(picker, platform::kFolderPickerEdit));
            platform::SetWindowTextA(platform::GetDlgItem(picker, platform::kFolderPickerEdit), temp.Path().c_str());
            keys(platform::VK_RETURN, 1);
            ++step;
            break;
        case 3:
            if (edit(picker) != temp.Path().string()) return;
            platform::SetFocus(list(picker));
            keys(platform::VK_DOWN, rowIndex(picker, "usable") + 1);
            ++step;
            break;
        case 4:
            // The same wait as for "usr": Tab and Enter must not be queued before "usable" is the
            // selected row, since Enter on OK takes the current selection.
            if (selection != rowIndex(picker, "usable")) return;
            okOnUsable = ok(picker);
            keys(platform::VK_TAB, 1);  // OK, the next stop after the list
            keys(platform::VK_RETURN, 1);
            ++step;
            break;
        default: break;
        }
    });
    std::string fieldAfterPick;
    app->onFrame = [&](int frame) {
        if (!Dialog()) return;
        if (frame == 2) {
            Press(Dlg_Customize::kOwnRadio);
            Press(Dlg_Customize::kBrowseButton);  // runs the picker to its end
            // Press returns only after the picker has closed, so the picked path can be read in
            // the same frame.
            fieldAfterPick = Field(Dlg_Customize::kPathField);
        }
        if (frame == 3) Press(platform::IDOK);
    };
    dialog.DoModal();
    // The step function captures this test's locals by reference, so it is removed before they go
    // out of scope.
    platform::SetFolderPickerStepForTesting(nullptr);
    EXPECT_EQ(startedAt, std::filesystem::path(home.Home()).string()) << "no start folder: the home folder";
    EXPECT_FALSE(okOnSystemFolder);
    EXPECT_TRUE(okOnUsable);
    EXPECT_EQ(fieldAfterPick, temp.File("usable"));
    EXPECT_EQ(KLibDialog::SharedResult, 2);
    EXPECT_EQ(GetStartupTables().chosenSaveFolder, temp.File("usable"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(InitialSaveFolderTest, OnlyTheTwoButtonsEndTheFirstDialog) {
    Dlg_IsDefault dialog(window);
    bool openAfterKeys = false;
    app->onFrame = [&](int frame) {
        if (!Dialog()) return;
        // Esc ends nothing (Enter presses the default button, as everywhere).
        if (frame == 2) Key(platform::VK_ESCAPE);
        // Two frames after Esc, so the key has had time to act. Had it closed the dialog, the
        // guard at the top would return first and openAfterKeys would stay false.
        if (frame == 4) {
            openAfterKeys = Dialog() != nullptr;
            Press(Dlg_IsDefault::kCustomizeButton);
        }
    };
    app->frames = 0;
    dialog.DoModal();
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(KLibDialog::SharedResult, 2);
}

// No Documents or data folder the game can name (a home whose name
// Shift-JIS cannot write): the missing-folder box comes first. Cancel leaves
// with the cancel message; OK where the folder dialog cannot be shown (no
// window to show it in) ends the same way: each answer brings at most one
// more box, never the same box again for ever.
TEST_F(InitialSaveFolderTest, WithoutADefaultFolderEveryAnswerEndsTheChoice) {
    TempHome home;
    // HOME changes before `folders` is built, so no lookup through it can see the earlier, usable
    // home.
    TempHome::Set("HOME", home.Root() + "/\xF0\x9F\x98\x80");
    KLibSpecialFolder folders;
    folders.SetNames("manufacture", "product");
    // The precondition of the whole test: with a default folder available, ChooseInitialSaveFolder
    // would take another path and the missing-folder box would not be the first.
    ASSERT_FALSE(HasDefaultUserFolder(&folders));
    struct Case {
        const char* name;
        MessageBoxResult answer;
        void* owner;
    };
    // The OK row has no owner on purpose. With a window, OK would go on to open a modal dialog,
    // and no hook here would close it.
    for (const Case& c : {Case{"Cancel", MessageBoxResult::Cancel, window}, Case{"OK", MessageBoxResult::Ok, nullptr}}) {
        Answer(c.answer);
        EXPECT_EQ(save::ChooseInitialSaveFolder(folders, c.owner), kExitGameAnswer) << c.name;
        // Exactly two boxes, the missing-folder one and then the cancel message. It is an ASSERT
        // because the lines below index both entries.
        ASSERT_EQ(calls.size(), 2u) << c.name;
        EXPECT_EQ(calls[0].caption, "セーブデータの初期保存先を設定できませんでした") << c.name;
        EXPECT_EQ(calls[1].text, "セーブデータの保存先設定をキャンセルしました。") << c.name;
    }
}

// The default folder is taken at once where nobody can answer (no display),
// and where the first dialog cannot be shown (no window to show it in).
TEST_F(InitialSaveFolderTest, WithoutAnyoneToAnswerTheDefaultFolderIsTaken) {
    TempHome home;
    AppDescription description;
    app->SetAppInfo(&description, nullptr);
    ASSERT_TRUE(HasDefaultUserFolder(app->GetSpecialFolder()));
    struct Case {
        const char* name;
        int answered;
        void* owner;
    };
    // Each row removes one thing only: the first has a window but nobody to answer, the second has
    // answers but no window.
    for (const Case& c : {Case{"no display", 0, window}, Case{"no window", 1, nullptr}}) {
        platform::SetDialogsAnsweredForTesting(c.answered);
        // Cancel is the answer that would change the outcome if a box did come up, so the default
        // folder being returned cannot be owed to a convenient reply.
        Answer(MessageBoxResult::Cancel);
        EXPECT_EQ(save::ChooseInitialSaveFolder(*app->GetSpecialFolder(), c.owner), "") << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
        EXPECT_EQ(Dialog(), nullptr) << c.name;
    }
}

}  // namespace initial_save_folder_test
