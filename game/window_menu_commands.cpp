// What the window menu's commands do: at the title through the title
// command record, in a game as named requests, some at once.
#include <cstdio>
#include <string>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/display.h"
#include "game/abort_save.h"
#include "game/app_class.h"
#include "game/game_shell.h"
#include "game/window_menu.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "kernel/writable_folders.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/window_messages.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "ui/common_yes_no.h"

namespace {

// The bottom sizing border: the display restores the default window size
// when it is double-clicked.
constexpr std::uintptr_t kHitBottom = 15;

// Null until both the app object and its player exist, so the commands here test the result before
// using it.
IKScPlayer* Player() { return GetAppClass() ? GetAppClass()->GetScenarioPlayer() : nullptr; }

// A null node and a missing value both read as 0, so callers can test a flag without first
// checking that its node exists.
std::int32_t LongOf(IKCDBNode* node, const char* path) {
    if (!node) return 0;
    IKCDBDataLong* value = node->GetOrCreateLong(path);
    return value ? value->Get() : 0;
}

// Chooses the route of a command: at the title it is written into the "titlescreen" record,
// elsewhere it becomes a named request to the player.
bool AtTitle(IKScPlayer& player) { return LongOf(player.GetSystemRoot(), "titlescreen/exec") != 0; }

// Without a param the old "titlescreen/commandparam" stays as it was; of the commands here only
// "loadfile" writes one.
void GiveTitleCommand(IKScPlayer& player, const char* name, const std::string* param = nullptr) {
    IKCDBNode* system = player.GetSystemRoot();
    if (!system) return;
    system->SetString("titlescreen/commandname", name);
    if (param) system->SetString("titlescreen/commandparam", *param);
}

void* MainWindow() { return GetAppClass() ? GetAppClass()->GetWindowHandle() : nullptr; }

std::string Decimal(unsigned long value) { return std::to_string(value); }

// In a game or a replay the request; elsewhere the dialog at once.
void ConfigRequestOrDialog(std::int32_t mode, const char* request, const char* page) {
    // Returns in modes 4 and 6 even when there is no player, so the dialog is not a fallback for a
    // request that could not be posted.
    if (mode == 4 || mode == 6) {
        if (IKScPlayer* player = Player()) player->PostRequest(request, nullptr);
        return;
    }
    ShowConfigDialog(page);
}

}  // namespace

// Both routes carry the word "newgame": as the command name at the title, as the parameter of a
// "return" request elsewhere. OnAbortGame uses the same request with "abort".
void AVGMenubar::OnNewGame(unsigned long, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (!player) return;
    if (AtTitle(*player))
        GiveTitleCommand(*player, "newgame");
    else
        player->QueueRequest("return", "newgame");
}

// Works in a fixed order: the question, the abort save, then the "return" request. A refusal at
// either of the first two steps ends the command with nothing queued.
void AVGMenubar::OnAbortGame(unsigned long, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (!player) return;
    // The bypass setting skips only the question; the abort save below is still made.
    const bool bypass = LongOf(player->GetConfigNode(), "control/bypass_conf_abort") != 0;
    const bool replay = player->GetFlag("%memory%") == 1;
    if (!bypass) {
        const char* question = replay ? "回想を終了します。\nよろしいですか？"
                                      : "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
        if (!AskYesNo(question, 0, 100000, nullptr)) return;
    }
    // The replay test comes first, so a replay never attempts the save. For a game, a false result
    // keeps the player where they are.
    if (!replay && !SaveAbortOrAskToLeave(*player, AbortLeaving::kToTitle)) return;
    player->QueueRequest("return", "abort");
}

void AVGMenubar::OnAutoPlay(unsigned long, IKCDBNode*) {
    if (IKScPlayer* player = Player()) player->PostRequest("autoplay", nullptr);
}

// A toggle: the state under "avg/skip_to_menu" picks the word sent, so a state of 1 sends "stop"
// and 0 sends "start".
void AVGMenubar::OnSkip(unsigned long, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (!player) return;
    const bool skipping = LongOf(player->GetSystemRoot(), "avg/skip_to_menu/state") != 0;
    player->PostRequest("skip_to_menu", skipping ? "stop" : "start");
}

// Posts nothing while the history is already active, so choosing the item again does not ask for a
// second one.
void AVGMenubar::OnHistory(unsigned long, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (player && LongOf(player->GetLocalNode(), "system/history/active") == 0) player->PostRequest("history", nullptr);
}

// A null page names no particular page, while OnSaveConfig and OnVolume ask for "system" and
// "sound". The page matters only on the dialog route; the request carries no parameter.
void AVGMenubar::OnConfig(unsigned long, IKCDBNode*) { ConfigRequestOrDialog(GetUserData(), "config", nullptr); }

void AVGMenubar::OnSaveConfig(unsigned long, IKCDBNode*) {
    ConfigRequestOrDialog(GetUserData(), "saveconfig", "system");
}

void AVGMenubar::OnVolume(unsigned long, IKCDBNode*) { ConfigRequestOrDialog(GetUserData(), "volume", "sound"); }

void AVGMenubar::OnScreenCapture(unsigned long, IKCDBNode*) {
    if (IKScPlayer* player = Player()) player->SaveScreenshot();
}

void AVGMenubar::OnOpenPictureFolder(unsigned long, IKCDBNode*) {
    AppClass* app = GetAppClass();
    if (const KLibSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr)
        folders->OpenScreenshotFolder(MainWindow());
}

// Sends the window a close message instead of ending the program here, so the window's own close
// handling runs before this call returns.
void AVGMenubar::OnExit(unsigned long, IKCDBNode*) {
    if (void* window = MainWindow()) platform::SendMessage(static_cast<platform::HWND>(window), platform::WM_CLOSE, 0, 0);
}

