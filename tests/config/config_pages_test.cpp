// The input, system and sound pages on pages made as the sheet makes them,
// with the real player and defaults: the key-binding lists on keyboards of
// every type, the mouse settings, the disk usage and the folder links, and
// the sliders that act on the running game and play samples on the dialog's
// voice player (a recording sound device and sound-effect manager).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/cc_key_config.h"
#include "config/cc_system.h"
#include "config/cc_voice.h"
#include "kernel/log_file.h"
#include "platform/system/clock.h"
#include "platform/desktop/spawn.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_geometry.h"
#include "tests/config/config_test_support.h"
#include "tests/device/fake_sounds.h"

namespace config_pages_test {

using namespace config_test;

// Opens the dialog's pages one at a time over the real player's configuration tree and checks what
// they show, write and set off. A test puts stored values or a keyboard in place, opens a page,
// drives its controls through the fixture's helpers, which set a control and then send the page
// the matching notification, and reads the result back from the tree or a recorder. Keyboard type,
// key-name lists, tick source and program hook are process-wide, so they are set before the step
// that uses them and put back after each test. Plain functions behind the pages are also checked
// directly.
constexpr int kInput = 2;
constexpr int kSystem = 3;
constexpr int kSound = 4;

// Records the effects it is asked to play.
class RecordingSeMng final : public NullSeMng {
public:
    // A null name is recorded as an empty string, and a looped effect gets the suffix " loop", so
    // comparing the list with bare names also proves that nothing was started as a loop.
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t* handle) override {
        played.push_back(std::string(name ? name : "") + (loop ? " loop" : ""));
        if (handle) *handle = 0;
        return S_OK;
    }
    std::vector<std::string> played;
};

// Puts recording sound objects where the pages look up the device and the effect manager.
// googletest builds a new fixture for each test, so the recorders start empty.
class OtherPagesTest : public PageTest {
protected:
    // The base goes first because it makes the player, the main window and the application; both
    // sound objects are then registered before a test can open a page.
    void SetUp() override {
        PageTest::SetUp();
        KLibIfSingleton<IKPcmDevice>::Set(device.Get(), IID_IKPcmDevice);
        KLibIfSingleton<IKSeMng>::Set(effects.Get(), IID_IKSeMng);
    }
    // The page goes first, in the base. The overrides outlive a test unless dropped here, and the
    // hooks installed below capture test locals by reference, so none may stay for the next test.
    void TearDown() override {
        PageTest::TearDown();
        platform::SetKeyboardTypeForTesting(0);
        platform::SetFunctionKeyCountForTesting(-1);
        platform::SetTickSourceForTesting(nullptr);
        platform::SetStartProgramHookForTesting(nullptr);
        ResetKeyNameListsForTesting();
    }
    // Call it before Open. The name lists are kept once built, so without the reset a page would
    // go on offering the keys of the previous keyboard.
    void Keyboard(int type, int functionKeys) {
        platform::SetKeyboardTypeForTesting(type);
        platform::SetFunctionKeyCountForTesting(functionKeys);
        ResetKeyNameListsForTesting();
    }
    // Destroys the window before the page object, the same order as the base's teardown. The
    // configuration is left alone, so the new page shows what the old one stored; the index may
    // name a different page.
    void Reopen(int index) {
        platform::DestroyWindow(pageWindow);
        page.reset();
        Open(index);
    }
    // Returns "(none)" when nothing is selected, which keeps that case apart from the first key
    // entry, whose label is empty. The sign is tested before the cast because -1 would turn into a
    // huge index.
    std::string SelectedLabel(int id) const {
        const std::int32_t index = Selection(id);
        const std::vector<std::string> labels = Labels(id);
        return index >= 0 && static_cast<std::size_t>(index) < labels.size() ? labels[static_cast<std::size_t>(index)]
                                                                              : std::string("(none)");
    }
    // Chooses the item with the label.
    void PickLabel(int id, const std::string& label) {
        const std::vector<std::string> labels = Labels(id);
        // The first item with the label wins. Pick also sends the change notification, so the page
        // may still refuse the choice and select something else.
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == label) return Pick(id, static_cast<std::int32_t>(i));
        ADD_FAILURE() << "no item " << label;
    }
    // Names come in the order the streams were made. A stream stays listed after its sample is cut
    // off, so the list is a history and not what is playing now.
    std::vector<std::string> StreamsMade() const {
        std::vector<std::string> names;
        for (const auto& stream : device->streams) names.push_back(stream->state.name);
        return names;
    }

    ref_ptr<sound_test::FakeSoundDevice> device = ref_ptr<sound_test::FakeSoundDevice>::New();
    ref_ptr<RecordingSeMng> effects = ref_ptr<RecordingSeMng>::New();
};

