// The save system's request handlers: saving directly or through its
// screens, and every kind of load, which reads the whole save, hands the
// file to the player as its pending load and ends the run so that the game
// flow loads it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/cdb_node.h"
#include "data/stream.h"
#include "game/abort_save.h"
#include "game/app_class.h"
#include "game/game_shell.h"
#include "game/jump_list.h"
#include "game/load_failure.h"
#include "kernel/app_base.h"
#include "kernel/log_file.h"
#include "kernel/save_folders.h"
#include "kernel/writable_folders.h"
#include "platform/files/file_facts.h"
#include "save/name_dialog_commands.h"
#include "save/save_data_folder.h"
#include "save/save_screens.h"
#include "scenario/save_file_enum.h"
#include "scenario/save_file_stream.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "ui/common_msg_box.h"
#include "ui/common_yes_no.h"
#include "ui/popup_notice.h"

namespace {

// In a load, kEndRun comes only from HandOverLoad, after the stream was set as the pending load.
// SysCmdReturn also uses it, to leave the run with no load at all.
constexpr KLIB_SC_SEQ_RESULT kGoOn = 1;
constexpr KLIB_SC_SEQ_RESULT kEndRun = 2;
constexpr std::int32_t kSaveCommandsQuestionKey = 100000;
constexpr std::int32_t kBoxKey = 300;
constexpr std::int32_t kSaveCommandsBusyKey = 1001;
constexpr std::int32_t kSaveCommandsNoticeMs = 2000;
constexpr std::int32_t kSaveCommandsFailureMs = 3000;
constexpr const char* kNewGameCode = "@@_Abort_for_Newgame_";
constexpr const char* kNoLoadInReplay = "回想中ですのでロードできません。";
constexpr const char* kSaveFailed = "セーブに失敗しました。";

std::string CommandText(const char* text) { return text ? text : ""; }

// The format must take exactly one 32-bit integer. Text beyond 255 bytes is cut by snprintf, still
// terminated. With "%2d", slot 3 is padded to " 3" and slot 12 stays "12".
std::string Format(const char* format, std::int32_t value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A null player or a missing config node reads as 0, so the bypass settings count as off and the
// questions are asked.
std::int32_t ConfigValue(IKScPlayer* player, const char* path) {
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    return config ? config->GetLong(path) : 0;
}

bool InReplay(IKScPlayer* player) { return player && player->GetFlag("%memory%") != 0; }

// The flag is looked up with HasFlag before its value is read, so a player that does not have it
// counts as outside system mode, as does a null player.
bool InSystemMode(IKScPlayer* player) {
    return player && player->HasFlag("%sysmode%") && player->GetFlag("%sysmode%") != 0;
}

void Clear(IKScPlayer* player) {
    if (player) player->ClearPendingRequest();
}

bool Ask(const std::string& question) { return AskYesNo(question.c_str(), 0, kSaveCommandsQuestionKey, nullptr); }

// The leading decimal digits of the parameter, saturating; none gives 0.
std::int32_t SlotNumber(const char* param) {
    // The sum is held in 64 bits and cut back to INT32_MAX after each digit, so the next
    // multiplication by ten cannot overflow. "12a" gives 12; "-1" stops at the sign and gives 0,
    // so a parameter can never yield a negative slot.
    std::int64_t value = 0;
    for (const char* c = param; c && *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<std::int32_t>(value);
}

std::string QuickSavePath(std::int32_t slot) {
    const KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    // Without a save root the result is empty rather than a relative path, and SaveToFile refuses
    // an empty path. Slot 3 gives "QUICKSAVE\qsave03.sav"; the two digits are a minimum, so slot
    // 100 would keep all three.
    if (!folders || folders->GetFilePath("").empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, "QUICKSAVE\\qsave%02d.sav", slot);
    return folders->GetFilePath(name);
}

// Only a save that reads completely is handed over: ending the run gives up
// the game in progress, so a damaged save is refused with the load's message
// and the game goes on. The stream, rewound, is the player's pending load.
KLIB_SC_SEQ_RESULT HandOverLoad(IKScPlayer* player, const ref_ptr<IKStream>& stream) {
    // Both pointers are dereferenced here, so callers must have a player and an open stream by
    // now.
    const HRESULT read = ReadWholeSave(*player, *stream);
    if (FAILED(read)) {
        ShowLoadFailure(read);
        return kGoOn;
    }
    // Set only after the full read succeeded, so a refused save leaves the player's load stream as
    // it was.
    player->SetLoadStream(stream.Get());
    return kEndRun;
}

// Asks unless loads are confirmed already; on yes the save is handed over.
KLIB_SC_SEQ_RESULT ConfirmLoad(IKScPlayer* player, const ref_ptr<IKStream>& stream, const std::string& question) {
    // A no returns before anything is read, so a damaged save is reported only after the player
    // has agreed to load it, or at once when the setting skips the question.
    if (ConfigValue(player, "control/bypass_conf_load") == 0 && !Ask(question)) return kGoOn;
    return HandOverLoad(player, stream);
}

std::string DateLine(AVGSaveFileInfo& save) {
    // The year is printed as it is, the other fields with at least two digits, for example
    // 2024/03/07 09:05.
    const platform::LocalDateTime& d = save.GetFileDate().Calendar();
    char line[128];
    std::snprintf(line, sizeof line, "%d/%02d/%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    return line;
}

std::string SaveName(IKCDBNode* info) {
    // The cast relies on the lookup giving string data or null. A save without a name gives an
    // empty string, which callers take as the sign to leave the name line out of the question.
    IKCDBData* name = GetStringDataByPath(info, "game/name");
    return name ? CommandText(static_cast<IKCDBDataString*>(name)->Get()) : std::string();
}

void RefreshJumpList() {
    if (AvgJumpList* list = GetJumpList()) {
        UpdateJumpListRecentSaves();
        list->Commit();
    }
}

}  // namespace

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdSave(const char*, const char*, IKScPlayer* player) {
    std::string path;
    // The screen does the saving itself. The path is needed only to satisfy the call and is not
    // read afterwards, and the handler goes on whatever the screen returns.
    save::OpenSaveLoadScreen(path, 0);
    Clear(player);
    return kGoOn;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdLoad(const char*, const char*, IKScPlayer* player) {
    std::string path;
    KLIB_SC_SEQ_RESULT result = kGoOn;
    // The screen read the chosen save before it closed; what is handed over
    // is read again, so that a file gone or changed meanwhile still cannot
    // end the game for nothing.
    if (save::OpenSaveLoadScreen(path, 1) && player) {
        // A file that can no longer be opened is reported with the general failure code, since
        // there is no read result to show; one that opens but reads badly gets its own message in
        // HandOverLoad.
        if (const ref_ptr<IKStream> stream = OpenSaveFileStream(path.c_str()))
            result = HandOverLoad(player, stream);
        else
            ShowLoadFailure(E_FAIL);
    }
    Clear(player);
    return result;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdSaveNow(const char*, const char*, IKScPlayer* player) {
    IKScPlayer* game = GetScenarioPlayer();
    // The replay and system mode flags are read from the player of the request, while the save
    // itself is made from the scenario player. A refusal returns 0, not kGoOn.
    if (!game || InReplay(player) || InSystemMode(player)) return 0;
    std::int32_t count = 0;
    AVGNormalSaveFileEnum normal;
    // The limit is checked against the files found now, not a stored counter, so saves deleted or
    // added by other means are counted correctly.
    normal.ForEach([&count](AVGSaveFileInfo&) { ++count; });
    IKCDBNode* system = game->GetSystemRoot();
    // With a limit of 100, the 99th existing save still allows one more and the 100th refuses.
    // Without a system root no limit is applied.
    if (system && count >= system->GetLong("savedata/maxsavefile")) {
        ShowMessageAndWait("セーブ可能数上限に達しました。", 0, kSaveCommandsFailureMs, kBoxKey);
        return kGoOn;
    }
    AvgSaveDataFolder folder(GetAppClass(), game);
    // No name without a save root (or with all ten of this second taken):
    // the save is not made, and the player must not believe it was.
    std::string path = MakeNormalSaveFileName();
    if (path.empty()) {
        ShowPopup(kSaveFailed, kSaveCommandsFailureMs, kSaveCommandsBusyKey);
        return kGoOn;
    }
    // Declared outside the block so that the busy box is gone before the result popup, which uses
    // the same key, is shown.
    bool saved = false;
    {
        // A quit answered while the box stands waits for the save.
        KLibQuitHold saving;
        // Declared after the quit hold and so destroyed before it: the box closes first, then a
        // waiting quit may proceed.
        AvgScopedMsgBox busy("セーブ中です……", false, kSaveCommandsBusyKey);
        saved = folder.SaveNewToFile(path);
    }
    if (saved)
        ShowPopup("新規データにセーブを行いました。", kSaveCommandsNoticeMs, kSaveCommandsBusyKey);
    else
        ShowPopup(kSaveFailed, kSaveCommandsFailureMs, kSaveCommandsBusyKey);
    return kGoOn;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdConfig(const char*, const char*, IKScPlayer* player) {
    // This handler and the next two differ only in the argument they pass. The request is cleared
    // after the call returns.
    ShowConfigDialog(nullptr);
    Clear(player);
    return kGoOn;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdVolume(const char*, const char*, IKScPlayer* player) {
    ShowConfigDialog("sound");
    Clear(player);
    return kGoOn;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdSaveConfig(const char*, const char*, IKScPlayer* player) {
    ShowConfigDialog("system");
    Clear(player);
    return kGoOn;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdReturn(const char*, const char* param, IKScPlayer* player) {
    const std::int32_t bypass = ConfigValue(player, "control/bypass_conf_abort");
    // Any parameter other than "newgame", null included, ends the run at once, without a question,
    // an abort save or an exit code.
    if (CommandText(param) != "newgame") return kEndRun;
    if (InReplay(player)) {
        ShowMessageAndWait("回想中ですので新規ゲームを開始できません。", 0, 0, kBoxKey);
        return kGoOn;
    }
    // The bypass setting skips only this question; SaveAbortOrAskToLeave below still runs and can
    // still keep the player in the game.
    if (bypass == 0 && !Ask("現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？")) return kGoOn;
    if (IKScPlayer* game = GetScenarioPlayer()) {
        if (!SaveAbortOrAskToLeave(*game, AbortLeaving::kNewGame)) return kGoOn;
        // Written last, when nothing can refuse any more. Set earlier, the code would stay behind
        // in the system data after a no and mark a later exit as a new game.
        if (IKCDBNode* system = game->GetSystemRoot()) system->SetString("exit/code", kNewGameCode);
    }
    return kEndRun;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdQuickSave(const char* name, const char* param, IKScPlayer* player) {
    // Any replay refuses, as every other handler tests it.
    if (InReplay(player) || InSystemMode(player)) return kGoOn;
    std::int32_t slot = SlotNumber(param);
    // A parameter of 0 or without digits leaves the choice to the menu. Its answer has three
    // meanings: below 0 nothing is done, 0 goes to the full save screen, and above 0 is the slot.
    if (slot == 0) slot = save::ShowQuickSlotMenu(0);
    if (slot < 0) {
        Clear(player);
        return kGoOn;
    }
    if (slot == 0) return SysCmdSave(name, param, player);
    const std::string path = QuickSavePath(slot);
    // The question appears only for a slot whose file exists and only while the bypass setting is
    // 0; an unused slot is written without asking.
    if (platform::GetFileFacts(path).exists && ConfigValue(player, "control/bypass_conf_save") == 0 &&
        !Ask(Format("クイックセーブデータ%2d番に上書きセーブします。\nよろしいですか？", slot)))
        return kGoOn;
    bool saved = false;
    {
        // The block ends the box and the hold before the result is shown, as in SysCmdSaveNow.
        KLibQuitHold saving;
        AvgScopedMsgBox busy("セーブ中です……", false, kSaveCommandsBusyKey);
        AvgSaveDataFolder folder(GetAppClass(), player);
        saved = folder.SaveToFile(path);
    }
    if (saved) {
        // The player needs no null test: SaveToFile returns false without one, so a true result
        // proves it is there. For slot 3 the entry set is "savedata/quicksave/3/exist".
        if (IKCDBNode* system = player->GetSystemRoot())
            system->SetLong("savedata/quicksave/" + std::to_string(slot) + "/exist", 1);
        ShowPopup(Format("クイックセーブデータ%2d番にセーブしました。", slot), kSaveCommandsNoticeMs, kBoxKey);
        // SaveToFile may have refreshed the list already, but that was before the exist entry was
        // set; this refresh runs with it in place.
        RefreshJumpList();
    } else {
        // The player must not believe the slot holds the game.
        ShowPopup(kSaveFailed, kSaveCommandsFailureMs, kSaveCommandsBusyKey);
    }
    Clear(player);
    return kGoOn;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdQuickLoad(const char* name, const char* param, IKScPlayer* player) {
    if (InReplay(player)) return kGoOn;
    std::int32_t slot = SlotNumber(param);
    // Same three answers as in SysCmdQuickSave, with the argument 1 for loading; 0 goes on to the
    // full load screen.
    if (slot == 0) slot = save::ShowQuickSlotMenu(1);
    if (slot < 0) {
        Clear(player);
        return kGoOn;
    }
    if (slot == 0) return SysCmdLoad(name, param, player);
    const ref_ptr<IKStream> stream = OpenSaveFileStream(QuickSavePath(slot).c_str());
    // A slot that cannot be opened, such as one never saved to, ends quietly: no question and no
    // message, and the game goes on.
    if (!stream) {
        Clear(player);
        return kGoOn;
    }
    const KLIB_SC_SEQ_RESULT result =
        ConfirmLoad(player, stream, Format("クイックセーブデータ%2d番をロードします。\nよろしいですか？", slot));
    Clear(player);
    return result;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdQuickLoadEx(const char*, const char* param, IKScPlayer* player) {
    // The path comes from the parameter instead of the save system's own naming, so it is opened
    // through the function for outside files.
    const ref_ptr<IKStream> stream = OpenOutsideSaveFileStream(param);
    if (!stream) {
        Clear(player);
        return kGoOn;
    }
    const KLIB_SC_SEQ_RESULT result = ConfirmLoad(player, stream, "クイックロードします。よろしいですか？");
    Clear(player);
    return result;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdLoadAbort(const char*, const char*, IKScPlayer* player) {
    if (InReplay(player)) {
        ShowMessageAndWait(kNoLoadInReplay, 0, 0, kBoxKey);
        Clear(player);
        return kGoOn;
    }
    AVGSaveFileInfo first;
    bool found = false;
    {
        AVGAutoSaveFileEnum aborts("abort");
        if (aborts.Next()) {
            // Copied out because the enumerator ends with this block, while the path and the date
            // are still needed below. Only the first entry is looked at.
            first = aborts.GetCurrent();
            found = true;
        }
    }
    // With no abort save found the stream is null, so a missing save and one that cannot be opened
    // leave by the same quiet exit.
    const ref_ptr<IKStream> stream = found ? OpenSaveFileStream(first.GetPath().c_str()) : ref_ptr<IKStream>();
    if (!stream) {
        Clear(player);
        return kGoOn;
    }
    const std::string question =
        "中断されたゲームをロードします。\nよろしいですか？\n　保存日時：" + DateLine(first);
    const KLIB_SC_SEQ_RESULT result = ConfirmLoad(player, stream, question);
    Clear(player);
    return result;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdLoadFile(const char*, const char* param, IKScPlayer* player) {
    if (InReplay(player)) {
        ShowMessageAndWait(kNoLoadInReplay, 0, 0, kBoxKey);
        Clear(player);
        return kGoOn;
    }
    const std::string text = CommandText(param);
    // The parameter is packed: one character for the kind, two for the slot, and the rest for the
    // path. "q03qsave03.sav" gives 'q', "03" and "qsave03.sav". The length tests keep substr
    // within the text: "q0" yields neither slot nor path, and "q03" a slot with an empty path.
    const char kind = text.empty() ? '\0' : text[0];
    const std::string slot = text.size() >= 3 ? text.substr(1, 2) : std::string();
    const std::string path = text.size() > 3 ? text.substr(3) : std::string();
    const ref_ptr<IKStream> stream = OpenOutsideSaveFileStream(path.c_str());
    if (!stream) {
        Clear(player);
        return kGoOn;
    }
    std::string question;
    if (kind == 'n') question = "セーブデータをロードします。よろしいですか？";
    if (kind == 'q') question = "クイックセーブデータ" + slot + "番をロードします。よろしいですか？";
    if (kind == 'a') question = "オートセーブデータをロードします。よろしいですか？";
    std::uint8_t header[kScSaveHeaderSize];
    ref_ptr<IKCDBNode> info;
    // The save's info only adds the name and date to the question. If it cannot be read, the
    // question is asked without them, and the full read in HandOverLoad decides whether the load
    // happens.
    if (SUCCEEDED(player->ReadSaveInfo(stream.Get(), header, nullptr,
                                       reinterpret_cast<IKCDBNode**>(info.GetOutAddress())))) {
        const std::string saveName = SaveName(info.Get());
        if (!saveName.empty()) question += "\n「" + saveName + "」";
        AVGSaveFileInfo save(path);
        if (platform::GetFileFacts(path).exists) question += "\n　保存日時：" + DateLine(save);
    }
    const KLIB_SC_SEQ_RESULT result = ConfirmLoad(player, stream, question);
    Clear(player);
    return result;
}

KLIB_SC_SEQ_RESULT AvgSaveCommands::SysCmdBackLastAuto(const char*, const char*, IKScPlayer* player) {
    KLIB_SC_SEQ_RESULT result = kGoOn;
    IKScPlayer* game = GetScenarioPlayer();
    if (!InReplay(player) && game) {
        IKCDBNode* local = game->GetLocalNode();
        // The running game's own id and the id of its last autosave are taken from the local data
        // first; the loop then looks for the one file that carries both.
        const std::string uid = local ? CommandText(local->GetString("game/uid")) : std::string();
        IKCDBData* lastData = GetStringDataByPath(local, "game/lastautosave/save_uid");
        const std::string last = lastData ? CommandText(static_cast<IKCDBDataString*>(lastData)->Get()) : std::string();
        if (SUCCEEDED(game->BeginAutoSaveEnum("autosave"))) {
            ScAutoSaveEntry entry{};
            while (game->NextAutoSaveFile(&entry)) {
                // The path is a fixed array filled by the enumeration; ending it here keeps the
                // string functions from running past it.
                entry.path[sizeof entry.path - 1] = '\0';
                const ref_ptr<IKStream> stream = OpenSaveFileStream(entry.path);
                // An unreadable entry is skipped, not treated as a failure, so one bad file does
                // not hide the wanted autosave behind it.
                if (!stream) continue;
                std::uint8_t header[kScSaveHeaderSize];
                ref_ptr<IKCDBNode> info;
                if (FAILED(game->ReadSaveInfo(stream.Get(), header, nullptr,
                                              reinterpret_cast<IKCDBNode**>(info.GetOutAddress()))) ||
                    !info)
                    continue;
                // Both ids must match. For game "A" whose last autosave is "7", a save of "A" with
                // "6" is passed over, and so is a "7" that belongs to another game.
                if (CommandText(info->GetString("game/uid")) != uid || CommandText(info->GetString("save/uid")) != last) continue;
                std::string question = "オートセーブデータをロードします。よろしいですか？";
                const std::string saveName = SaveName(info.Get());
                if (!saveName.empty()) question += "\n「" + saveName + "」";
                result = ConfirmLoad(player, stream, question);
                // The search ends at the first match even if the player said no or the save was
                // refused; no other autosave is offered instead.
                break;
            }
        }
        // Reached after a match, after an exhausted list and also when the enumeration could not
        // begin.
        game->EndAutoSaveEnum();
    }
    Clear(player);
    return result;
}
