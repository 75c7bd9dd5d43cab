// The setting-bound controls of the view and control pages on a page made
// as the sheet makes it, with the real player and its real defaults: what
// each control shows, what it writes, its reset, and what it tells the
// running game. Notifications go to the page procedure as the platform's
// controls send them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/cc_kinds.h"
#include "tests/config/config_test_support.h"

namespace config_controls_test {

using namespace config_test;
using platform::BST_CHECKED;

// The page numbers that Open takes. Control ids follow the page: 11xx on the view page, 12xx on
// the control page.
constexpr int kView = 0;
constexpr int kControl = 1;

// Adds nothing to PageTest; it gives these tests a suite name of their own.
class ViewControlPageTest : public PageTest {};

TEST_F(ViewControlPageTest, TheDefaultConfigurationShowsOnBothPages) {
    Open(kView);
    EXPECT_EQ(Selection(1100), 0);  // the display's window mode
    EXPECT_EQ(Selection(1101), 1);  // "通常"
    EXPECT_EQ(Position(1102), 10);
    EXPECT_EQ(Position(1103), 200);
    // The installed fonts' list: the default face, which draws with the IPA
    // Gothic standing in for it, is offered and chosen beside the IPA faces.
    const std::vector<std::string> fonts = Labels(1104);
    // Checked with ASSERT because the selection becomes an index: -1, for no selection, would turn
    // into a huge size_t and read past the list.
    ASSERT_GE(Selection(1104), 0);
    EXPECT_EQ(fonts[static_cast<std::size_t>(Selection(1104))], "ＭＳ ゴシック");
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "IPAゴシック"), fonts.end());
    EXPECT_EQ(Position(1105), 0);
    EXPECT_EQ(Labels(1100), (std::vector<std::string>{"ウィンドウ表示", "フルスクリーン表示"}));
    // The first page's window and object are dropped before the fixture opens the second page.
    platform::DestroyWindow(pageWindow);
    page.reset();

    Open(kControl);
    for (int id : {1200, 1202, 1203, 1206, 1207, 1208}) EXPECT_TRUE(Checked(id)) << id;
    EXPECT_EQ(Position(1201), 0);
    EXPECT_EQ(Selection(1204), 1);  // "通常(100)"
    EXPECT_EQ(Selection(1205), 0);  // "単ページモード"
}

// One check box with its key and the value stored for each state. The numeric flag picks the pair
// that counts: the texts for a string key, where the numbers are unused, or the numbers for an
// integer key, where the texts are null.
struct CheckCase {
    int id;
    const char* key;
    bool numeric;
    const char* checkedText;
    const char* uncheckedText;
    std::int32_t checkedNumber;
    std::int32_t uncheckedNumber;
};

// The three bypass keys are negative, so a checked box stores 0 and a cleared one 1.
const CheckCase kCheckCases[] = {
    {1200, "control/message_skip", false, "readonly", "all", 0, 0},
    {1202, "control/screen_replay", false, "enable", "disable", 0, 0},
    {1203, "control/voice_auto_replay", false, "enable", "disable", 0, 0},
    {1206, "control/bypass_conf_abort", true, nullptr, nullptr, 0, 1},
    {1207, "control/bypass_conf_save", true, nullptr, nullptr, 0, 1},
    {1208, "control/bypass_conf_load", true, nullptr, nullptr, 0, 1},
};

TEST_F(ViewControlPageTest, CheckBoxesShowWriteAndResetTheirValuesExactly) {
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.id);
        // Only the exact checked value checks the box.
        if (c.numeric)
            config->SetLong(c.key, 2);
        else
            config->SetString(c.key, c.id == 1200 ? "READONLY" : "Enable");
        // The page opens on a near miss: 2 for a number, or the right word in other letter case
        // for a text. A looser comparison would check the box here.
        Open(kControl);
        EXPECT_FALSE(Checked(c.id));
        // A click writes the key at once; neither Store nor Apply is called in this test.
        Click(c.id, true);
        if (c.numeric)
            EXPECT_EQ(Long(c.key), c.checkedNumber);
        else
            EXPECT_EQ(Text(c.key), c.checkedText);
        Click(c.id, false);
        if (c.numeric)
            EXPECT_EQ(Long(c.key), c.uncheckedNumber);
        else
            EXPECT_EQ(Text(c.key), c.uncheckedText);
        // The reset puts the default back and checks the box, without a store.
        page->Find(c.id)->Reset(pageWindow);
        // The box was cleared just before, so this check mark can only come from the reset.
        EXPECT_TRUE(Checked(c.id));
        if (c.numeric)
            EXPECT_EQ(Long(c.key), 0);
        else
            EXPECT_EQ(Text(c.key), c.id == 1200 ? "readonly" : "enable");
        platform::DestroyWindow(pageWindow);
        page.reset();
    }
}

