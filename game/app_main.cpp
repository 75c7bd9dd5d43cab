// The game flow: start-up, the start options of the command line or the
// resume of an interrupted game, then the title loop, each result code of
// the title carried out until the player leaves.
#include <string>

#include "data/cdb_node.h"
#include "device/input.h"
#include "device/sound.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "game/app_class.h"
#include "game/game_shell.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"
#include "scenario/sc_player.h"
#include "ui/common_msg_box.h"
#include "ui/common_yes_no.h"
#include "ui/popup_notice.h"

namespace {

constexpr std::uint32_t kStartUpWaitMs = 1600;
constexpr std::int32_t kCrossFadeEasing = 4;
constexpr std::uint32_t kNewGameMusicFadeMs = 8000;

constexpr char kStartNewGame[] = "start_newgame";
constexpr char kLoadAbortData[] = "load_abortdata";
// Only the head is compared, because a path follows it; the two commands above must match the
// whole command line.
constexpr char kLoadPrefix[] = "load:";
// "load:" and a kind code of three characters come before the path.
constexpr std::size_t kLoadPathStart = 8;
constexpr char kAbortKind[] = "abort";

constexpr char kResumeQuestion[] = "前回中断したゲームを再開しますか？";
constexpr char kResumeFirstNotice[] =
    "前回終了時の続きをロードします。\nロードを行うかどうかの設定は設定画面の「システム」で変更できます。";
constexpr char kResumeNotice[] = "前回終了時の続きをロードしました";
// Marks that the long first notice has been shown; it lives in the global node, and
// ShowResumeNotice creates it as 0 when absent.
constexpr char kResumeDonePath[] = "system/suppresstipsmessage/resumedone";
constexpr std::int32_t kQuestionKey = 100000;
constexpr std::int32_t kNoticeMessageKey = 300;
constexpr std::int32_t kNoticePopupMs = 5000;
constexpr std::int32_t kNoticePopupKey = 10001;

// The record's parameter carries the same kind code before the path.
constexpr std::size_t kCommandKindLength = 3;

void CrossFade(std::uint32_t milliseconds) { RunSceneFade(new SfCrossFade(kCrossFadeEasing), milliseconds); }

// A missing node and a missing text both come back as an empty string, so callers can compare the
// result without null checks.
std::string TextAt(IKCDBNode* node, const char* path) {
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? text : "";
}

}  // namespace

// Runs until a result code asks to leave. `direct` marks a code that did not come from the title
// menu, so the menu is skipped once for a start option or a resume; after that, each pass shows
// the menu again and hands it the code carried out last.
void AppClass::Main() {
    if (m_folderCommand != FolderCommand::None) {
        OpenCommandFolder(GetWindowHandle());
        return;
    }
    // Started before the settings and the intro, so their time counts towards the start-up wait:
    // if they take 1000 ms, about 600 ms of the 1600 remain, and if they take longer than 1600 ms
    // no waiting frame is run.
    KLibTimeCounter startTimer;
    startTimer.Reset();
    if (FAILED(InitGameSettings())) return;
    RunTitleIntro();
    WaitForStartUp(startTimer);

    std::string startLoadPath;
    std::int32_t code = TakeStartOption(startLoadPath);
    bool direct = code != kTitleNone;
    // A start option wins over a resume: the resume check, and the question it may ask, is reached
    // only without one.
    if (!direct) {
        code = CheckResume();
        direct = code != kTitleNone;
    }
    for (;;) {
        if (!direct) code = RunTitleMenu(code);
        direct = false;
        if (!CarryOutTitleResult(code, startLoadPath)) return;
    }
}

void AppClass::WaitForStartUp(KLibTimeCounter& startTimer) {
    while (startTimer.GetTime() < kStartUpWaitMs) {
        // Looked up anew on each turn, since a frame runs in between; without an input service the
        // wait simply lasts its full time.
        IKInput* keyboard = KLibIfSingleton<IKInput>::Get(IID_IKInput);
        if (keyboard && keyboard->IsAnyPressed()) return;
        DoFrame();
    }
}

std::int32_t AppClass::TakeStartOption(std::string& startLoadPath) {
    const std::string commandLine = GetCommandLine();
    if (commandLine == kStartNewGame) {
        SetCommandLine("");
        return kTitleNewGame;
    }
    if (commandLine == kLoadAbortData) {
        SetCommandLine("");
        return kTitleContinue;
    }
    // At least one character of path is required: "load:" plus three characters is 8 long and
    // gives kTitleNone, while "load:xyza.sav" leaves "a.sav" in startLoadPath.
    if (commandLine.rfind(kLoadPrefix, 0) == 0 && commandLine.size() > kLoadPathStart) {
        startLoadPath = commandLine.substr(kLoadPathStart);
        return kTitleLoadFile;
    }
    return kTitleNone;
}

