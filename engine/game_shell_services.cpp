#include "engine/game_shell_services.h"

#include "config/config_dlg.h"
#include "director/engine/published.h"
#include "game/game_shell.h"
#include "save/initial_save_folder.h"
#include "screens/gallery/memory_screen.h"

bool AvgGameShellServices::OpenSaveLoadScreen(std::string&, std::int32_t) { return false; }

std::string AvgGameShellServices::ChooseInitialSaveFolder() { return save::ChooseInitialSaveFolder(); }

void AvgGameShellServices::ForEachNormalSave(const AvgSaveFileVisitor&) {}

void AvgGameShellServices::ForEachQuickSave(const AvgSaveFileVisitor& visit) {
    ForEachEmptyQuickSlot(visit);
}

void AvgGameShellServices::ForEachAutoSave(const char*, const AvgSaveFileVisitor&) {}

AvgSaveFileFacts AvgGameShellServices::GetSaveFileFacts(const char*) { return {}; }

void AvgGameShellServices::RunMemoryScreen() { RunGallery(); }

void AvgGameShellServices::ShowConfigDialog(const char* page) {
    AVGConfigDlg scope;
    avg_config::ShowConfigDialog(page);
}

HRESULT PublishGameShellServices(IKInterfaceMng& mng) {
    if (PublishedService<IKGameShellServices>(IID_IKGameShellServices)) return S_OK;
    const ref_ptr<AvgGameShellServices> services = ref_ptr<AvgGameShellServices>::New();
    return mng.RegisterInstance(IID_IKGameShellServices, services.Get());
}