TEST_F(OtherPagesTest, KeyListsOfferTheKeysOfTheKeyboard) {
    // Type 4 without function keys gives 77 items: 13 leading entries, 10 digits, 26 letters, 11
    // punctuation keys and 17 keypad keys. Twelve function keys add 11, because F11 is left out,
    // giving 88; 5 add 5 and 24 add 23. Type 7 has one punctuation key more, types 5 and 6 have
    // none.
    const struct {
        int type;
        int functionKeys;
        std::size_t items;
        const char* lastPunctuation;
    } cases[] = {{4, 12, 88, "/"}, {7, 12, 89, "_"}, {5, 12, 77, nullptr}, {6, 12, 77, nullptr},
                 {1, 12, 88, "/"}, {4, 0, 77, "/"},  {4, 5, 82, "/"},      {4, 24, 100, "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.functionKeys));
        const KeyNameList list = BuildKeyNameList(c.type, c.functionKeys);
        // Must stop the test on a mismatch, since the fixed indexes and the size minus 18 below
        // rely on a list of this length.
        ASSERT_EQ(list.size(), c.items);
        EXPECT_EQ(list.front().code, 0);
        EXPECT_EQ(list.front().label, "");
        EXPECT_EQ(list[5].label, "スペース");
        bool f11 = false;
        // 122 is the virtual-key code of F11.
        for (const KeyName& key : list) f11 = f11 || key.code == 122;
        EXPECT_FALSE(f11);
        EXPECT_EQ(list.back().label, "num =");
        // The punctuation block ends just before the keypad's 17 keys.
        const KeyName& beforeKeypad = list[list.size() - 18];
        // Without a punctuation block the letters run straight into the keypad, so the entry
        // before it is Z.
        if (c.lastPunctuation)
            EXPECT_EQ(beforeKeypad.label, c.lastPunctuation);
        else
            EXPECT_EQ(beforeKeypad.label, "Z");
    }
    // F1 sits at index 13, so with five function keys F5 is at 17 and the digits follow at once at
    // 18.
    const KeyNameList five = BuildKeyNameList(4, 5);
    EXPECT_EQ(five[17].label, "F5");
    EXPECT_EQ(five[18].label, "1");
}

TEST_F(OtherPagesTest, AListKeepsTheListItBuiltFirst) {
    Keyboard(4, 12);
    Open(kInput);
    EXPECT_EQ(Labels(1310).size(), 88u);
    // Changing only the type has no effect on the next page; the count moves from 88 to 89 only
    // after the lists are reset.
    platform::SetKeyboardTypeForTesting(7);
    Reopen(kInput);
    EXPECT_EQ(Labels(1310).size(), 88u);
    ResetKeyNameListsForTesting();
    Reopen(kInput);
    EXPECT_EQ(Labels(1310).size(), 89u);
}

TEST_F(OtherPagesTest, AKeyAnotherBindingHoldsIsRefusedSilently) {
    Keyboard(4, 12);
    Open(kInput);
    EXPECT_EQ(SelectedLabel(1310), "Enter");
    EXPECT_EQ(SelectedLabel(1330), "Z");
    // The same row's first key, another row's second key, the voice row.
    const struct {
        int id;
        const char* label;
        const char* key;
        std::int32_t kept;
    } refused[] = {{1330, "Enter", "control/second/keyconf_push", 90},
                   {1311, "num 0", "control/keyconf_menu", 27},
                   {1317, "Enter", "control/keyconf_voice", 86},
                   {1331, "V", "control/second/keyconf_menu", 96}};
    // A refused choice leaves the old code in the configuration and takes the selection off the
    // wanted key. In the first case Enter already belongs to 1310, so 1330 stays on Z, code 90.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.id);
        PickLabel(r.id, r.label);
        EXPECT_EQ(Long(r.key), r.kept);
        EXPECT_NE(SelectedLabel(r.id), r.label);
    }
    // No key is always taken, by any number of rows.
    Pick(1312, 0);
    // Entry 0 carries code 0, which means unbound, so two rows may hold it at the same time.
    Pick(1315, 0);
    EXPECT_EQ(Long("control/keyconf_hide"), 0);
    EXPECT_EQ(Long("control/keyconf_auto"), 0);
    EXPECT_EQ(Selection(1315), 0);
    // A free key is written; a key change never marks the sheet.
    PickLabel(1310, "F2");
    EXPECT_EQ(Long("control/keyconf_push"), 113);
    EXPECT_FALSE(page->Find(1310)->Store(pageWindow));
}

