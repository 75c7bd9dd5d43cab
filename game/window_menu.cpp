// The window menu's item tree, its states and key names, the manager job.
#include "game/window_menu.h"

#include <cstdio>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/display.h"
#include "game/app_class.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "platform/window/virtual_keys.h"
#include "scenario/sc_player.h"

namespace {

// These paths serve both to add the items and to find them again when their states change, so an
// item's text must stay the same in both uses. A backslash separates the levels, and & marks the
// access key.
constexpr char kGameMenu[] = "ゲーム(&G)";
constexpr char kNewGame[] = "ゲーム(&G)\\新規ゲーム(&N)";
constexpr char kAbortGame[] = "ゲーム(&G)\\ゲーム中断(&B)";
constexpr char kAutoPlay[] = "ゲーム(&G)\\オートプレイ(&A)";
constexpr char kSkip[] = "ゲーム(&G)\\スキップ開始(&S)";
constexpr char kHistory[] = "ゲーム(&G)\\テキストログ表示(&L)";
constexpr char kConfig[] = "ゲーム(&G)\\設定(&C)...";
constexpr char kCapture[] = "ゲーム(&G)\\スクリーンキャプチャー(&P)";
constexpr char kPictureFolder[] = "ゲーム(&G)\\画像フォルダーを開く(&F)...";
constexpr char kExit[] = "ゲーム(&G)\\終了(&X)";
constexpr char kGameSeparator[] = "ゲーム(&G)\\--------";
constexpr char kSaveNow[] = "セーブ(&S)\\新規セーブ実行";
constexpr char kSaveScreen[] = "セーブ(&S)\\セーブ画面(&S)...";
constexpr char kSaveConfig[] = "セーブ(&S)\\セーブ設定(&C)...";
constexpr char kLoadScreen[] = "ロード(&L)\\ロード画面(&L)...";
constexpr char kLoadAbort[] = "ロード(&L)\\中断したゲーム(&B)";
constexpr char kLoadLastAuto[] = "ロード(&L)\\最後のオートセーブ(&N)";
constexpr char kQuickSaveMenu[] = "セーブ(&S)\\クイックセーブ(&Q)";
constexpr char kQuickLoadMenu[] = "ロード(&L)\\クイックロード(&Q)";
constexpr char kAutoSaveMenu[] = "ロード(&L)\\オートセーブされたデータ(&A)";
constexpr char kScreenModeMenu[] = "表示(&V)\\画面モード(&M)";
constexpr char kWindowMode[] = "表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)";
constexpr char kFullScreenMode[] = "表示(&V)\\画面モード(&M)\\フルスクリーン表示(&F)";
constexpr char kResetSize[] = "表示(&V)\\ウィンドウサイズをリセット(&R)";
// The item is first added with this raw format as its text. UpdateScreenSizeLine replaces it
// later, after which this path no longer matches, so the item is looked up by its key instead.
constexpr char kScreenSize[] = "表示(&V)\\< 現在の画面:%d*%d (%d%%) >";
constexpr char kViewMenu[] = "表示(&V)";
constexpr char kViewSeparator[] = "表示(&V)\\--------";
constexpr char kHideWindow[] = "表示(&V)\\テキストウィンドウ消去(&H)";
constexpr char kMute[] = "サウンド(&S)\\消音(&M)";
constexpr char kVolume[] = "サウンド(&S)\\音量調節(&C)...";
constexpr char kAbout[] = "ヘルプ(&H)\\バージョン情報(&A)...";

constexpr std::int32_t kEnabledUnchecked = kMenuStatusEnabled | kMenuStatusUnchecked;
constexpr char kFullScreenKey[] = "keyconf_fullscreen";

// Null while there is no application object; callers must check the result before using it.
IKScPlayer* Player() { return GetAppClass() ? GetAppClass()->GetScenarioPlayer() : nullptr; }

// A missing node or value reads as 0, so the state tests in Update take it as off.
std::int32_t LongOf(IKCDBNode* node, const char* path) {
    if (!node) return 0;
    IKCDBDataLong* value = node->GetOrCreateLong(path);
    return value ? value->Get() : 0;
}

// The configuration's integer at the path, when it exists as one.
bool ConfigLong(IKCDBNode* config, const std::string& path, std::int32_t& value) {
    IKCDBData* data = config ? config->GetData(path.c_str()) : nullptr;
    // The type is checked before the cast below, and the output is left untouched on failure.
    // Unlike LongOf, the caller can tell a missing entry from a stored 0.
    if (!data || data->GetType() != CDB_TYPE_LONG) return false;
    value = static_cast<IKCDBDataLong*>(data)->Get();
    return true;
}

}  // namespace

