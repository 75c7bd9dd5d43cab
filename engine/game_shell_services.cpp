#include "engine/game_shell_services.h"

#include "save/initial_save_folder.h"

namespace {

constexpr std::int32_t kQuickSlots = 10;

}  // namespace

std::string EngineGameShellServices::ChooseInitialSaveFolder() { return save::ChooseInitialSaveFolder(); }

void EngineGameShellServices::ForEachQuickSave(const AvgSaveFileVisitor& visit) {
    for (std::int32_t slot = 0; slot < kQuickSlots; ++slot) visit(AvgSaveFileFacts{});
}

HRESULT PublishGameShellServices(IKInterfaceMng& mng) {
    const ref_ptr<EngineGameShellServices> services = ref_ptr<EngineGameShellServices>::New();
    return mng.RegisterInstance(IID_IKGameShellServices, services.Get());
}
