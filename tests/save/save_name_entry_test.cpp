// The save-name dialog driven through the platform's dialogs: the width
// limit applied while typing and at opening, OK and Cancel, and the input
// method around it.
#include "save/save_name_entry.h"

#include <gtest/gtest.h>

#include "kernel/startup_tables.h"
#include "tests/save/name_dialog_fixture.h"

namespace save_name_entry_test {

// Each test builds the dialog on the fixture's window, hangs a callback on the application's
// frames and runs DoModal, which returns once the callback has closed the dialog. The callback
// acts at fixed frame numbers and copies what it sees into locals, because the dialog's controls
// can only be asked while it is open. The checks follow after DoModal, on those locals and on the
// name left in the startup tables. The last test has no callback and expects no frame at all.
constexpr int kField = AvgSaveLoadNameEntry::kNameField;
// Twelve full-width characters count as 24 positions, which is exactly the field's limit: one more
// character of either width is too much.
const std::string kTwelveWide = "一二三四五六七八九十一二";

class SaveNameEntryTest : public NameDialogFixture {};

TEST_F(SaveNameEntryTest, TypingBeyondTheWidthIsTakenBackAtOnce) {
    AvgSaveLoadNameEntry dialog(window, kTwelveWide);
    std::string afterTyping;
    platform::LRESULT selection = 0;
    app->onFrame = [&](int frame) {
        if (!Dialog()) return;
        if (frame == 2) {
            // Puts the caret behind the last character, so that the typed one is appended and does
            // not replace a selection.
            platform::SendMessageA(platform::GetDlgItem(Dialog(), kField), platform::EM_SETSEL, 24, 24);
            platform::PushTextEventForTesting(window, reinterpret_cast<const char*>(u8"三"));
        } else if (frame == 4) {
            // Read two frames after the event was pushed, so that the dialog has had time to take
            // the character and cut it again.
            afterTyping = Field(kField);
            selection = platform::SendMessageA(platform::GetDlgItem(Dialog(), kField), platform::EM_GETSEL, 0, 0);
            Key(platform::VK_ESCAPE);
        }
    };
    // The comma expression sets the frame count back before the modal loop starts; the callback's
    // frame numbers depend on it.
    EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0);
    EXPECT_EQ(afterTyping, kTwelveWide);
    // EM_GETSEL packs the start into the low word and the end into the high word. 24 in both is an
    // empty selection at the end, so cutting the text back did not throw the caret to the front.
    EXPECT_EQ(selection, 24 | 24 << 16);
}

TEST_F(SaveNameEntryTest, FieldChangesAreLimitedAsTheyCome) {
    struct Case {
        std::string initial;
        std::string put;  // empty: only the opening
        std::string shown;
    };
    // In the last case 23 narrow letters and one wide character make 25 positions. The wide
    // character is dropped whole, leaving 23 and not half a character at 24.
    const std::vector<Case> cases{
        {kTwelveWide + "三四", "", kTwelveWide},  // wider at opening
        {"a", "x\ty\x01z", "xyz"},                 // a pasted tab and control character
        {"a", std::string(23, 'a') + "あ", std::string(23, 'a')},
    };
    for (const Case& c : cases) {
        AvgSaveLoadNameEntry dialog(window, c.initial);
        std::string shown;
        app->onFrame = [&](int frame) {
            if (!Dialog()) return;
            if (frame == 2 && !c.put.empty()) Put(kField, c.put);
            if (frame == 3) {
                shown = Field(kField);
                Press(platform::IDCANCEL);
            }
        };
        EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0);
        EXPECT_EQ(shown, c.shown) << c.put;
    }
}

TEST_F(SaveNameEntryTest, OkStoresTheNameCancelAndCloseKeepTheOldOne) {
    struct Case {
        const char* name;
        int closeBy;  // IDOK, IDCANCEL or 0 for a close request
        const char* entered;
    };
    for (const Case& c : std::vector<Case>{{"OK", platform::IDOK, "新しい名前"},
                                           {"Cancel", platform::IDCANCEL, "古い名前"},
                                           {"close", 0, "古い名前"}}) {
        // The table still holds the new name from the OK round when the Cancel round starts, so
        // finding the old name afterwards shows that the dialog puts its initial name there
        // itself.
        AvgSaveLoadNameEntry dialog(window, "古い名前");
        bool inputMethodOpen = false;
        std::string caption;
        app->onFrame = [&](int frame) {
            if (!Dialog()) return;
            if (frame == 2) {
                inputMethodOpen = platform::ImmGetOpenStatus(Dialog());
                char text[64] = {};
                platform::GetWindowTextA(Dialog(), text, sizeof text);
                caption = text;
                Put(kField, "新しい名前");
            } else if (frame == 3) {
                if (c.closeBy)
                    Press(c.closeBy);
                else
                    platform::SendMessageA(Dialog(), platform::WM_CLOSE, 0, 0);
            }
        };
        EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0) << c.name;
        EXPECT_EQ(GetStartupTables().saveName, c.entered) << c.name;
        EXPECT_TRUE(inputMethodOpen) << c.name;
        EXPECT_EQ(caption, "新しい名前を入力してください。") << c.name;
        // The input method was open at frame 2 and has to be closed again for the owner window,
        // however the dialog ended.
        EXPECT_FALSE(platform::ImmGetOpenStatus(window)) << c.name;
    }
}

TEST_F(SaveNameEntryTest, OkIsDisabledWhileTheFieldIsEmpty) {
    AvgSaveLoadNameEntry dialog(window, "名前");
    // Both flags start at the opposite of what is expected, so a callback that never ran fails the
    // test.
    bool enabledEmpty = true;
    bool enabledFilled = false;
    app->onFrame = [&](int frame) {
        if (!Dialog()) return;
        if (frame == 2) enabledFilled = platform::IsWindowEnabled(platform::GetDlgItem(Dialog(), platform::IDOK));
        if (frame == 3) Put(kField, "");
        if (frame == 5) {
            enabledEmpty = platform::IsWindowEnabled(platform::GetDlgItem(Dialog(), platform::IDOK));
            Press(platform::IDCANCEL);
        }
    };
    (app->frames = 0, dialog.DoModal());
    EXPECT_TRUE(enabledFilled);
    EXPECT_FALSE(enabledEmpty);
}

TEST_F(SaveNameEntryTest, WithoutAnyoneToAnswerTheShownNameIsTaken) {
    platform::SetDialogsAnsweredForTesting(0);
    AvgSaveLoadNameEntry dialog(window, kTwelveWide + "三");
    EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0);
    // With no answers to come, DoModal returns without running a frame, yet the stored name is
    // still cut to the 24 positions that the field would have shown.
    EXPECT_EQ(app->frames, 0);
    EXPECT_EQ(GetStartupTables().saveName, kTwelveWide);
}

}  // namespace save_name_entry_test