// Goes from the layout-independent keys to those whose character depends on the keyboard: the
// fixed table first, then the ranges that can be calculated, then the layout's punctuation. A code
// that nothing covers gives an empty name.
std::string MenuKeyName(std::uint32_t code, int keyboardType) {
    static const std::map<std::uint32_t, const char*> kFixed = {
        {8, "BackSpace"}, {9, "TAB"},     {13, "Enter"},  {17, "Ctrl"},  {19, "Pause"},       {27, "ESC"},
        {32, "Space"},    {35, "End"},    {36, "Home"},   {44, "PrintScreen"}, {45, "Insert"}, {46, "Delete"},
        {106, "num *"},   {107, "num +"}, {108, "num ,"}, {109, "num -"}, {110, "num ."},     {111, "num /"},
        {146, "num ="},   {188, ","},     {189, "-"},     {190, "."},     {191, "/"},         {219, "["},
        {220, "\\"},      {221, "]"},     {223, "_"},
    };
    if (const auto found = kFixed.find(code); found != kFixed.end()) return found->second;
    // The codes of digits and capital letters equal their characters, so 65 becomes "A" without a
    // table.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
    // 96 is "num 0" and 105 is "num 9".
    if (code >= 96 && code <= 105) return "num " + std::to_string(code - 96);
    // 112 is "F1" and 135 is "F24".
    if (code >= 112 && code <= 135) return "F" + std::to_string(code - 111);
    const bool us = keyboardType >= 1 && keyboardType <= 4;
    const bool japanese = keyboardType == 7;
    // With any other keyboard type the four codes below have no known character, and no name is
    // better than a wrong one.
    if (!us && !japanese) return {};
    switch (code) {
    case 186: return us ? ";" : ":";
    case 187: return us ? "=" : ";";
    case 192: return us ? "`" : "@";
    case 222: return us ? "'" : "^";
    default: return {};
    }
}

// Turns a setting's name into the text of the key bound to it. The label is cleared first, so
// every early return leaves an item without a shortcut text.
void AVGMenubar::FormatShortcut(std::string& label, const char* shortcut) {
    label.clear();
    IKScPlayer* player = Player();
    if (!player || !shortcut || !*shortcut) return;
    IKCDBNode* config = player->GetConfigNode();
    std::int32_t code = 0;
    if (!ConfigLong(config, std::string("control/") + shortcut, code)) return;
    // The second binding is asked only when the first exists and is 0, meaning unbound. For
    // "keyconf_auto" that is control/keyconf_auto, then control/second/keyconf_auto; when the
    // first entry is missing altogether, the lookup ends above.
    if (code == 0 && !ConfigLong(config, std::string("control/second/") + shortcut, code)) return;
    if (code <= 0) return;
    label = MenuKeyName(static_cast<std::uint32_t>(code), platform::GetKeyboardType(0));
}

// A null shortcut and an empty one differ: null adds a plain item, while "" goes through AddItemEx
// with no key named yet, as the two screen mode items do until Update gives one of them its key.
// The parameter lets several items share one handler.
void AVGMenubar::Add(const char* path, const char* shortcut, std::int32_t type,
                     void (AVGMenubar::*handler)(unsigned long, IKCDBNode*), std::int32_t parameter) {
    ref_ptr<KLibMenuCallback> callback;
    if (handler) callback = MakeCallback(this, handler);
    if (shortcut)
        AddItemEx(nullptr, path, shortcut, type, kEnabledUnchecked, callback.Get(), parameter);
    else
        AddItem(nullptr, path, type, kEnabledUnchecked, callback.Get(), parameter);
}