TEST_F(OtherPagesTest, ExchangingTwoRowsKeysTakesThreeChoicesAndTheResetBringsAllBack) {
    Keyboard(4, 12);
    Open(kInput);
    PickLabel(1311, "Enter");  // refused: push holds it
    EXPECT_EQ(Long("control/keyconf_menu"), 27);
    // Unbinding push frees Enter for menu, and menu's move to Enter then frees ESC for push. A
    // direct swap cannot work, because each key is still held by the other row.
    Pick(1310, 0);
    PickLabel(1311, "Enter");
    PickLabel(1310, "ESC");
    EXPECT_EQ(Long("control/keyconf_push"), 27);
    EXPECT_EQ(Long("control/keyconf_menu"), 13);
    Command(1399, platform::BN_CLICKED);
    // The reset reaches the controls through the message queue, so the queue has to be emptied
    // before any value is read.
    PostedResets();
    const struct {
        const char* key;
        std::int32_t code;
    } defaults[] = {{"control/keyconf_push", 13},     {"control/keyconf_menu", 27},
                    {"control/second/keyconf_push", 90}, {"control/keyconf_qload", 116},
                    {"control/keyconf_boss", 0},      {"control/second/keyconf_tabskip", 109}};
    // The two exchanged rows are back at 13 and 27, and rows this test never touched hold their
    // defaults too, with code 0 for one that is unbound by default.
    for (const auto& d : defaults) EXPECT_EQ(Long(d.key), d.code) << d.key;
    EXPECT_EQ(SelectedLabel(1310), "Enter");
    EXPECT_EQ(SelectedLabel(1311), "ESC");
}

TEST_F(OtherPagesTest, AStoredCodeTheListDoesNotOfferShowsNothingAndStays) {
    // With four function keys the list ends at F4, so the default 116, which is F5, has no entry
    // either.
    Keyboard(4, 4);
    config->SetLong("control/keyconf_boss", 223);
    // 122 is F11, which the lists leave out whatever the number of function keys.
    config->SetLong("control/second/keyconf_boss", 122);
    Open(kInput);
    EXPECT_EQ(Selection(1322), -1);
    EXPECT_EQ(Selection(1342), -1);
    EXPECT_EQ(Selection(1320), -1);  // F5 with four function keys
    // The reset of a default the list lacks keeps the default.
    config->SetLong("control/keyconf_qload", 0);
    // The stored code was set to 0 just before, so reading 116 afterwards proves that the reset
    // wrote it even though no item can be selected for it.
    page->Find(1320)->Reset(pageWindow);
    EXPECT_EQ(Selection(1320), -1);
    EXPECT_EQ(Long("control/keyconf_qload"), 116);
    EXPECT_EQ(Long("control/keyconf_boss"), 223);
}

TEST_F(OtherPagesTest, MouseSettingsAndTheSystemPageShowTheDefaults) {
    Open(kInput);
    EXPECT_FALSE(Checked(1300));
    EXPECT_EQ(SelectedLabel(1301), "5秒");
    EXPECT_EQ(SelectedLabel(1302), "システムメニュー");
    EXPECT_EQ(SelectedLabel(1303), "オートプレイ開始");
    // Unlike keys, the two mouse buttons may share one action; the second choice is not refused.
    PickLabel(1302, "ミュート");
    PickLabel(1303, "ミュート");
    EXPECT_EQ(Text("control/right_button"), "mute_switch");
    EXPECT_EQ(Text("control/middle_button"), "mute_switch");
    Reopen(kSystem);
    EXPECT_EQ(SelectedLabel(1400), "通常");
    EXPECT_FALSE(Checked(1402));
    EXPECT_EQ(SelectedLabel(1403), "ロードする");
    EXPECT_EQ(SelectedLabel(1410), "スタンダード");
    EXPECT_TRUE(Checked(1412));
}

