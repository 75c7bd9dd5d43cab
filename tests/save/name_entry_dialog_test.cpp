// The protagonist-name dialog driven through the platform's dialogs: what
// OK accepts and refuses with which messages, what the fields show after a
// refusal, and what Cancel, Esc, the default button and a close request
// leave as the entered names.
#include "save/name_entry_dialog.h"

#include <gtest/gtest.h>

#include "kernel/startup_tables.h"
#include "save/name_checks.h"
#include "tests/save/name_dialog_fixture.h"
#include "ui/protagonist_names.h"

namespace name_entry_dialog_test {

constexpr int kFamily = AvgNameEntryDialog::kFamilyField;
constexpr int kGiven = AvgNameEntryDialog::kGivenField;

const char kHalfWidth[] = "名前は全角文字で入力してください";
const char kSymbol[] = "次の記号は名前に使用できません\n  ＜＞＠＝≪≫";
const char kRefused[] = "この名前は使用できません";
const char kFamilyLong[] = "姓は3文字以内で入力してください";
const char kGivenLong[] = "名は3文字以内で入力してください";

// The game's family names for the refused table, as the game fills it.
class RefusedFamilyNames {
public:
    RefusedFamilyNames() : m_saved(GetStartupTables().familyNames) { GetStartupTables().familyNames = {"日向", "星野"}; }
    ~RefusedFamilyNames() { GetStartupTables().familyNames = m_saved; }

private:
    std::vector<std::string> m_saved;
};

class NameEntryDialogTest : public NameDialogFixture {
protected:
    struct Outcome {
        bool closed = false;
        std::string family;  // the fields after OK, or the entered names once closed
        std::string given;
    };

    // Opens the dialog with 山田 太郎, types the two names, presses OK once;
    // a dialog still open is then closed by a close request.
    Outcome TryOk(const std::string& family, const std::string& given) {
        AvgNameEntryDialog dialog(window, kDefaultFamilyName, kDefaultGivenName);
        Outcome outcome;
        outcome.closed = true;
        app->onFrame = [&](int frame) {
            if (!Dialog()) return;
            if (frame == 2) {
                Put(kFamily, family);
                Put(kGiven, given);
                Press(platform::IDOK);
            } else if (frame == 3) {
                outcome.closed = false;
                outcome.family = Field(kFamily);
                outcome.given = Field(kGiven);
                platform::SendMessageA(Dialog(), platform::WM_CLOSE, 0, 0);
            }
        };
        EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0);
        if (outcome.closed) {
            outcome.family = GetStartupTables().protagonistFamilyName;
            outcome.given = GetStartupTables().protagonistGivenName;
        }
        return outcome;
    }

    RefusedFamilyNames familyNames;
};

TEST_F(NameEntryDialogTest, OkAcceptsOnlyNamesThatPassEveryCheck) {
    struct Case {
        const char* family;
        const char* given;
        std::vector<std::string> boxes;
        bool closed;
        const char* familyAfter;  // entered names when closed, else the fields
        const char* givenAfter;
    };
    const std::vector<Case> cases{
        {"鈴木", "一郎", {}, true, "鈴木", "一郎"},
        {"長谷川", "三四郎", {}, true, "長谷川", "三四郎"},
        // Too long: the field cut to three characters, the check still on the full text.
        {"鈴木あいう", "一郎", {kFamilyLong}, false, "鈴木あ", "一郎"},
        {"鈴木", "一二三四", {kGivenLong}, false, "鈴木", "一二三"},
        {"鈴木あいう", "一二三四", {kFamilyLong, kGivenLong}, false, "鈴木あ", "一二三"},
        // A character fault puts the names the dialog opened with back.
        {"鈴木", "A郎", {kHalfWidth}, false, "山田", "太郎"},
        {"鈴 木", "一郎", {kHalfWidth}, false, "山田", "太郎"},
        {"鈴木", "ｲﾁ", {kHalfWidth}, false, "山田", "太郎"},
        {"鈴木", "1郎", {kHalfWidth}, false, "山田", "太郎"},
        {"鈴木", "太＠郎", {kSymbol}, false, "山田", "太郎"},
        {"≪木", "一郎", {kSymbol}, false, "山田", "太郎"},
        // Whole names within their own kind only.
        {"鈴木", "マネ", {kRefused}, false, "山田", "太郎"},
        {"日向", "一郎", {kRefused}, false, "山田", "太郎"},
        {"鈴木", "日向", {}, true, "鈴木", "日向"},
        {"鈴木", "マネコ", {}, true, "鈴木", "マネコ"},
        // The given name is checked first and hides the family name's fault.
        {"日向", "マネ", {kRefused}, false, "山田", "太郎"},
        {"Ａ木x", "ソラネ", {kRefused}, false, "山田", "太郎"},
        // Too long and refused: both messages, the names back.
        {"鈴木あいう", "マネ", {kFamilyLong, kRefused}, false, "山田", "太郎"},
    };
    for (const Case& c : cases) {
        platform::ClearRecordedMessageBoxes();
        const Outcome outcome = TryOk(c.family, c.given);
        EXPECT_EQ(BoxTexts(), c.boxes) << c.family << " " << c.given;
        EXPECT_EQ(outcome.closed, c.closed) << c.family << " " << c.given;
        EXPECT_EQ(outcome.family, c.familyAfter) << c.family << " " << c.given;
        EXPECT_EQ(outcome.given, c.givenAfter) << c.family << " " << c.given;
    }
}