// Creates the whole tree with every item enabled and unchecked, whatever the mode, so Update has
// to follow before the states mean anything. The top menus have no call of their own; they appear
// only as the first part of the paths.
void AVGMenubar::Build() {
    Add(kNewGame, nullptr, kMenuItemCommand, &AVGMenubar::OnNewGame, 0);
    Add(kAbortGame, nullptr, kMenuItemCommand, &AVGMenubar::OnAbortGame, 0);
    Add(kGameSeparator, nullptr, kMenuItemSeparator, nullptr, 0);
    Add(kAutoPlay, "keyconf_auto", kMenuItemCommand, &AVGMenubar::OnAutoPlay, 0);
    Add(kSkip, "keyconf_tabskip", kMenuItemCommand, &AVGMenubar::OnSkip, 0);
    Add(kHistory, nullptr, kMenuItemCommand, &AVGMenubar::OnHistory, 0);
    Add(kGameSeparator, nullptr, kMenuItemSeparator, nullptr, 0);
    Add(kConfig, nullptr, kMenuItemCommand, &AVGMenubar::OnConfig, 0);
    Add(kGameSeparator, nullptr, kMenuItemSeparator, nullptr, 0);
    Add(kCapture, "keyconf_snapshot", kMenuItemCommand, &AVGMenubar::OnScreenCapture, 0);
    Add(kPictureFolder, nullptr, kMenuItemCommand, &AVGMenubar::OnOpenPictureFolder, 0);
    Add(kGameSeparator, nullptr, kMenuItemSeparator, nullptr, 0);
    Add(kExit, nullptr, kMenuItemCommand, &AVGMenubar::OnExit, 0);
    Add(kSaveNow, nullptr, kMenuItemCommand, &AVGMenubar::OnSaveNow, 0);
    Add(kSaveScreen, nullptr, kMenuItemCommand, &AVGMenubar::OnSaveScreen, 0);
    Add(kLoadScreen, nullptr, kMenuItemCommand, &AVGMenubar::OnLoadScreen, 0);
    // The submenus exist from the first build on, in this place.
    MakePath(nullptr, kQuickSaveMenu);
    MakePath(nullptr, kQuickLoadMenu);
    MakePath(nullptr, kAutoSaveMenu);
    // Runs after the three submenus are made, and again on each change to shown.
    BuildQuickSlotMenus();
    Add(kSaveConfig, nullptr, kMenuItemCommand, &AVGMenubar::OnSaveConfig, 0);
    Add(kLoadAbort, nullptr, kMenuItemCommand, &AVGMenubar::OnLoadResume, kAbortKey);
    Add(kLoadLastAuto, "keyconf_back", kMenuItemCommand, &AVGMenubar::OnLoadResume, kLastAutoKey);
    // The two screen modes form one radio group, opened by the first flag and closed by the last;
    // both call OnScreenMode, told apart by the parameter, 0 for the window and 1 for full screen.
    Add(kWindowMode, "", kMenuItemGroupFirst | kMenuItemRadio | kMenuItemCommand, &AVGMenubar::OnScreenMode, 0);
    Add(kFullScreenMode, "", kMenuItemGroupLast | kMenuItemRadio | kMenuItemCommand, &AVGMenubar::OnScreenMode, 1);
    Add(kResetSize, nullptr, kMenuItemCommand, &AVGMenubar::OnResetWindowSize, 0);
    // The key is kept because the text of this item changes with the window's size.
    m_screenSizeKey = AddItem(nullptr, kScreenSize, kMenuItemCommand, kEnabledUnchecked, nullptr, 0);
    // The line only informs: it has no handler, and its status is replaced by disabled alone.
    SetItemStatus(FindItemByKey(FindPath(nullptr, kViewMenu), m_screenSizeKey), kMenuStatusDisabled);
    Add(kViewSeparator, nullptr, kMenuItemSeparator, nullptr, 0);
    Add(kHideWindow, "keyconf_hide", kMenuItemCommand, &AVGMenubar::OnHideWindow, 0);
    Add(kMute, nullptr, kMenuItemCommand, &AVGMenubar::OnMute, 0);
    Add(kVolume, nullptr, kMenuItemCommand, &AVGMenubar::OnVolume, 0);
    // The about box is a free function, which Add cannot take since it binds member functions
    // only.
    ref_ptr<KLibMenuCallback> about = MakeCallback(&ShowAboutBox);
    AddItem(nullptr, kAbout, kMenuItemCommand, kEnabledUnchecked, about.Get(), 0);
}