TEST_F(OtherPagesTest, SystemValuesAreStoredAsTheirTypes) {
    // The box shows a check for neither 0 nor this 2; clicking it then stores exactly 1 or 0.
    config->SetLong("system/save_use_trashbox", 2);
    config->SetString("system/cpu_share", "3");
    Open(kSystem);
    EXPECT_FALSE(Checked(1402));
    Click(1402, true);
    EXPECT_EQ(Long("system/save_use_trashbox"), 1);
    Click(1402, false);
    EXPECT_EQ(Long("system/save_use_trashbox"), 0);
    // "3" belongs to no item, so the list shows no selection, and opening the page leaves the
    // stored text as it was until the user chooses.
    EXPECT_EQ(Selection(1400), -1);
    EXPECT_EQ(Text("system/cpu_share"), "3");
    PickLabel(1400, "低い");
    // The numeric choice must stay a string node, since the same key also holds words such as
    // "max".
    EXPECT_EQ(config->GetData("system/cpu_share")->GetType(), CDB_TYPE_STRING);
    EXPECT_EQ(Text("system/cpu_share"), "-2");
    PickLabel(1400, "MAX");
    EXPECT_EQ(Text("system/cpu_share"), "max");
}

TEST_F(OtherPagesTest, TheSystemResetCoversItsKeysOnly) {
    // Each value starts away from its default, so the checks below can pass only if the reset
    // wrote it.
    config->SetString("system/cpu_share", "2");
    config->SetString("system/jpeg_quality", "fine");
    config->SetLong("system/printscreen_enable", 0);
    Open(kSystem);
    Command(1499, platform::BN_CLICKED);
    PostedResets();
    EXPECT_EQ(Text("system/cpu_share"), "0");
    EXPECT_EQ(Text("system/jpeg_quality"), "standard");
    EXPECT_EQ(Long("system/printscreen_enable"), 1);
    EXPECT_TRUE(Checked(1412));
}

TEST(DiskUsageTextTest, SizesReadAsTheByteSizeText) {
    // Values below ten get two decimals, larger ones one: 1536 / 1024 is 1.50 and 10240 / 1024 is
    // 10.0. The unit is picked before rounding, so 1048575 bytes, 1023.999 KB, reads 1024.0 KB,
    // and MB starts one byte later.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"}, {1536, "1.50 KB"}, {10240, "10.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.00 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(DiskUsageText(c.bytes), std::string("セーブデータのディスク使用量：　") + c.text);
    // A trail byte of 0x5C stays; the separators become "/".
    EXPECT_EQ(DesktopPathForm("a\\ソフト\\b\\"), "a/ソフト/b/");
}