TEST_F(ViewControlPageTest, AbsentKeysAreCreatedAndTheConfirmationsStartChecked) {
    // The keys go before the page opens, so it is the page's own set-up that has to create them.
    for (const CheckCase& c : kCheckCases) config->RemoveData(c.key);
    Open(kControl);
    for (const CheckCase& c : kCheckCases) {
        ASSERT_NE(config->GetData(c.key), nullptr) << c.id;
        // The numeric flag doubles as the expected state: the three confirmation boxes come up
        // checked and the three text boxes cleared, although the default configuration would check
        // all six.
        EXPECT_EQ(Checked(c.id), c.numeric) << c.id;
    }
}

TEST_F(ViewControlPageTest, TrackBarsShowTheStoredValueInRangeAndStoreTheirScale) {
    // The stored value is put into the configuration and must show as the position "shown";
    // scrolling to "movedTo" must then store "written".
    struct Case {
        const char* key;
        int id;
        std::int32_t stored;
        std::int32_t shown;
        std::int32_t movedTo;
        std::int32_t written;
    };
    // The size adjustment counts two units per position, cut toward zero: 3 shows as 1 and -3 as
    // -1, while position 2 writes 4. Values past the end are clamped for display only, so 20 would
    // be position 10 but shows as 5, and an opacity of 300 shows as 255. The text speed maps one
    // to one.
    const Case cases[] = {
        {"view/textsize_adj", 1105, 3, 1, 2, 4},    {"view/textsize_adj", 1105, -3, -1, -1, -2},
        {"view/textsize_adj", 1105, 20, 5, 5, 10},  {"view/textwindow_alpha", 1103, 300, 255, 255, 255},
        {"view/text_speed", 1102, 7, 7, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        config->SetLong(c.key, c.stored);
        Open(kView);
        EXPECT_EQ(Position(c.id), c.shown);
        EXPECT_EQ(Long(c.key), c.stored);  // showing writes nothing
        Scroll(c.id, c.movedTo);
        EXPECT_EQ(Long(c.key), c.written);
        platform::DestroyWindow(pageWindow);
        page.reset();
    }
}

TEST_F(ViewControlPageTest, ConfirmationBoxesStoreTheNegativeKey) {
    Open(kControl);
    Click(1207, false);
    EXPECT_EQ(Long("control/bypass_conf_save"), 1);
    Click(1207, true);
    EXPECT_EQ(Long("control/bypass_conf_save"), 0);
}

TEST_F(ViewControlPageTest, ListsStoreTheirChoicesValues) {
    Open(kControl);
    // The values in the list's row order. Row 1 is 100, which is why the default configuration
    // shows selection 1.
    const std::int32_t numbers[] = {20, 100, 200, 500};
    for (std::int32_t i = 0; i < 4; ++i) {
        Pick(1204, i);
        EXPECT_EQ(Long("control/history_num"), numbers[i]);
    }
    Pick(1205, 1);
    EXPECT_EQ(Text("control/history_mode"), "multi");
    Pick(1205, 0);
    EXPECT_EQ(Text("control/history_mode"), "single");
}

TEST_F(ViewControlPageTest, AStoredValueOutsideTheChoicesShowsNoSelectionUntilPicked) {
    // Neither text is a value of its list, so no row can stand for it.
    config->SetString("view/screen", "full16");
    config->SetString("view/screen_effect", "fast");
    Open(kView);
    EXPECT_EQ(Selection(1100), -1);
    EXPECT_EQ(Selection(1101), -1);
    // Showing the page must not overwrite the unknown text; it stays until a row is picked.
    EXPECT_EQ(Text("view/screen_effect"), "fast");
    Pick(1101, 2);
    EXPECT_EQ(Text("view/screen_effect"), "none");
}

TEST_F(ViewControlPageTest, OnlyTheScreenModeMarksTheSheetChangedAndApplySwitchesTheDisplay) {
    // The stored screen text, the mode the display is in, and the requests that applying must
    // cause. An empty list means the display is left alone.
    struct Case {
        const char* screen;
        Mode mode;
        std::vector<Mode> requests;
    };
    // The last member of a mode is true for full screen. A windowed request carries 0 as its third
    // member and a full-screen one 32. Nothing is requested when the display is already windowed
    // or full screen as asked, even where the third member is 24 instead of 32. The text full16 is
    // not among the choices and requests nothing.
    const Case cases[] = {
        {"window", {1280, 720, 32, true}, {{1280, 720, 0, false}}},
        {"full32", {1280, 720, 32, false}, {{1280, 720, 32, true}}},
        {"window", {1280, 720, 32, false}, {}},
        {"full32", {1280, 720, 24, true}, {}},
        {"full16", {1280, 720, 32, false}, {}},
    };
    Open(kView);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        display->mode = c.mode;
        display->requests.clear();
        config->SetString("view/screen", c.screen);
        // Apply answers true in each case, whether or not the display was asked to switch.
        EXPECT_TRUE(page->Find(1100)->Apply(pageWindow));
        EXPECT_EQ(display->requests, c.requests);
    }
    // CB_SETCURSEL sends no selection notice, so the key still holds its old text and Store has to
    // write the new one.
    Send(1100, platform::CB_SETCURSEL, 1);
    EXPECT_TRUE(page->Find(1100)->Store(pageWindow));
    EXPECT_EQ(Text("view/screen"), "full32");
    // A true answer from Store is what marks the sheet changed, so the page's other controls must
    // answer false.
    for (int id : {1101, 1104, 1102, 1103, 1105}) EXPECT_FALSE(page->Find(id)->Store(pageWindow)) << id;
}