// Enabled and disabled are two separate bits, so both are cleared before one is set, and the check
// bits pass through unchanged. A path that finds no item is ignored, and an unchanged status is
// not written again.
void AVGMenubar::SetItemEnabled(const char* path, bool enabled) {
    IKCDBNode* item = FindItem(nullptr, path);
    if (!item) return;
    const std::int32_t before = GetItemStatus(item);
    std::int32_t after = before & ~(kMenuStatusEnabled | kMenuStatusDisabled);
    after |= enabled ? kMenuStatusEnabled : kMenuStatusDisabled;
    if (after != before) SetItemStatus(item, after);
}

// The same exchange for the two check bits, leaving the enable bits as they are.
void AVGMenubar::SetItemChecked(const char* path, bool checked) {
    IKCDBNode* item = FindItem(nullptr, path);
    if (!item) return;
    const std::int32_t before = GetItemStatus(item);
    std::int32_t after = before & ~(kMenuStatusChecked | kMenuStatusUnchecked);
    after |= checked ? kMenuStatusChecked : kMenuStatusUnchecked;
    if (after != before) SetItemStatus(item, after);
}

// The value is the mode that Update reads back through GetUserData, so the base class must store
// it before the states are worked out anew.
std::int32_t AVGMenubar::SetUserData(std::int32_t value) {
    KLibMenubar::SetUserData(value);
    m_slotTimes.clear();
    Update();
    return value;
}

void AVGMenubar::Attach(IKWindow* window) {
    KLibMenubar::Attach(window);
    Build();
    // The items are made enabled; the first show must already grey what
    // the start-up mode forbids.
    Update();
}

bool AVGMenubar::Show(bool show, void* window) {
    const bool changed = KLibMenubar::Show(show, window);
    // Hiding the bar, or a call that changes nothing, skips the work; a bar that comes into view
    // gets fresh slot menus before its states are set.
    if (changed && show) {
        BuildQuickSlotMenus();
        Update();
    }
    return changed;
}