void AVGMenubar::OnSaveNow(unsigned long, IKCDBNode*) {
    if (IKScPlayer* player = Player()) player->PostRequest("savenow", nullptr);
}

void AVGMenubar::OnSaveScreen(unsigned long, IKCDBNode*) {
    if (IKScPlayer* player = Player()) player->PostRequest("save", nullptr);
}

// The slot travels as plain decimal text, "3" for slot 3, unlike the two-digit form in the file
// names.
void AVGMenubar::OnQuickSave(unsigned long slot, IKCDBNode*) {
    if (IKScPlayer* player = Player()) player->PostRequest("qsave", Decimal(slot).c_str());
}

void AVGMenubar::OnLoadScreen(unsigned long, IKCDBNode*) {
    if (IKScPlayer* player = Player()) player->PostRequest("load", nullptr);
}

// Away from the title the slot number is enough. The title command takes a file instead, so the
// path of the slot is worked out here.
void AVGMenubar::OnQuickLoad(unsigned long slot, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (!player) return;
    if (!AtTitle(*player)) {
        player->QueueRequest("qload", Decimal(slot).c_str());
        return;
    }
    AppClass* app = GetAppClass();
    const KLibSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    if (!folders) return;
    char kind[16];
    char name[64];
    std::snprintf(kind, sizeof kind, "q%02lu", slot);
    // This pattern must stay the same as the one in SlotPath in the slots file, or the title would
    // load a different file from the one the submenu lists. For slot 3 the param is "q03" followed
    // directly by the full path of qsave03.sav.
    std::snprintf(name, sizeof name, "QUICKSAVE\\qsave%02lu.sav", slot);
    const std::string param = kind + folders->GetFilePath(name);
    GiveTitleCommand(*player, "loadfile", &param);
}

void AVGMenubar::OnQuickLoadLatest(unsigned long, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (!player) return;
    std::string path;
    GetLastAutoSavePath(path, nullptr);
    // The look-up leaves the path empty when no automatic save matches the current game; then
    // nothing is queued.
    if (!path.empty()) player->QueueRequest("qloadex", path.c_str());
}

// The index is the key that BuildAutoSaveItems stored with the path, not the position in the menu.
// An index no longer in the map does nothing.
void AVGMenubar::OnLoadAutoSave(unsigned long index, IKCDBNode*) {
    IKScPlayer* player = Player();
    const auto found = m_autoSavePaths.find(static_cast<std::int32_t>(index));
    if (player && found != m_autoSavePaths.end()) player->QueueRequest("loadfile", ("a00" + found->second).c_str());
}

// The parameter is one of the two special keys of the slot time cache; other values are ignored.
// The abort save is asked for by name alone, the last automatic save by its path.
void AVGMenubar::OnLoadResume(unsigned long which, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (!player) return;
    if (which == static_cast<unsigned long>(kAbortKey)) {
        if (AtTitle(*player))
            GiveTitleCommand(*player, "continue");
        else
            player->QueueRequest("loadabort", nullptr);
    } else if (which == static_cast<unsigned long>(kLastAutoKey)) {
        std::string path;
        GetLastAutoSavePath(path, nullptr);
        player->QueueRequest("loadfile", ("a00" + path).c_str());
    }
}

// Acts only when the wanted mode differs from the current one, so choosing the mode already in use
// changes nothing. The width and height just read are handed back unchanged.
void AVGMenubar::OnScreenMode(unsigned long fullScreen, IKCDBNode*) {
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    if (!display) return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bits = 32;
    bool full = false;
    display->GetMode(&width, &height, &bits, &full);
    if (fullScreen == 0 && full) {
        ShowOnMainWindow(false);
        display->SetMode(width, height, 0, false);
    } else if (fullScreen == 1 && !full) {
        display->SetMode(width, height, 32, true);
    }
}

void AVGMenubar::OnResetWindowSize(unsigned long, IKCDBNode*) {
    // Posted, not sent: the message waits in the queue and is handled after this command has
    // returned.
    if (void* window = MainWindow())
        platform::PostMessage(static_cast<platform::HWND>(window), platform::WM_NCLBUTTONDBLCLK, kHitBottom, 0);
}

void AVGMenubar::OnHideWindow(unsigned long, IKCDBNode*) {
    IKScPlayer* player = Player();
    if (!player) return;
    IKCDBNode* local = player->GetLocalNode();
    // A null local node reads as 0 and leaves through this branch, so the code below can use it
    // without a test.
    if (LongOf(local, "system/history/active") != 1) {
        player->PostRequest("win_hide", nullptr);
        return;
    }
    IKCDBDataLong* hide = local->GetOrCreateLong("system/history/input/hide");
    // Flips the hide flag of the history itself: any non-zero value becomes 0, and 0 becomes 1.
    if (hide) hide->Set(hide->Get() != 0 ? 0 : 1);
}

void AVGMenubar::OnMute(unsigned long, IKCDBNode*) {
    IKScPlayer* player = Player();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    if (!config) return;
    if (LongOf(config, "sound/mute") == 0) {
        config->SetLong("sound/mute", 1);
    } else {
        config->SetLong("sound/mute", 0);
        // Only unmuting applies the "sound" group here, and only after the new value has been
        // stored.
        if (IKScDirector* director = player->GetDirector()) director->ApplyConfigGroup("sound");
    }
    Update();
}

// With no main window the box is shown without an owner.
void ShowAboutBox(unsigned long, IKCDBNode*) {
    const std::string text = std::string("ブライトケトル 体験版\n\n") + kCopyrightLine;
    platform::MessageBoxA(MainWindow(), text.c_str(), "ブライトケトル 体験版 について", platform::MB_OK);
}