TEST_F(ViewControlPageTest, ViewNoticesReachAnAttachedDirectorOnly) {
    Open(kView);
    Scroll(1103, 100);
    EXPECT_EQ(Long("view/textwindow_alpha"), 100);
    // With no director attached the value is stored all the same, but no group is reported.
    EXPECT_TRUE(director->groups.empty());
    AttachDirector();
    Scroll(1103, 90);
    Scroll(1103, 80, platform::TB_ENDTRACK);
    Scroll(1105, 2);
    Pick(1104, 0);
    Scroll(1102, 3);  // the text speed tells nothing
    Pick(1101, 0);
    // Six notices follow the attaching and four reports are expected, so two of them stay silent,
    // the text speed's among them.
    EXPECT_EQ(director->groups, (std::vector<std::string>{"view", "view", "view", "view"}));
}

// "Ｐ" (82 6F) sorts before "ゴ" (83 53): byte order, not the order found.
TEST_F(ViewControlPageTest, TheFontListIsInByteOrderWithPrefixesFirst) {
    // The ASCII names come first because the full-width ones begin with a byte above 7F. IPA is a
    // prefix of IPAGothic and must stand before it.
    UseFonts({"ＭＳ ゴシック", "IPAGothic", "IPA", "ＭＳ Ｐゴシック", "Noto Sans CJK JP"});
    Open(kView);
    EXPECT_EQ(Labels(1104),
              (std::vector<std::string>{"IPA", "IPAGothic", "Noto Sans CJK JP", "ＭＳ Ｐゴシック", "ＭＳ ゴシック"}));
    Pick(1104, 1);
    EXPECT_EQ(Text("view/textfont"), "IPAGothic");
}

TEST_F(ViewControlPageTest, AResetWhoseDefaultIsNotAChoiceKeepsTheDefault) {
    // The default font is not installed: the selection clears, the key
    // keeps the default, and the running game still hears of it.
    UseFonts({"IPAGothic"});
    config->SetString("view/textfont", "IPAGothic");
    Open(kView);
    // The one installed face is selected before the reset, so the -1 below is the reset's doing.
    EXPECT_EQ(Selection(1104), 0);
    AttachDirector();
    page->Find(1104)->Reset(pageWindow);
    EXPECT_EQ(Selection(1104), -1);
    EXPECT_EQ(Text("view/textfont"), "ＭＳ ゴシック");
    EXPECT_EQ(director->groups, (std::vector<std::string>{"view"}));
}