// Works out every item's state anew from the mode, the player's data and the window, keeping
// nothing from the last call except the size line's remembered size. The mode is 0 at start-up, 1
// or 2 outside a game, 3 or 4 in a game and 5 or 6 in a replay; in each pair the odd number means
// busy. AVGMenubarMng::Exec switches between the two numbers of a pair.
void AVGMenubar::Update() {
    const std::int32_t mode = GetUserData();
    IKScPlayer* player = Player();
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    AppClass* app = GetAppClass();
    IKWindow* window = app ? app->GetWindow() : nullptr;

    const bool startUp = mode == 0;
    const bool busy = mode == 1 || mode == 3 || mode == 5;
    const bool inGame = mode >= 3 && mode <= 6;
    const bool replay = mode == 5 || mode == 6;
    std::string path;
    bool abortExists = false;
    bool lastAutoExists = false;
    bool backlogOpen = false;
    bool titleWaiting = false;
    bool systemMode = false;
    if (player) {
        GetAbortSavePath(path, nullptr);
        abortExists = !path.empty();
        // Cleared so that an abort save's path cannot be taken for a last auto save if the next
        // call leaves the string alone.
        path.clear();
        GetLastAutoSavePath(path, nullptr);
        lastAutoExists = !path.empty();
        backlogOpen = LongOf(player->GetLocalNode(), "system/history/active") != 0;
        titleWaiting = LongOf(player->GetSystemRoot(), "titlescreen/exec") != 0;
        // The flag is read only once it is known to exist; a missing one counts as off.
        systemMode = player->HasFlag("%sysmode%") && player->GetFlag("%sysmode%") != 0;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fullScreen = false;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    // No real client size is -1, so without a display's answer the window does not pass for one of
    // default size.
    std::int32_t defaultWidth = -1;
    std::int32_t defaultHeight = -1;
    if (display) {
        display->GetMode(&width, &height, nullptr, &fullScreen);
        display->GetMetric(kDisplayMetricWindowClientWidth, &defaultWidth, 0);
        display->GetMetric(kDisplayMetricWindowClientHeight, &defaultHeight, 0);
    }
    if (window) window->GetClientSize(&clientWidth, &clientHeight);
    const bool defaultSize = clientWidth == defaultWidth && clientHeight == defaultHeight;

    // The three conditions differ in the modes they let through. canPlay holds in 4 and 6,
    // gameNotReplay in 3 and 4, and resumable in 3 and 4 and also in 1 and 2 while the title
    // screen waits. In mode 2 at the title, for example, quick load is open but the save items are
    // grey.
    const bool canPlay = !startUp && inGame && !busy;
    const bool gameNotReplay = !startUp && inGame && !replay;
    const bool resumable = !startUp && (inGame || titleWaiting) && !replay;

    SetItemEnabled(kGameMenu, !startUp);
    SetItemEnabled(kNewGame, resumable);
    SetItemEnabled(kAbortGame, !startUp && inGame);
    SetItemEnabled(kAutoPlay, canPlay && !systemMode);
    SetItemEnabled(kSkip, canPlay);
    SetItemEnabled(kHistory, canPlay && !systemMode);
    SetItemEnabled(kConfig, !startUp && !busy);
    for (const char* item : {kCapture, kPictureFolder, kExit}) SetItemEnabled(item, !startUp);
    // canPlay without a replay leaves mode 4 alone, and system mode rules out saving even there;
    // the load screen below does not ask for system mode.
    for (const char* item : {kSaveNow, kSaveScreen, kQuickSaveMenu}) SetItemEnabled(item, canPlay && !replay && !systemMode);
    SetItemEnabled(kLoadScreen, canPlay && !replay);
    SetItemEnabled(kQuickLoadMenu, resumable);
    SetItemEnabled(kAutoSaveMenu, gameNotReplay);
    SetItemEnabled(kLoadAbort, resumable && abortExists);
    SetItemEnabled(kLoadLastAuto, gameNotReplay && lastAutoExists);
    SetItemEnabled(kScreenModeMenu, !startUp);
    // An open text log keeps this item usable although the mode is busy, which greys most play
    // items.
    SetItemEnabled(kHideWindow, !startUp && inGame && (!busy || backlogOpen));
    SetItemEnabled(kResetSize, !fullScreen && !defaultSize);
    SetItemEnabled(kMute, !startUp);
    SetItemEnabled(kVolume, !startUp && !busy);
    SetItemEnabled(kAbout, !startUp);
    // Without a player only the enable states can be known.
    if (!player) return;

    IKCDBNode* system = player->GetSystemRoot();
    SetItemChecked(kAutoPlay, LongOf(system, "avg/auto_play/state") == 1);
    SetItemChecked(kSkip, LongOf(system, "avg/skip_to_menu/state") == 1);
    SetItemChecked(kHistory, backlogOpen);
    SetItemChecked(kWindowMode, !fullScreen);
    SetItemChecked(kFullScreenMode, fullScreen);
    // The bound key stands next to the mode it would switch to.
    SetItemShortcut(FindItem(nullptr, kWindowMode), fullScreen ? kFullScreenKey : "");
    SetItemShortcut(FindItem(nullptr, kFullScreenMode), fullScreen ? "" : kFullScreenKey);
    SetItemChecked(kHideWindow, LongOf(system, "avg/window_hide/state") == 1);
    SetItemChecked(kMute, LongOf(player->GetConfigNode(), "sound/mute") == 1);
    UpdateScreenSizeLine(fullScreen);
}

// Shows the client size and its scale against the logical screen. It needs both the display and
// the window, and otherwise leaves the text as it was.
void AVGMenubar::UpdateScreenSizeLine(bool fullScreen) {
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    AppClass* app = GetAppClass();
    IKWindow* window = app ? app->GetWindow() : nullptr;
    if (!display || !window) return;
    std::int32_t logicalWidth = 0;
    std::int32_t logicalHeight = 0;
    display->GetMetric(kDisplayMetricWidth, &logicalWidth, 0);
    display->GetMetric(kDisplayMetricHeight, &logicalHeight, 0);
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    window->GetClientSize(&clientWidth, &clientHeight);
    // Update calls this on every pass, so the text is rebuilt only when the client size differs
    // from the one last shown.
    if (clientWidth == m_lastClientWidth && clientHeight == m_lastClientHeight) return;
    m_lastClientWidth = clientWidth;
    m_lastClientHeight = clientHeight;
    IKCDBNode* item = FindItemByKey(FindPath(nullptr, kViewMenu), m_screenSizeKey);
    if (!item) return;
    if (fullScreen) {
        SetItemText(item, "< 現在の画面:フルスクリーン >");
        return;
    }
    // The scale is in whole percent, rounded down, and a logical size of 0 gives 0 rather than a
    // division by zero. With a logical 1280 x 720 and a client area of 1920 x 900, the width gives
    // 150 and the height 125; the smaller, 125, is shown, as the whole picture fits at no larger
    // scale.
    const std::int32_t byWidth = logicalWidth > 0 ? clientWidth * 100 / logicalWidth : 0;
    const std::int32_t byHeight = logicalHeight > 0 ? clientHeight * 100 / logicalHeight : 0;
    char text[128];
    std::snprintf(text, sizeof text, "< 現在の画面:%d*%d (%d%%) >", clientWidth, clientHeight,
                  byWidth < byHeight ? byWidth : byHeight);
    SetItemText(item, text);
}

AVGMenubarMng::AVGMenubarMng() { SetPopupDelays(200, 400); }

// Keeps the low bit of the menu's mode in step with the player: a mode is even while a request
// runs and odd while none does. When a request starts, mode 3 becomes 4, and when it ends, 4
// becomes 3; the kind of mode, such as game or replay, is never changed here.
void AVGMenubarMng::Exec() {
    KLibMenubarMng::Exec();
    AppClass* app = GetAppClass();
    IKWindow* window = app ? app->GetWindow() : nullptr;
    KLibMenubar* menubar = window ? window->GetMenubar() : nullptr;
    IKScPlayer* player = app ? app->GetScenarioPlayer() : nullptr;
    if (!menubar || !player) return;
    const std::int32_t mode = menubar->GetUserData();
    // Start-up has no busy partner, and as an even number it would otherwise be taken to -1 by a
    // running request.
    if (mode == 0) return;
    const bool running = player->IsRequestRunning();
    const bool busy = (mode & 1) != 0;
    // Both tests use the values read before either change, so at most one of them applies in a
    // call and the mode cannot flip there and back.
    if (running && !busy) menubar->SetUserData(mode - 1);
    if (!running && busy) menubar->SetUserData(mode + 1);
}

void AttachGameWindowMenu(IKWindow* window) {
    if (!window) return;
    ref_ptr<AVGMenubar> bar;
    bar.Attach(new AVGMenubar, true);
    ref_ptr<AVGMenubarMng> manager = ref_ptr<AVGMenubarMng>::New();
    // This builds the items and greys them for the current mode before SetMenubar hands the bar
    // over, so the window receives a finished menu together with the manager that keeps its mode
    // current.
    bar->Attach(window);
    window->SetMenubar(ref_ptr<KLibMenubar>(bar), manager.Get());
}