TEST_F(NameEntryDialogTest, ARefusalOrAClosedDialogLeavesTheEnteredNames) {
    AvgNameEntryDialog dialog(window, "鈴木", "一郎");
    app->onFrame = [&](int frame) {
        if (!Dialog()) return;
        if (frame == 2) {
            Put(kGiven, "一二三四");
            Press(platform::IDOK);
        } else if (frame == 3) {
            platform::SendMessageA(Dialog(), platform::WM_CLOSE, 0, 0);
        }
    };
    EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0);
    EXPECT_EQ(GetStartupTables().protagonistFamilyName, "鈴木");
    EXPECT_EQ(GetStartupTables().protagonistGivenName, "一郎");
}

TEST_F(NameEntryDialogTest, CancelEscAndTheDefaultButtonGiveTheDefaultNames) {
    struct Case {
        const char* name;
        std::function<void(NameEntryDialogTest&)> act;
    };
    const std::vector<Case> cases{
        {"Cancel", [](NameEntryDialogTest& t) { t.Press(platform::IDCANCEL); }},
        {"Esc", [](NameEntryDialogTest& t) { t.Key(platform::VK_ESCAPE); }},
        {"default then OK",
         [](NameEntryDialogTest& t) {
             t.Press(AvgNameEntryDialog::kDefaultButton);
             t.Press(platform::IDOK);
         }},
    };
    for (const Case& c : cases) {
        AvgNameEntryDialog dialog(window, "鈴木", "一郎");
        std::string shownFamily;
        app->onFrame = [&](int frame) {
            if (!Dialog()) return;
            if (frame == 2) shownFamily = Field(kFamily);
            if (frame == 3) c.act(*this);
        };
        EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0) << c.name;
        EXPECT_EQ(shownFamily, "鈴木") << c.name;
        EXPECT_EQ(GetStartupTables().protagonistFamilyName, kDefaultFamilyName) << c.name;
        EXPECT_EQ(GetStartupTables().protagonistGivenName, kDefaultGivenName) << c.name;
    }
}

TEST_F(NameEntryDialogTest, EnterConfirmsTheOfferedNamesAndOkNeedsBothFields) {
    AvgNameEntryDialog dialog(window, "鈴木", "一郎");
    bool okWithOneEmpty = true;
    bool inputMethodOpen = false;
    app->onFrame = [&](int frame) {
        if (!Dialog()) return;
        if (frame == 2) {
            inputMethodOpen = platform::ImmGetOpenStatus(Dialog());
            Put(kGiven, "");
        } else if (frame == 4) {
            okWithOneEmpty = platform::IsWindowEnabled(platform::GetDlgItem(Dialog(), platform::IDOK));
            Put(kGiven, "次郎");
        } else if (frame == 6) {
            Key(platform::VK_RETURN);
        }
    };
    EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0);
    EXPECT_TRUE(inputMethodOpen);
    EXPECT_FALSE(okWithOneEmpty);
    EXPECT_FALSE(platform::ImmGetOpenStatus(window));
    EXPECT_EQ(GetStartupTables().protagonistGivenName, "次郎");
}

TEST_F(NameEntryDialogTest, WithoutAnyoneToAnswerTheOfferedNamesStand) {
    platform::SetDialogsAnsweredForTesting(0);
    AvgNameEntryDialog dialog(window, "鈴木", "一郎");
    EXPECT_EQ((app->frames = 0, dialog.DoModal()), 0);
    EXPECT_EQ(app->frames, 0);
    EXPECT_EQ(GetStartupTables().protagonistFamilyName, "鈴木");
    EXPECT_EQ(GetStartupTables().protagonistGivenName, "一郎");
}

}  // namespace name_entry_dialog_test