TEST_F(OtherPagesTest, TheDiskUsageCountsSavesAndCapturesAndTheLinksOpenTheFolders) {
    KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    ASSERT_NE(folders, nullptr);
    const std::string userFolder = folders->GetFilePath("");
    // Turns the engine's backslashes into the host's separators and makes missing folders. The
    // content is only the letter x, so none of these files carries a save header.
    const auto write = [](const std::string& enginePath, std::size_t bytes) {
        std::string path = enginePath;
        for (char& c : path)
            if (c == '\\') c = '/';
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the full size is on disk
        // before the page adds up the files.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    };
    // Files without a save header are no saves, except in a quick slot,
    // which counts whatever lies there.
    write(folders->GetFilePath("SAVEDATA\\save202601010000000.sav"), 1000);
    write(folders->GetFilePath("QUICKSAVE\\qsave01.sav"), 500);
    write(folders->GetFilePath("QUICKSAVE\\qsave00.sav"), 700);
    write(folders->GetFilePath("AUTOSAVE\\abort.sav"), 36);
    write(folders->GetFilePath("gsave.dat"), 36);
    write(folders->GetScreenshotPath("cap1.jpg"), 2000);
    write(folders->GetScreenshotPath("notes.txt"), 9999);
    std::vector<std::vector<std::string>> started;
    platform::SetStartProgramHookForTesting([&](const std::vector<std::string>& args) {
        started.push_back(args);
        return true;
    });
    Open(kSystem);
    char text[128] = {};
    platform::GetWindowTextA(Item(1401), text, sizeof text);
    // 2536 is 500 + 36 + 2000: quick slot 01, one of the two 36-byte files and the JPEG capture.
    // The 1000-byte save without a header, quick slot 00 with 700 bytes and the text file stay
    // out.
    EXPECT_EQ(std::string(text), DiskUsageText(2536));
    // The tips name the folders as the desktop does.
    const auto tip = [&](int id) {
        HWND tooltip = page->Find(id)->GetToolTipWindow();
        const auto count = platform::SendMessageA(tooltip, platform::TTM_GETTOOLCOUNT, 0, 0);
        // The tooltip window can hold several tools, so each is fetched in turn until one's id is
        // the window handle of the wanted control.
        for (LRESULT i = 0; i < count; ++i) {
            platform::TOOLINFOA tool;
            char buffer[80] = {};
            // The caller supplies the text buffer, so it has to be attached before the message is
            // sent.
            tool.lpszText = buffer;
            platform::SendMessageA(tooltip, platform::TTM_ENUMTOOLSA, static_cast<WPARAM>(i),
                                   reinterpret_cast<LPARAM>(&tool));
            if (reinterpret_cast<HWND>(tool.uId) == Item(id)) return std::string(buffer);
        }
        return std::string("(no tip)");
    };
    // The 80-byte buffer leaves room for 79 characters and the terminator, so the expected path is
    // cut to the same length.
    EXPECT_EQ(tip(1413), DesktopPathForm(userFolder).substr(0, 79));
    EXPECT_EQ(tip(1414), DesktopPathForm(folders->GetScreenshotPath("")).substr(0, 79));
    // A click, then Enter on the link: the opener starts with the folder.
    for (UINT code : {platform::NM_CLICK, platform::NM_RETURN}) {
        platform::NMHDR header{Item(1413), 1413, code};
        EXPECT_EQ(ConfigPageDlgProc(pageWindow, platform::WM_NOTIFY, 1413, reinterpret_cast<LPARAM>(&header)), 0);
    }
    // Both ways of using the link must start a program, once each; the entries are read only after
    // the count is known.
    ASSERT_EQ(started.size(), 2u);
    ASSERT_FALSE(started[0].empty());
    EXPECT_EQ(started[0].front(), "xdg-open");
    EXPECT_NE(started[0].back().find("product"), std::string::npos) << started[0].back();
}

TEST_F(OtherPagesTest, TheSoundPageShowsTheDefaultsAndMakesThePerCharacterKeys) {
    Open(kSound);
    EXPECT_EQ(Position(1500), 0);
    EXPECT_EQ(Position(1501), -4);
    EXPECT_EQ(Position(1502), -2);
    EXPECT_EQ(Position(1503), -2);
    EXPECT_EQ(SelectedLabel(1504), "下げない");
    EXPECT_FALSE(Checked(1520));
    for (const char* key : {"sound/name/レヴァ", "sound/name/ソラネ", "sound/name/ヒズリ", "sound/name/その他"}) {
        // The node must exist first, so that the 0 read next comes from a key the page really
        // made.
        ASSERT_NE(config->GetData(key), nullptr) << key;
        EXPECT_EQ(Long(key), 0);
    }
    config->SetString("sound/music_over_voice", "Down");
    Reopen(kSound);
    EXPECT_EQ(Selection(1504), -1);
}

TEST_F(OtherPagesTest, TheMasterSliderShowsSilenceWhileMutedAndUnmutesWhenMoved) {
    config->SetLong("sound/mute", 1);
    config->SetLong("sound/master", -3);
    Open(kSound);
    // Muting changes only what the slider shows, its lowest position; the stored master volume
    // stays at -3.
    EXPECT_EQ(Position(1500), -10);
    EXPECT_EQ(Long("sound/master"), -3);
    AttachDirector();
    // This is a drag still in progress, yet the volume is already stored and the mute lifted.
    Scroll(1500, -5);
    EXPECT_EQ(Long("sound/master"), -5);
    EXPECT_EQ(Long("sound/mute"), 0);
    Scroll(1501, -7, platform::TB_ENDTRACK);
    EXPECT_EQ(Long("sound/bgm"), -7);
    // One "sound" entry for each of the two moves; lifting the mute adds no third. Neither slider
    // plays anything, although the second was released.
    EXPECT_EQ(director->groups, (std::vector<std::string>{"sound", "sound"}));
    EXPECT_TRUE(effects->played.empty());
    EXPECT_TRUE(device->streams.empty());
}

TEST_F(OtherPagesTest, ReleasingTheSlidersPlaysTheChimeAndTheSamples) {
    AVGConfigDlg scope;
    Open(kSound);
    Scroll(1502, -3);
    EXPECT_TRUE(effects->played.empty());
    // Only the release plays the chime, and it does so each time, even when the position has not
    // changed.
    Scroll(1502, -3, platform::TB_ENDTRACK);
    Scroll(1502, -3, platform::TB_ENDTRACK);
    EXPECT_EQ(effects->played, (std::vector<std::string>{"se/chime_home", "se/chime_home"}));
    EXPECT_EQ(Long("sound/se"), -3);

    std::uint32_t tick = 57;  // row 1
    platform::SetTickSourceForTesting([&] { return tick; });
    Scroll(1503, -1, platform::TB_ENDTRACK);
    // Tick 57 picks row 1, whose sample is voice/sys_k1. The voice slider plays it under the id
    // 999, while slider 1512 below uses 2.
    EXPECT_EQ(StreamsMade(), (std::vector<std::string>{"voice/sys_k1"}));
    EXPECT_TRUE(SharedConfigVoiceMng()->IsPlaying(999));
    // While anything plays the voice slider starts nothing new.
    Scroll(1503, -2, platform::TB_ENDTRACK);
    EXPECT_EQ(StreamsMade().size(), 1u);
    // A character slider cuts the voice slider's sample off.
    Scroll(1512, -1, platform::TB_ENDTRACK);
    // The tick has not moved, so the character slider picks the same sample; what shows the
    // restart is a second stream and the change of id.
    EXPECT_EQ(StreamsMade(), (std::vector<std::string>{"voice/sys_k1", "voice/sys_k1"}));
    EXPECT_TRUE(SharedConfigVoiceMng()->IsPlaying(2));
    EXPECT_FALSE(SharedConfigVoiceMng()->IsPlaying(999));
    Scroll(1512, -2, platform::TB_ENDTRACK);
    // A further release during the slider's own sample makes no new stream, but the value is
    // stored all the same.
    EXPECT_EQ(StreamsMade().size(), 2u);
    EXPECT_EQ(Long("sound/name/ソラネ"), -2);
    // The local dialog object is destroyed when the test body ends, before TearDown runs, so the
    // window and the page have to go first, here.
    platform::DestroyWindow(pageWindow);
    page.reset();
}

TEST(SampleVoiceRowTest, TheTickPicksTheRow) {
    // Each row lasts 57 ticks and there are three rows: 56 / 57 is 0, 114 / 57 is 2, and 171 / 57
    // is 3, which wraps round to row 0.
    const struct {
        std::uint32_t tick;
        std::int32_t row;
    } cases[] = {{0, 0}, {56, 0}, {57, 1}, {114, 2}, {171, 0}};
    for (const auto& c : cases) EXPECT_EQ(SampleVoiceRow(c.tick), c.row) << c.tick;
}

TEST_F(OtherPagesTest, TheSoundResetBringsTheDefaultsBackWithoutASample) {
    AVGConfigDlg scope;
    config->SetLong("sound/mute", 1);
    config->SetLong("sound/bgm", -9);
    config->SetLong("sound/name/ヒズリ", -6);
    config->SetString("sound/stop_voice_pageend", "enable");
    Open(kSound);
    // Attached only after the page is open, so the recorded groups come from the reset alone.
    AttachDirector();
    Command(1599, platform::BN_CLICKED);
    PostedResets();
    EXPECT_EQ(Long("sound/master"), 0);
    EXPECT_EQ(Long("sound/mute"), 0);
    EXPECT_EQ(Long("sound/bgm"), -4);
    EXPECT_EQ(Long("sound/se"), -2);
    EXPECT_EQ(Long("sound/voice"), -2);
    EXPECT_EQ(Text("sound/music_over_voice"), "disable");
    EXPECT_EQ(Text("sound/stop_voice_pageend"), "disable");
    EXPECT_EQ(Long("sound/name/ヒズリ"), 0);
    EXPECT_FALSE(Checked(1520));
    // The reset moves the effect and voice sliders back to -2, but that does not count as a
    // release, so neither a chime nor a sample is heard.
    EXPECT_TRUE(effects->played.empty());
    EXPECT_TRUE(device->streams.empty());
    // The comparison is exact: the whole reset reports the group twice, not once for each key it
    // restores.
    EXPECT_EQ(director->groups, (std::vector<std::string>{"sound", "sound"}));
    platform::DestroyWindow(pageWindow);
    page.reset();
}

}  // namespace config_pages_test
