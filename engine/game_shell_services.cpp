#include "engine/game_shell_services.h"

#include "config/config_dlg.h"

namespace {

constexpr std::int32_t kQuickSlots = 10;

}  // namespace

bool EngineGameShellServices::OpenSaveLoadScreen(std::string&, std::int32_t) { return false; }

std::string EngineGameShellServices::ChooseInitialSaveFolder() { return {}; }

void EngineGameShellServices::CreateSaveFolders() {}

void EngineGameShellServices::ForEachNormalSave(const AvgSaveFileVisitor&) {}

void EngineGameShellServices::ForEachQuickSave(const AvgSaveFileVisitor& visit) {
    for (std::int32_t slot = 0; slot < kQuickSlots; ++slot) visit(AvgSaveFileFacts{});
}

void EngineGameShellServices::ForEachAutoSave(const char*, const AvgSaveFileVisitor&) {}

AvgSaveFileFacts EngineGameShellServices::GetSaveFileFacts(const char*) { return {}; }

void EngineGameShellServices::RunMemoryScreen() {}

void EngineGameShellServices::ShowConfigDialog(const char* page) {
    AVGConfigDlg scope;
    avg_config::ShowConfigDialog(page);
}

HRESULT PublishGameShellServices(IKInterfaceMng& mng) {
    ref_ptr<EngineGameShellServices> services = ref_ptr<EngineGameShellServices>::New();
    return mng.RegisterInstance(IID_IKGameShellServices, services.Get());
}
