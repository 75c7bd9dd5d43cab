#include "save/avg_scenario.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/stream_mng.h"
#include "device/menubar.h"
#include "device/window.h"
#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/factory.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/save_folders.h"
#include "kernel/service_ids.h"
#include "platform/system/local_time.h"
#include "scenario/save_image.h"
#include "ui/popup_notice.h"

namespace {

constexpr char kMutePath[] = "sound/mute";
constexpr std::int32_t kAvgScenarioNoticeMs = 2000;
constexpr std::int32_t kAvgScenarioFailureMs = 3000;
constexpr std::int32_t kAvgScenarioNoticeKey = 300;

std::string Text(const char* text) { return text ? text : ""; }

// An add-in's folder with its separator, as its archive names are joined to
// it.
std::string AddinFolder(IKCDBNode& addin) {
    std::string folder = Text(addin.GetString("dir"));
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

}  // namespace

HRESULT AvgScenario::AutoSavePoint() {
    const HRESULT result = KLibScenario::AutoSavePoint();
    // The notice and the recent saves follow a save that was written, never
    // a refused one; a save that was due and failed is told in its place,
    // and the game goes on.
    if (result == klib_scenario::kScSaveNotWritten) ShowPopup(kAutoSaveFailedNotice, kAvgScenarioFailureMs, kAvgScenarioNoticeKey);
    if (result != S_OK) return result;
    ShowPopup(kAutoSaveNotice, kAvgScenarioNoticeMs, kAvgScenarioNoticeKey);
    if (AvgJumpList* list = GetJumpList()) {
        UpdateJumpListRecentSaves();
        list->Commit();
    }
    return result;
}

// The resume task goes in before the save is tried: the shell's own refresh
// at the next start shows it only while an abort save exists.
HRESULT AvgScenario::SaveAbort() {
    if (AvgJumpList* list = GetJumpList()) {
        list->RemoveItem(kResumeArgument);
        list->AddItem(kJumpListTasks, ResumeTaskTitle(platform::LocalTimeNow()).c_str(), kResumeArgument, -1, kJumpListReplace);
        list->Commit();
    }
    return KLibScenario::SaveAbort();
}

std::string AvgScenario::ResumeTaskTitle(const platform::LocalDateTime& now) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d/%d/%d %d:%d", now.year, now.month, now.day, now.hour, now.minute);
    return std::string("中断したゲームを再開する(") + stamp + ")";
}

void AvgScenario::SetFlag(const char* name, std::int32_t value) {
    KLibScenario::SetFlag(name, value);
    if (!name || std::strcmp(name, "%sysmode%") != 0) return;
    IKWindow* window = KLibIfSingleton<IKWindow>::Get(IID_IKWindow);
    if (KLibMenubar* menubar = window ? window->GetMenubar() : nullptr) menubar->Update();
}

HRESULT AvgScenario::ApplyConfig(bool cancelled) {
    const HRESULT result = KLibScenario::ApplyConfig(cancelled);
    CreateSaveFolders();
    return result;
}

HRESULT AvgScenario::InitLocalVariables() {
    const HRESULT result = KLibScenario::InitLocalVariables();
    if (FAILED(result)) return result;
    CreateFlag("%namemod%", true, 0, true);
    CreateFlag("%addin_exist%", true, 0, true);
    return result;
}

// Boss mode mutes through the configuration; the file keeps the mute the
// player chose, whenever the data is saved meanwhile (a quit while the
// window is down among them). The running game stays muted.
HRESULT AvgScenario::SaveGlobalData() {
    IKCDBNode* system = GetSystemRoot();
    IKCDBNode* config = GetConfigNode();
    if (!system || !config || system->GetLong(kBossModeActivePath) == 0) return KLibScenario::SaveGlobalData();
    const std::int32_t bossMute = config->GetLong(kMutePath);
    config->SetLong(kMutePath, system->GetLong(kBossModeMutePath));
    const HRESULT saved = KLibScenario::SaveGlobalData();
    config->SetLong(kMutePath, bossMute);
    return saved;
}

HRESULT AvgScenario::InitProject() {
    const HRESULT result = KLibScenario::InitProject();
    IKCDBNode* system = GetSystemRoot();
    if (!system) return result;
    if (IKCDBNode* additional = system->GetOrCreateNode("additional"))
        additional->ForEachNode([this](IKCDBNode* addin) {
            if (addin) MountAdditionalArchives(*this, *addin);
        });
    return result;
}

void MountAdditionalArchives(KLibScenario& player, IKCDBNode& addin) {
    const std::string folder = AddinFolder(addin);
    const std::string scenario = folder + Text(addin.GetString("arc/scenario"));
    const std::string pictures = folder + Text(addin.GetString("arc/pic"));
    const std::string voices = folder + Text(addin.GetString("arc/voice"));
    if (IKCDBNode* project = player.GetScenarioNode()) player.LoadTables(scenario.c_str(), project);
    IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng);
    if (!streams) return;
    streams->AddArchive("scenario", scenario.c_str());
    streams->AddArchive("pic", pictures.c_str());
    streams->AddArchive("voice", voices.c_str());
}

HRESULT RegisterAvgScenarioFactory(IKInterfaceMng& mng) {
    ref_ptr<IKFactory> factory;
    factory.ResetCom(new KLibFactory<AvgScenario>());
    return mng.RegisterFactory(CLSID_KLibScenario, factory.Get());
}