// Gives kTitleContinue or kTitleNone. RunGameOpening sets the enable flag to 1 when a run starts
// and to 0 after an ending, so a finished game is not offered again even if an abort save is still
// found.
std::int32_t AppClass::CheckResume() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    if (!global || global->GetLong("system/save/resumeenable") != 1) return kTitleNone;
    if (!FindFirstAutoSave(kAbortKind).valid) return kTitleNone;
    // A mode other than "auto" or "confirm", an unset one included, goes to the title without
    // asking.
    const std::string mode = TextAt(player->GetConfigNode(), "system/resume_on_boot");
    if (mode == "auto") return kTitleContinue;
    if (mode == "confirm" && AskYesNo(kResumeQuestion, 0, kQuestionKey, nullptr)) return kTitleContinue;
    return kTitleNone;
}

void AppClass::ShowResumeNotice() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    if (!global) return;
    if (!global->GetData(kResumeDonePath)) global->SetLong(kResumeDonePath, 0);
    if (global->GetLong(kResumeDonePath) == 0)
        ShowMessageAndWait(kResumeFirstNotice, 1, 0, kNoticeMessageKey);
    else
        ShowPopup(kResumeNotice, kNoticePopupMs, kNoticePopupKey);
    // Written after either notice, so the message box appears once and later resumes show only the
    // popup.
    global->SetLong(kResumeDonePath, 1);
}

// False ends the program's main loop and comes only from kTitleExit. Failed loads and runs still
// return true, which leads back to the title menu.
bool AppClass::CarryOutTitleResult(std::int32_t code, std::string& startLoadPath) {
    IKScPlayer* player = GetScenarioPlayer();
    switch (code) {
    case kTitleNewGame:
    case kTitleNewGame2:
        if (IKMusicMng* music = KLibIfSingleton<IKMusicMng>::Get(IID_IKMusicMng)) music->Stop(kNewGameMusicFadeMs);
        CrossFade(2000);
        RunGame(nullptr);
        return true;
    case kTitleContinue: {
        // Searched again here because CheckResume keeps no path and the title menu can give this
        // code too. Without a valid abort save, only the fade happens.
        const AvgSaveFileFacts abort = FindFirstAutoSave(kAbortKind);
        CrossFade(1200);
        if (!abort.valid) return true;
        ShowResumeNotice();
        RunGame(abort.path.c_str());
        return true;
    }
    case kTitleLoad: {
        CrossFade(1200);
        std::string path;
        if (OpenSaveLoadScreen(path, 1)) RunGame(path.c_str());
        return true;
    }
    case kTitleNothing:
        return true;
    case kTitleLoadFile: {
        CrossFade(1200);
        if (!startLoadPath.empty()) {
            // Moved out and cleared before the run, so the start path is used once; a later
            // kTitleLoadFile then takes its path from the system tree.
            const std::string path = std::move(startLoadPath);
            startLoadPath.clear();
            RunOutsideSave(path.c_str());
            return true;
        }
        IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
        const std::string param = TextAt(system, "titlescreen/commandparam");
        // CarryOutCommand stores the text after "load:" here, so "xyza.sav" becomes "a.sav". The
        // name is checked as well because the other title commands write to the same two nodes.
        if (TextAt(system, "titlescreen/commandname") == "loadfile" && param.size() > kCommandKindLength)
            RunOutsideSave(param.substr(kCommandKindLength).c_str());
        return true;
    }
    case kTitleConfig:
        CrossFade(600);
        ShowConfigDialog(nullptr);
        return true;
    case kTitleSoundConfig:
        CrossFade(600);
        ShowConfigDialog("sound");
        return true;
    case kTitleFadeOnly:
        CrossFade(600);
        return true;
    case kTitleGallery:
        CrossFade(700);
        // Null means no entry label, as before a restore in RunGameOpening; no director is run
        // here.
        if (player) player->StartNewGame(nullptr);
        RunMemoryScreen();
        return true;
    case kTitleExit:
        CrossFade(1200);
        // `player` still holds the old pointer, so nothing may use it after this call.
        ReleaseScenarioPlayer();
        return false;
    default:
        // Codes without a case of their own, such as kTitleNone, only fade and return to the menu.
        PrepareSceneFade();
        CrossFade(700);
        return true;
    }
}