TEST_F(ViewControlPageTest, TheResetButtonPutsEveryControlOfItsPageBackWithoutMarkingTheSheet) {
    // These six keys all start away from their defaults, so each value checked at the end shows
    // that the reset reached its control.
    config->SetString("control/message_skip", "all");
    config->SetLong("control/autoplay_speed", 4);
    config->SetString("control/screen_replay", "disable");
    config->SetLong("control/history_num", 500);
    config->SetString("control/history_mode", "multi");
    config->SetLong("control/bypass_conf_load", 1);
    Open(kControl);
    Command(1299, platform::BN_CLICKED);
    // The resets are posted, so nothing has changed yet.
    EXPECT_EQ(Text("control/message_skip"), "all");
    // Delivers the queued resets. Stored values and shown states are both checked afterwards,
    // since a reset has to change the two together.
    PostedResets();
    EXPECT_EQ(Text("control/message_skip"), "readonly");
    EXPECT_EQ(Long("control/autoplay_speed"), 0);
    EXPECT_EQ(Position(1201), 0);
    EXPECT_EQ(Text("control/screen_replay"), "enable");
    EXPECT_EQ(Long("control/history_num"), 100);
    EXPECT_EQ(Selection(1204), 1);
    EXPECT_EQ(Text("control/history_mode"), "single");
    EXPECT_EQ(Long("control/bypass_conf_load"), 0);
    EXPECT_TRUE(Checked(1208));
}

TEST_F(ViewControlPageTest, ResetsOfKeysWithoutDefault) {
    Open(kView);
    // A track bar without default goes to 0 and writes 0; a check box keeps
    // its state and value.
    player->m_defaultConfig->RemoveData("view/text_speed");
    config->SetLong("view/text_speed", 15);
    // TBM_SETPOS sends no scroll notice, so key and bar are each set to 15 by hand; a reset that
    // left either one alone would show.
    Send(1102, platform::TBM_SETPOS, 1, 15);
    page->Find(1102)->Reset(pageWindow);
    EXPECT_EQ(Position(1102), 0);
    EXPECT_EQ(Long("view/text_speed"), 0);
    platform::DestroyWindow(pageWindow);
    page.reset();

    player->m_defaultConfig->RemoveData("control/screen_replay");
    // The stored value differs from the removed default, so a reset that still found a default
    // would check the box.
    config->SetString("control/screen_replay", "disable");
    Open(kControl);
    page->Find(1202)->Reset(pageWindow);
    EXPECT_FALSE(Checked(1202));
    EXPECT_EQ(Text("control/screen_replay"), "disable");
}

TEST_F(ViewControlPageTest, ItemTableLookupsCompareExactlyAndTakeTheSmallestIndex) {
    Open(kControl);
    auto* list = static_cast<AVGCCComboBoxBody*>(page->Find(1205));
    // An index of -1 appends. The list already holds single and multi at 0 and 1, so the first
    // added row is 2.
    EXPECT_EQ(list->AddItem("A", "ABC", -1), 2);
    EXPECT_EQ(list->AddItem("B", "abc ", -1), 3);
    // Rows 2 and 3 differ from this text by letter case and by a trailing space, so neither
    // matches.
    EXPECT_EQ(list->FindIndexByString("abc"), -1);
    EXPECT_EQ(list->FindIndexByString("single"), 0);
    EXPECT_EQ(list->AddNumberItem("C", 100, -1), 4);
    EXPECT_EQ(list->AddNumberItem("D", 100, -1), 5);
    // Rows 4 and 5 both hold 100, and the lower one is answered.
    EXPECT_EQ(list->FindIndexByLong(100), 4);
    // Row 9 does not exist; the lookups answer an empty text and -1.
    EXPECT_EQ(list->GetItemString(9), "");
    EXPECT_EQ(list->GetItemNumber(9), -1);
    // Without its dialog item nothing is inserted.
    AVGCCComboBox<1205> loose;
    EXPECT_EQ(loose.AddItem("A", "a", -1), -1);
}

TEST_F(ViewControlPageTest, APageTakesOneControlPerIdAndBindsItsKeyOnce) {
    AVGConfigPropPage own(7);
    // The second box repeats an id that is taken and the third call passes null. Neither joins the
    // page, so one control remains.
    own.Add(new AVGCCCheckBox<1200>);
    own.Add(new AVGCCCheckBox<1200>);
    own.Add(nullptr);
    EXPECT_EQ(own.Controls().size(), 1u);
    // The key is bound although this page was given no window.
    EXPECT_EQ(own.Find(1200)->GetKey(), "control/message_skip");
    EXPECT_EQ(AVGConfigPropPage::GetPage(7), &own);
}

}  // namespace config_controls_test
